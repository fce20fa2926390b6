// The X11 backend: the verbs of backend.h on an X display.
//
// Event handlers only note what changed, on the output's X11 record (a new
// size, exposed, covered, a map state to ask about, ancestors to walk
// again), for the monitors of the root, or as input nobody else wanted;
// apply() carries the notes out once per burst, outside event dispatch,
// and reports them to the core (events.h), which decides what follows: a
// frame at once, a quit key or the bell. make_scene makes the module's
// scene when the core asks. The module is driven through its record
// (quorvelshade_function_table), as a host of that record does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "backend.h"
#include "canvas.h"
#include "clock.h"
#include "events.h"
#include "lumatrove.h"
#include "monitors.h"
#include "quorvelshade.h"
#include "stacking.h"
#include "x11.h"

namespace {

static_assert(ControlMask == kControlMask, "modifiers reach the core as X gives them");

// Input nobody else wanted, noted for apply, where the core decides what it means.
struct KeyNote {
  unsigned keysym;
  unsigned modifiers;
};
std::vector<KeyNote> keys;
int buttons = 0;
bool closed = false; // the window manager asked our window to close

void default_event(const XEvent& ev) {
  if (ev.type == ButtonPress) {
    ++buttons;
  } else if (ev.type == KeyPress) {
    XKeyEvent key = ev.xkey;
    char chars[8];
    KeySym sym = NoSymbol;
    XLookupString(&key, chars, sizeof chars, &sym, nullptr);
    keys.push_back({static_cast<unsigned>(sym), key.state});
  }
}

// Map, unmap and reparenting of an ancestor of one of our windows.
bool note_ancestor_event(const XEvent& ev) {
  bool ancestor = false;
  for (int i = 0; i < x11.host->noutputs; ++i) {
    X11Output& x = x11_of(x11.host->outputs[i]);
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
    if (on_window) {
      x.noted_width = ev.xconfigure.width;
      x.noted_height = ev.xconfigure.height;
    }
    break;
  case DestroyNotify:
    if (ev.xdestroywindow.window == x.window) window_gone(x.window);
    break;
  case Expose:
    if (ev.xexpose.count == 0) x.exposed = true;
    break;
  case MapNotify:
    // Mapped is not yet viewable: an ancestor may still be unmapped.
    if (on_window) x.ask_viewable = true;
    break;
  case UnmapNotify:
    if (on_window) {
      x.unmapped = true;
      x.ask_viewable = false;
    }
    break;
  case ReparentNotify:
    if (on_window) x.walk_ancestors = true;
    break;
  case VisibilityNotify:
    x.covered =
        ev.xvisibility.state == VisibilityFullyObscured ? Covered::fully : Covered::not_fully;
    break;
  case ClientMessage:
    if (ev.xclient.message_type == x11.wm_protocols && ev.xclient.format == 32 &&
        static_cast<Atom>(ev.xclient.data.l[0]) == x11.wm_delete_window)
      closed = true;
    break;
  default:
    // Before its scene is made the module has nothing to say about it.
    if (!x.closure || !x11.ft->event_cb || !x11.ft->event_cb(x11.dpy, x.canvas, x.closure, &ev))
      default_event(ev);
  }
}

// What the handlers noted about one output, reported to the core.
void report(Output& o) {
  X11Output& x = x11_of(o);
  if (x.noted_width >= 0) output_resized(o, x.noted_width, x.noted_height, 1);
  x.noted_width = x.noted_height = -1;
  if (x.unmapped) output_viewable(o, false);
  x.unmapped = false;
  if (x.walk_ancestors) {
    output_viewable(o, follow_ancestors(x));
    x.walk_ancestors = x.ask_viewable = false;
  }
  if (x.ask_viewable) {
    output_viewable(o, window_viewable(x.window));
    x.ask_viewable = false;
  }
  if (x.covered != Covered::unknown) {
    x.server_obscured = x.covered == Covered::fully;
    output_covered(o, x.server_obscured || x.stack_covered);
  }
  x.covered = Covered::unknown;
  if (x.exposed) output_exposed(o);
  x.exposed = false;
}

// ---- the verbs ----

const char* open(const Settings& s) {
  x11.ft = quorvelshade_function_table;
  open_display(s);
  return XResourceManagerString(x11.dpy);
}

void start(Host& h) {
  x11.host = &h;
  h.role = role_of(h.settings, false);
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
  if (closed) window_closed();
  for (const KeyNote& k : keys)
    if (key_pressed(h, k.keysym, k.modifiers) == InputAnswer::bell) XBell(x11.dpy, 0);
  keys.clear();
  for (; buttons > 0; --buttons)
    if (button_pressed(h) == InputAnswer::bell) XBell(x11.dpy, 0);
  monitors_apply();
  stacking_apply(h);
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    report(o);
    if (o.resized && o.has_scene) canvas_resize(x11_of(o), o);
  }
}

void make_scene(Output& o) {
  X11Output& x = x11_of(o);
  x_check_connection();
  x.closure = x11.ft->init_cb(x11.dpy, x.canvas, x11.ft->setup_arg);
  canvas_resize(x, o);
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

// An output no longer covered by the stack: covered only if the server says so.
void stacking_show(Output& o) {
  output_covered(o, x11_of(o).server_obscured);
}

// By name: designated initialisers, which C++17 compilers take as C's.
const Backend x11_backend = {
    .open = open,
    .start = start,
    .dispatch = dispatch,
    .apply = apply,
    .make_scene = make_scene,
    .scene_moved = scene_moved,
    .present = present,
    .power = power,
    .ready_to_wait = ready_to_wait,
    .fd = fd,
    .system = DisplaySystem::x11,
    .here = here,
    .claim_saver = saver_claim,
    .mark_saver_ended = saver_mark_ended,
};
