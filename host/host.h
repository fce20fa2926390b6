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

// What the program is to the user, from the settings (role_of, events.h):
// the one fact each backend turns into its own kind of surface.
enum class Role {
  window,    // our own window (or two, -dual)
  borrowed,  // a window someone else made (-window-id)
  wallpaper, // behind everything: -root, or a lock screen's handed-over connection
  saver,     // above everything, ended by input (-overlay)
};

struct Host {
  Settings settings;
  const Backend* backend = nullptr;
  Role role = Role::window;    // set by the backend's start
  Output outputs[kMaxWindows]; // the first `noutputs` are in use, parked ones included
  int noutputs = 0;
  long long input_at = 0; // noted by the backend: when the user's last input came
                          // (-until-input), monotonic microseconds; 0: none yet
};

extern Host host;

// A new record in `h`, not yet drawn into (its scene comes after the
// backend's next apply: make_scenes, events.h). Ends the program past
// kMaxWindows: callers stay below it.
Output& add_output(Host& h, const std::string& name);

// The module's class, defaults and options, for the settings: one record
// for every display system. Written in X's resource types (settings.h), it
// is read where the module's record is made sense of (host/x11/module_face.cpp).
ModuleFace module_face();

// ---- loop.cpp ----
// The heap's policy that must hold before any thread starts (arenas); the
// first thing main does.
void heap_policy_start();
[[noreturn]] void run(Host& h);
