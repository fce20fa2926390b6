// The host's generic module record. A module defines one of these and publishes
// it through the global pointer of the same name; the host's main() finds the
// module there, runs its set-up, and from then on only calls the callbacks.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

struct fps_state;

struct quorvelshade_function_table {
  const char* progclass;     // X resource class, e.g. "Orbitane"
  const char* defaults;      // resource defaults, "*name: value\n" lines
  XrmOptionDescRec* options; // command-line options; filled by setup_cb
  void (*setup_cb)(struct quorvelshade_function_table*, const void* setup_arg);
  const void* setup_arg;
  void* (*init_cb)(Display*, Window, const void* setup_arg); // returns the window's closure
  // Returns the pause in microseconds. `kept`: the window still shows the
  // last frame drawn, so only what changed need be drawn over it.
  unsigned long (*draw_cb)(Display*, Window, void* closure, Bool kept);
  void (*reshape_cb)(Display*, Window, void* closure, unsigned int w, unsigned int h);
  Bool (*event_cb)(Display*, Window, void* closure, XEvent*);
  void (*free_cb)(Display*, Window, void* closure);
  void (*fps_cb)(Display*, Window, struct fps_state*, void* closure);
  Visual* (*pick_visual_hook)(Screen*);
  Bool (*validate_visual_hook)(Screen*, const char* name, Visual*);
  // Whether the next frame would differ from the one on screen (the module's
  // scene has moved since its last draw); null: every frame differs.
  Bool (*changed_cb)(Display*, Window, void* closure);
};

// Defined by the module.
extern struct quorvelshade_function_table* quorvelshade_function_table;

// Defined by the host: the program's name, for messages.
extern const char* progname;
