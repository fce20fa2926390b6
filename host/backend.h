// What the core asks of a display system. Each backend (host/x11/,
// host/wayland/) reaches its display, makes and follows the outputs, and
// drives the module; the core decides what follows from what the backend
// reports (events.h) and when frames are drawn, and never sees a display
// type. The loop (loop.cpp) calls the verbs in this order:
//   dispatch -> apply -> make_scene (per new output) -> (scene_moved -> present, per output due)
//   -> ready_to_wait -> wait on fd
// and the program ends through end_program (process.h) with the reason.
//
// A backend uses the Host it is given and no other: start's, which its
// handlers and files reach through the backend's own state, and the same
// one again in dispatch and apply. A backend's record names each member it
// fills (designated initialisers), so that two verbs of the same type
// cannot be swapped unseen.
#pragma once

#include "display_system.h"
#include "one_saver.h"
#include "power.h"
#include "settings.h"

struct Host;
struct Output;

struct Backend {
  // Connects to the display named by the settings; returns the display's own
  // resource lines (may be null). A display that cannot be used ends the
  // program with one line.
  const char* (*open)(const Settings& settings) = nullptr;
  // Makes the outputs the final settings ask for, as records in `host`,
  // each with its size, scale and visibility reported (events.h).
  void (*start)(Host& host) = nullptr;
  // Reads whatever the display sent, without waiting. Handlers only note
  // what changed, on the backend's own records.
  void (*dispatch)(Host& host) = nullptr;
  // Carries out what dispatch noted, outside event dispatch (requests,
  // surfaces made or torn down, outputs added or parked), and reports it
  // to the core (events.h): sizes, visibility, exposures, frames wanted,
  // input, the window closed.
  void (*apply)(Host& host) = nullptr;
  // Makes the module's scene for an output that has a size and none yet
  // (the core decides when: make_scenes, events.h).
  void (*make_scene)(Output& output) = nullptr;
  // A frame is wanted: whether the output's scene has moved since its last frame.
  bool (*scene_moved)(Output& output) = nullptr;
  // Draws and presents one frame of the output (the module's reshape first
  // when its size changed since the last frame); `kept`: the back buffer
  // still holds the last frame, which may be updated in place. Returns the
  // pause the module asks for after it, in microseconds: on every display
  // system the module is handed the same one (SceneSettings::pause, from
  // -delay) and may ask for another.
  long long (*present)(Output& output, bool kept) = nullptr;
  // Whether the display is powered on.
  PowerAnswer (*power)() = nullptr;
  // Sends what is buffered; false when events have already arrived, so the
  // loop must dispatch again instead of waiting.
  bool (*ready_to_wait)() = nullptr;
  // The file descriptor the loop waits on for the display.
  int (*fd)() = nullptr;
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
