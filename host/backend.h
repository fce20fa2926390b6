// What the core asks of a display system. Each backend (host/x11/ for X11)
// reaches its display, makes and follows the outputs, and drives the module
// through its face; the core decides when frames are drawn and never sees a
// display type. The loop (loop.cpp) calls the verbs in this order:
//   dispatch -> apply -> (scene_moved -> present, per output due) -> ready_to_wait -> wait on fd
// and ends the program through end_program (process.h) with the reason.
#pragma once

#include "display_system.h"
#include "one_saver.h"
#include "power.h"
#include "settings.h"

struct Host;
struct Output;

struct Backend {
  const char* name; // "X11"
  // The module's class, defaults and options, for parsing the command line.
  ModuleFace (*module)();
  // Connects to the display named by the settings; returns the display's own
  // resource lines (may be null). A display that cannot be used ends the
  // program with one line.
  const char* (*open)(const Settings& settings);
  // Makes the outputs the final settings ask for, as records in `host`,
  // each with its size, scale and visibility.
  void (*start)(Host& host);
  // Reads whatever the display sent, without waiting. Handlers only note
  // what changed on the outputs' records (or on the backend's own state, as
  // when monitors come and go); quit keys and lost windows end the program.
  void (*dispatch)(Host& host);
  // Applies what dispatch noted, outside event dispatch: outputs added or
  // parked, sizes (which sets each output's `fits`), visibility asked, and
  // the scene of every output that has none yet.
  void (*apply)(Host& host);
  // A frame is wanted: whether the output's scene has moved since its last frame.
  bool (*scene_moved)(Output& output);
  // Draws and presents one frame of the output (the module's reshape first
  // when its size changed since the last frame); `kept`: the back buffer
  // still holds the last frame, which may be updated in place. Returns the
  // pause the module asks for after it, in microseconds.
  long long (*present)(Output& output, bool kept);
  // Whether the display is powered on.
  PowerAnswer (*power)();
  // Sends what is buffered; false when events have already arrived, so the
  // loop must dispatch again instead of waiting.
  bool (*ready_to_wait)();
  // The file descriptor the loop waits on for the display.
  int (*fd)();
  // Which display system it draws on; the option table's column names the
  // options that work there (settings.cpp).
  DisplaySystem system = DisplaySystem::x11;
  // Whether it can run here, from the environment alone: main picks the
  // first backend of its table that can, unless -x11 or -wayland chose.
  bool (*here)() = nullptr;
  // Claims the display for this process's saver, and reads the mark of the
  // last saver's end by input (one_saver.h). The claim lasts as long as the process.
  SaverClaim (*claim_saver)() = nullptr;
  // Leaves the mark: the saver is being ended by input at `at` (monotonic µs).
  void (*mark_saver_ended)(long long at) = nullptr;
};

// The X11 backend (host/x11/backend.cpp), and the Wayland one (host/wayland/backend.cpp).
extern const Backend x11_backend;
extern const Backend wayland_backend;
