// The event loop and the frames.
//
// The loop blocks in one place: ppoll on the X connection, until the next
// frame is due. A frame is due `delay` after the last one, and only drawn
// when it would show something new: the window was exposed, reshaped or never
// drawn, the module says its scene has moved, or the FPS text is due. A
// window that is unmapped, fully obscured or larger than GL can draw is not
// drawn at all and sets no deadline; its module keeps its own pace, so the
// picture is current when the window shows again. A window hidden through an
// ancestor (ancestry.cpp) or on a display powered down (power.h) is hidden
// too. Whatever shows a window again, exposes or reshapes it makes its next
// frame due at once: the screen must not show something else for a `delay`.
// The free heap is given back once start-up has settled and after reshapes,
// when the frames that left it behind are over; the C library keeps more of
// it at hand until then. Signals need no place in the loop: they end the
// program from their handler (connection.cpp).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <malloc.h>
#include <poll.h>

#include "canvas.h"
#include "fps.h"
#include "host.h"
#include "monitors.h"
#include "power.h"
#include "quorvelshade.h"

namespace {

// When nothing has changed the module is asked again after its pause, but
// never more often than this, so -delay 0 does not spin on an idle scene.
const long long kShortestRecheckMicros = 10000;
// When the free heap is given back, besides when a window is hidden: every
// ten seconds through the first half minute, while the first seconds'
// larger frames (every snake with its full trail) give way to smaller ones;
// and once a burst of resizes is over, not after each one. Never per frame:
// the next frames fault back in what they need.
const long long kSettledMicros[] = {10000000, 20000000, 30000000};
const long long kAfterReshapeMicros = 2000000;
// How much free heap the C library may keep at its top before it hands it
// back by itself. The software driver allocates and frees its record of
// each frame; when a frame frees more than this at once, the top goes back
// and the next frame faults it in again. While every snake still has its
// full trail that record passes 16 MB at 400 x 300 to 800 x 600, and frames
// took 30-50 ms instead of 4-9 ms for the first 8 s; once settled it stays
// below 8 MB, and the smaller threshold keeps less memory (figures in README).
const int kStartTrimThreshold = 32 << 20;
const int kSettledTrimThreshold = 8 << 20;

PowerWatch power;
long long started = 0;         // when the loop began
long long trim_at = LLONG_MAX; // when to give the free heap back next

// What a screensaver does with input nobody else wanted: quit keys end it,
// anything else but a lone modifier rings the bell.
void default_event(const XEvent& ev) {
  if (ev.type == ButtonPress) {
    XBell(host.dpy, 0);
  } else if (ev.type == KeyPress) {
    XKeyEvent key = ev.xkey;
    char chars[8];
    KeySym sym = NoSymbol;
    int n = XLookupString(&key, chars, sizeof chars, &sym, nullptr);
    if (IsModifierKey(sym)) return;
    bool ctrl_c =
        (n == 1 && chars[0] == 3) || ((sym == XK_c || sym == XK_C) && (key.state & ControlMask));
    if (sym == XK_q || sym == XK_Q || sym == XK_Escape || ctrl_c) quit(0);
    XBell(host.dpy, 0);
  }
}

void draw_now(HostWindow& hw) {
  hw.damaged = true;
  hw.next_frame = 0;
}

// The module reshapes later, once, just before the next frame (take_size).
void reshape(HostWindow& hw, int width, int height) {
  hw.fits = canvas_resize(host.dpy, hw.canvas, width, height);
  draw_now(hw);
  trim_at = monotonic_micros() + kAfterReshapeMicros;
}

// The module's reshape draws, and the driver takes the canvas's new size at
// the first drawing after a swap: so it comes right before the frame, after
// every resize since the last one.
void take_size(HostWindow& hw) {
  if (!canvas_take_size(host.dpy, hw.canvas)) return;
  int width, height;
  canvas_size(hw.canvas, width, height);
  host.ft->reshape_cb(host.dpy, hw.canvas, hw.closure, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
}

// A window may be drawn while it is viewable, not fully covered and on a
// display that is on. One that can no longer be seen gives back the heap
// the driver's frames left free.
void show_or_hide(HostWindow& hw) {
  bool visible = hw.viewable && !hw.obscured && power.on;
  if (visible && !hw.visible) draw_now(hw);
  if (!visible && hw.visible) malloc_trim(0);
  hw.visible = visible;
}

void set_viewable(HostWindow& hw, bool viewable) {
  hw.viewable = viewable;
  show_or_hide(hw);
}

// Map, unmap and reparenting of an ancestor of one of our windows.
bool handle_ancestor_event(const XEvent& ev) {
  bool ancestor = false;
  for (int i = 0; i < host.nwindows; ++i) {
    HostWindow& hw = host.windows[i];
    if (!has_ancestor(hw.window, ev.xany.window)) continue;
    ancestor = true;
    if (ev.type == ReparentNotify)
      set_viewable(hw, follow_ancestors(hw.window));
    else if (ev.type == MapNotify || ev.type == UnmapNotify)
      set_viewable(hw, window_viewable(hw.window));
  }
  return ancestor;
}

void handle_event(XEvent& ev) {
  if (monitors_event(ev)) return;
  if (handle_ancestor_event(ev)) return;
  HostWindow* hw = find_window(ev.xany.window);
  if (!hw) return;
  bool on_window = ev.xany.window == hw->window;
  switch (ev.type) {
  case ConfigureNotify:
    if (on_window) reshape(*hw, ev.xconfigure.width, ev.xconfigure.height);
    break;
  case DestroyNotify:
    if (ev.xdestroywindow.window == hw->window) window_gone(hw->window);
    break;
  case Expose:
    if (ev.xexpose.count == 0) draw_now(*hw);
    break;
  case MapNotify:
    // Mapped is not yet viewable: an ancestor may still be unmapped.
    if (on_window) set_viewable(*hw, window_viewable(hw->window));
    break;
  case UnmapNotify:
    if (on_window) set_viewable(*hw, false);
    break;
  case ReparentNotify:
    if (on_window) set_viewable(*hw, follow_ancestors(hw->window));
    break;
  case VisibilityNotify:
    hw->obscured = ev.xvisibility.state == VisibilityFullyObscured;
    show_or_hide(*hw);
    // Uncovered, wholly or in part: the newly seen part needs a frame.
    if (!hw->obscured) draw_now(*hw);
    break;
  case ClientMessage:
    if (ev.xclient.message_type == host.wm_protocols && ev.xclient.format == 32 &&
        static_cast<Atom>(ev.xclient.data.l[0]) == host.wm_delete_window)
      quit(0);
    break;
  default:
    if (!host.ft->event_cb || !host.ft->event_cb(host.dpy, hw->canvas, hw->closure, &ev))
      default_event(ev);
  }
}

void handle_pending_events() {
  while (XPending(host.dpy)) {
    XEvent ev;
    XNextEvent(host.dpy, &ev);
    handle_event(ev);
  }
}

// The one decision whether a frame may be drawn over the last one: the
// canvas keeps its back buffer through a swap, nothing exposed, reshaped or
// hid the window since the last frame, and no overlay was drawn over it.
bool frame_kept(const HostWindow& hw) {
  return canvas_keeps_frames(hw.canvas) && !hw.damaged && !host.settings.fps;
}

bool changed(HostWindow& hw) {
  if (hw.damaged) return true;
  if (host.settings.fps && fps_due(hw.fps)) return true;
  return !host.ft->changed_cb || host.ft->changed_cb(host.dpy, hw.canvas, hw.closure);
}

// Draws what is due; returns when the next frame may be due (LLONG_MAX: none).
long long present_due_frames() {
  long long next = LLONG_MAX;
  for (int i = 0; i < host.nwindows; ++i) {
    HostWindow& hw = host.windows[i];
    if (!hw.visible || !hw.fits || hw.parked) continue;
    long long now = monotonic_micros();
    if (now >= hw.next_frame) {
      unsigned long pause;
      if (changed(hw)) {
        take_size(hw);
        pause = host.ft->draw_cb(host.dpy, hw.canvas, hw.closure, frame_kept(hw));
        if (host.settings.fps && host.ft->fps_cb)
          host.ft->fps_cb(host.dpy, hw.canvas, hw.fps, hw.closure);
        hw.damaged = false;
        now = monotonic_micros();
      } else {
        pause = static_cast<unsigned long>(host.settings.delay);
        if (pause < kShortestRecheckMicros) pause = kShortestRecheckMicros;
      }
      hw.next_frame = now + static_cast<long long>(pause);
    }
    if (hw.next_frame < next) next = hw.next_frame;
  }
  return next;
}

// The one place the program waits: for the server, or until `deadline`.
void wait_for_x(long long deadline) {
  timespec timeout, *t = nullptr;
  if (deadline != LLONG_MAX) {
    long long left = deadline - monotonic_micros();
    if (left < 0) left = 0;
    timeout = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    t = &timeout;
  }
  pollfd p = {ConnectionNumber(host.dpy), POLLIN, 0};
  ppoll(&p, 1, t, nullptr);
}

} // namespace

void init_windows() {
  for (int i = 0; i < host.nwindows; ++i) {
    HostWindow& hw = host.windows[i];
    if (hw.closure) continue;
    x_check_connection();
    hw.closure = host.ft->init_cb(host.dpy, hw.canvas, host.ft->setup_arg);
    int width, height;
    canvas_size(hw.canvas, width, height);
    hw.fits = canvas_resize(host.dpy, hw.canvas, width, height);
  }
}

namespace {

// The power state is asked only while some window could otherwise be seen.
void follow_power() {
  bool wanted = false;
  for (int i = 0; i < host.nwindows; ++i)
    wanted = wanted || (host.windows[i].viewable && !host.windows[i].obscured);
  bool was_on = power.on;
  power_check(power, host.dpy, monotonic_micros(), wanted);
  if (power.on != was_on)
    for (int i = 0; i < host.nwindows; ++i)
      show_or_hide(host.windows[i]);
}

void trim_when_due() {
  long long now = monotonic_micros();
  if (now < trim_at) return;
  trim_at = LLONG_MAX;
  for (long long after : kSettledMicros)
    if (started + after > now) {
      trim_at = started + after;
      break;
    }
  if (trim_at == LLONG_MAX) mallopt(M_TRIM_THRESHOLD, kSettledTrimThreshold);
  malloc_trim(0);
}

} // namespace

void run() {
  mallopt(M_TRIM_THRESHOLD, kStartTrimThreshold);
  started = monotonic_micros();
  trim_at = started + kSettledMicros[0];
  for (;;) {
    handle_pending_events();
    follow_power();
    trim_when_due();
    long long deadline = present_due_frames();
    if (XPending(host.dpy)) continue; // events came in while drawing
    wait_for_x(std::min({deadline, power_recheck_at(power), trim_at}));
  }
}
