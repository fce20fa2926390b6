// The X11 backend: the verbs of backend.h on an X display.
//
// Event handlers only note what changed, on the output's record (a new
// size, exposed, covered, a map state to ask about, ancestors to walk again)
// or for the monitors of the root; apply() carries the notes out once per
// burst, outside event dispatch, and makes the scene of every output that
// has none yet. The module is driven through its record
// (quorvelshade_function_table), as a host of that record does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>

#include "backend.h"
#include "canvas.h"
#include "clock.h"
#include "lumatrove.h"
#include "monitors.h"
#include "quorvelshade.h"
#include "stacking.h"
#include "x11.h"

namespace {

// What a screensaver does with input nobody else wanted: quit keys end it,
// anything else but a lone modifier rings the bell.
void default_event(const XEvent& ev) {
  if (ev.type == ButtonPress) {
    XBell(x11.dpy, 0);
  } else if (ev.type == KeyPress) {
    XKeyEvent key = ev.xkey;
    char chars[8];
    KeySym sym = NoSymbol;
    int n = XLookupString(&key, chars, sizeof chars, &sym, nullptr);
    if (IsModifierKey(sym)) return;
    bool ctrl_c =
        (n == 1 && chars[0] == 3) || ((sym == XK_c || sym == XK_C) && (key.state & ControlMask));
    if (sym == XK_q || sym == XK_Q || sym == XK_Escape || ctrl_c) end_program(End::quit, "");
    XBell(x11.dpy, 0);
  }
}

void expose(Output& o) {
  o.damaged = true;
  o.next_frame = 0;
}

// Map, unmap and reparenting of an ancestor of one of our windows.
bool note_ancestor_event(const XEvent& ev) {
  bool ancestor = false;
  for (int i = 0; i < host.noutputs; ++i) {
    X11Output& x = x11_of(host.outputs[i]);
    for (Window a : x.ancestors)
      if (a == ev.xany.window) {
        ancestor = true;
        if (ev.type == ReparentNotify)
          x.walk_ancestors = true;
        else if (ev.type == MapNotify || ev.type == UnmapNotify)
          x.ask_viewable = true;
        break;
      }
  }
  return ancestor;
}

void note_event(XEvent& ev) {
  if (note_input(ev)) return;
  if (monitors_note(ev)) return;
  if (stacking_note(ev)) return;
  if (note_ancestor_event(ev)) return;
  Output* o = output_of_window(ev.xany.window);
  if (!o) return;
  X11Output& x = x11_of(*o);
  bool on_window = ev.xany.window == x.window;
  switch (ev.type) {
  case ConfigureNotify:
    if (on_window && (ev.xconfigure.width != o->width || ev.xconfigure.height != o->height)) {
      o->width = ev.xconfigure.width;
      o->height = ev.xconfigure.height;
      o->resized = true;
    }
    break;
  case DestroyNotify:
    if (ev.xdestroywindow.window == x.window) window_gone(x.window);
    break;
  case Expose:
    if (ev.xexpose.count == 0) expose(*o);
    break;
  case MapNotify:
    // Mapped is not yet viewable: an ancestor may still be unmapped.
    if (on_window) x.ask_viewable = true;
    break;
  case UnmapNotify:
    if (on_window) {
      o->viewable = false;
      x.ask_viewable = false;
    }
    break;
  case ReparentNotify:
    if (on_window) x.walk_ancestors = true;
    break;
  case VisibilityNotify:
    x.server_obscured = ev.xvisibility.state == VisibilityFullyObscured;
    o->obscured = x.server_obscured || x.stack_covered;
    // Uncovered, wholly or in part: the newly seen part needs a frame.
    if (!o->obscured) expose(*o);
    break;
  case ClientMessage:
    if (ev.xclient.message_type == x11.wm_protocols && ev.xclient.format == 32 &&
        static_cast<Atom>(ev.xclient.data.l[0]) == x11.wm_delete_window)
      end_program(End::quit, "");
    break;
  default:
    // Before its scene is made the module has nothing to say about it.
    if (!x.closure || !x11.ft->event_cb || !x11.ft->event_cb(x11.dpy, x.canvas, x.closure, &ev))
      default_event(ev);
  }
}

// ---- the verbs ----

ModuleFace module() {
  x11.ft = quorvelshade_function_table;
  x11.ft->setup_cb(x11.ft, x11.ft->setup_arg);
  return {x11.ft->progclass, x11.ft->defaults, x11.ft->options};
}

const char* open(const Settings& s) {
  open_display(s);
  return XResourceManagerString(x11.dpy);
}

void start(Host& h) {
  if (h.settings.synchronous) XSynchronize(x11.dpy, True); // each X error at its request
  if (h.settings.until_input || h.settings.overlay) watch_input();
  make_windows(h);
  stacking_start();
}

void dispatch(Host&) {
  while (XPending(x11.dpy)) {
    XEvent ev;
    XNextEvent(x11.dpy, &ev);
    note_event(ev);
  }
}

void apply(Host& h) {
  monitors_apply();
  stacking_apply(h);
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    X11Output& x = x11_of(o);
    if (x.walk_ancestors) {
      o.viewable = follow_ancestors(x);
      x.walk_ancestors = x.ask_viewable = false;
    }
    if (x.ask_viewable) {
      o.viewable = window_viewable(x.window);
      x.ask_viewable = false;
    }
    if (!o.has_scene) {
      x_check_connection();
      x.closure = x11.ft->init_cb(x11.dpy, x.canvas, x11.ft->setup_arg);
      o.has_scene = true;
      canvas_resize(x, o);
      expose(o);
    }
    if (o.resized) canvas_resize(x, o);
  }
}

bool scene_moved(Output& o) {
  X11Output& x = x11_of(o);
  return !x11.ft->changed_cb || x11.ft->changed_cb(x11.dpy, x.canvas, x.closure);
}

// The module's reshape draws, and the driver takes the canvas's new size at
// the first drawing after a swap: so it comes right before the frame, after
// every resize since the last one.
long long present(Output& o, bool kept) {
  X11Output& x = x11_of(o);
  if (canvas_take_size(x))
    x11.ft->reshape_cb(x11.dpy, x.canvas, x.closure, static_cast<unsigned>(x.sizes.canvas_width),
                       static_cast<unsigned>(x.sizes.canvas_height));
  long long pause =
      static_cast<long long>(x11.ft->draw_cb(x11.dpy, x.canvas, x.closure, kept ? True : False));
  if (o.scene.fps && x11.ft->fps_cb) x11.ft->fps_cb(x11.dpy, x.canvas, o.fps, x.closure);
  if (!o.shown_at) o.shown_at = monotonic_micros(); // the swap is shown as the server takes it
  return pause;
}

PowerAnswer power() {
  return dpms_power();
}

bool ready_to_wait() {
  XFlush(x11.dpy);
  return !XPending(x11.dpy);
}

int fd() {
  return ConnectionNumber(x11.dpy);
}

// X11 is the last resort: where no display is named, its connection says so.
bool here() {
  return true;
}

} // namespace

void stacking_show(Output& o) {
  o.obscured = x11_of(o).server_obscured;
  if (!o.obscured) expose(o);
}

const Backend x11_backend = {
    "X11",           module, open,          start, dispatch,           apply, scene_moved,
    present,         power,  ready_to_wait, fd,    DisplaySystem::x11, here,  saver_claim,
    saver_mark_ended};
