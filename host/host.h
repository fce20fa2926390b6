// The host's core: what every display system shares. It names no display
// system: a backend (backend.h) reaches the display and drives the module,
// the core decides what is drawn when (loop.cpp, schedule.h), and the
// process's ends are one table (process.h).
#pragma once

#include "output.h"
#include "settings.h"

struct Backend;

// The most places one process draws into (-dual, or the monitors of the
// root); the module's per-screen records are sized by it too.
const int kMaxWindows = 16;

struct Host {
  Settings settings;
  const Backend* backend = nullptr;
  Output outputs[kMaxWindows]; // the first `noutputs` are in use, parked ones included
  int noutputs = 0;
  long long input_at = 0; // noted by the backend: when the user's last input came
                          // (-until-input), monotonic microseconds; 0: none yet
};

extern Host host;

// A new record in `h`, not yet drawn into (its scene comes with the
// backend's next apply). Ends the program past kMaxWindows: callers stay
// below it. The one-argument form adds to the program's host.
Output& add_output(Host& h, const std::string& name);
Output& add_output(const std::string& name);

// ---- loop.cpp ----
// The heap's policy that must hold before any thread starts (arenas); the
// first thing main does.
void heap_policy_start();
[[noreturn]] void run(Host& h);
