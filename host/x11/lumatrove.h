// Compatibility layer for mode-style modules. Such a module describes itself
// with a lumatrove_function_table and sees each window through a ModeInfo;
// lumatrove_setup() turns that record into the host's generic callbacks.
#pragma once

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "quorvelshade.h"
#include "scrnsave_common.h"

struct ModeInfo;

enum lumatrove_color_scheme { color_scheme_default, color_scheme_uniform, color_scheme_smooth };

// A module's own options; orbitane has none, so its block is all zero.
struct ModeSpecOpt {
  int numopts;
  XrmOptionDescRec* opts;
  int numvarsdesc;
  void* vars;
  void* desc;
};

struct lumatrove_function_table {
  const char* progclass;
  const char* defaults;
  int want_writable_colors;
  enum lumatrove_color_scheme desired_color_scheme;
  void (*hack_init)(ModeInfo*);
  void (*hack_draw)(ModeInfo*);
  void (*hack_reshape)(ModeInfo*, int width, int height);
  void (*hack_refresh)(ModeInfo*);
  void (*hack_free)(ModeInfo*);
  int (*hack_handle_events)(ModeInfo*, XEvent*);
  ModeSpecOpt* opts;
};

// One per window the host drives.
struct ModeInfo {
  Display* dpy;
  Window window;
  int num_screens;              // per-screen records a module should allocate (kMaxWindows)
  int screen_number;            // 0 for the first window, 1 for the next, and so on
  XWindowAttributes xgwa;       // width and height follow every ConfigureNotify
  Bool fps_p;                   // the FPS overlay is on
  unsigned long pause;          // "delay", clamped to 0 .. 100000000 microseconds
  int batchcount;               // "count"
  Bool wireframe_p;             // "wireframe"
  struct scene_choices choices; // what the user chose for the scene, handed to it whole
  const struct lumatrove_function_table* module;
  struct fps_state* fps;  // host-private overlay state
  GLXContext glx_context; // the context init_GL made for this window
  // Set before each draw: the window still holds the last frame drawn, so
  // the module may draw only what changed over it. The host alone decides
  // (the FPS overlay, drawn over a frame, rules it out there).
  Bool back_buffer_kept;
};

// Compatibility-layer entry points named in a module's generic record. The
// closure of every generic callback is the window's ModeInfo.
void lumatrove_setup(struct quorvelshade_function_table*, const void* module_record);
void lumatrove_gl_compute_fps(Display*, Window, struct fps_state*, void* closure);
// The visual of our own windows (unless -visual names one) and of the
// canvases (canvas.h) in root and borrowed windows: RGBA at the
// screen's depth; best double-buffered, then keeping its back buffer through
// a swap (GLX_OML_swap_method), then without depth, stencil, accumulation or
// multisample buffers (the module never tests depth); null if none is RGBA.
Visual* lumatrove_pick_gl_visual(Screen*);
Bool lumatrove_validate_gl_visual(Screen*, const char* name, Visual*);

// Host routines a module calls.
// init_GL: the window's context, current on the window's canvas (canvas.h);
// the module is not asked to draw or reshape while the window is larger than
// GL can draw.
GLXContext* init_GL(ModeInfo*);
void lumatrove_gl_draw_fps(ModeInfo*);
