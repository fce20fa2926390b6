// The X connection and X errors.
//
// Every X error goes through one rule (x_error_rule.h): inside a trap it is
// recorded for the trap's owner; a drawable error about a window we draw
// into means its owner destroyed it, which ends the program quietly; a lost
// server ends it with one line, also when the driver crashes on the dead
// connection before Xlib notices (process.cpp); anything else is a fault,
// named in one line. The connection's time limit is an alarm, not a thread:
// XOpenDisplay cannot be interrupted, and the handler ends the program from
// inside it.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "x11.h"
#include "x_error_rule.h"

X11 x11;

namespace {

// XOpenDisplay waits without limit for a server that accepts the connection
// but never answers; this is how long we let it try.
const unsigned kConnectSeconds = 10;
// GLX protocol errors, as offsets from the extension's error base.
const int kGlxBadDrawable = 2, kGlxBadWindow = 12;
const char kLostLine[] = "lost the connection to the X server";

bool trapping = false;
XErrorEvent trapped = {}; // the first error inside the trap; error_code 0: none

XErrorKind kind_of(const XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return XErrorKind::drawable;
  if (x11.glx_error_base >= 0 && (e->error_code == x11.glx_error_base + kGlxBadDrawable ||
                                  e->error_code == x11.glx_error_base + kGlxBadWindow))
    return XErrorKind::glx_drawable;
  return XErrorKind::other;
}

// The window the user knows for a window or canvas of ours; 0 if none.
Window user_window_of(Window w) {
  Output* o = w ? output_of_window(w) : nullptr;
  return o ? x11_of(*o).window : 0;
}

// The window an error is about. A GLX drawable error is most often about the
// canvas itself; where the driver made a GLX drawable of its own the error
// belongs to the drawable being drawn, and with one output there is no doubt.
Window error_window(const XErrorEvent* e, XErrorKind kind) {
  if (Window w = user_window_of(e->resourceid)) return w;
  if (kind != XErrorKind::glx_drawable) return 0;
  if (Window w = user_window_of(glXGetCurrentDrawable())) return w;
  return x11.host->noutputs == 1 ? x11_of(x11.host->outputs[0]).window : 0;
}

int on_x_io_error(Display*) {
  XErrorFacts f;
  f.path = XErrorPath::connection;
  if (x_error_end(f) == XErrorEnd::lost) end_program(End::connection_lost, kLostLine);
  end_program(End::error, kLostLine);
}

int on_x_error(Display* dpy, XErrorEvent* e) {
  XErrorFacts f;
  f.path = trapping ? XErrorPath::in_trap : XErrorPath::unexpected;
  f.kind = kind_of(e);
  Window about = trapping ? 0 : error_window(e, f.kind);
  f.ours = about != 0;
  switch (x_error_end(f)) {
  case XErrorEnd::ignore:
    if (!trapped.error_code) trapped = *e;
    return 0;
  case XErrorEnd::gone:
    window_gone(about);
  case XErrorEnd::lost:
    on_x_io_error(dpy);
  case XErrorEnd::message:
    break;
  }
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  die("X error: %s (request %d.%d, resource 0x%lx)", text, e->request_code, e->minor_code,
      e->resourceid);
}

} // namespace

void window_gone(Window w) {
  Output* o = output_of_window(w);
  char line[256];
  if (o)
    snprintf(line, sizeof line, "%s was destroyed; exiting", o->name.c_str());
  else
    snprintf(line, sizeof line, "window 0x%lx was destroyed; exiting", w);
  end_program(End::output_gone, line);
}

bool window_exists(Window w) {
  XWindowAttributes a;
  ErrorTrap trap;
  Status ok = XGetWindowAttributes(x11.dpy, w, &a);
  return !trap.end() && ok;
}

void trapped_failure(Window w, const std::string& line) {
  XErrorFacts f;
  f.path = XErrorPath::trap_failed;
  f.vanished = !window_exists(w);
  if (x_error_end(f) == XErrorEnd::gone) window_gone(w);
  end_program(End::error, line);
}

void open_display(const Settings& s) {
  // Global in Xlib, and in force before the connection exists, so that a
  // server lost while connecting gets our message and not Xlib's.
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  const char* name = s.display_name.empty() ? nullptr : s.display_name.c_str();
  const char* env = getenv("DISPLAY");
  if (!name && (!env || !*env))
    die("cannot open display: DISPLAY is not set and no -display given");
  std::string display = shown(XDisplayName(name));
  char line[256];
  snprintf(line, sizeof line, "X display \"%s\" did not answer within %u seconds", display.c_str(),
           kConnectSeconds);
  time_limit(kConnectSeconds, line);
  x11.dpy = XOpenDisplay(name);
  time_limit_off();
  if (!x11.dpy) die("cannot open display \"%s\"", display.c_str());
  watch_connection(ConnectionNumber(x11.dpy), kLostLine);
  // Checked once, here, for every mode: without GLX no window can be drawn.
  int opcode, event_base;
  if (!XQueryExtension(x11.dpy, "GLX", &opcode, &event_base, &x11.glx_error_base))
    die("display %s has no GLX extension", shown(DisplayString(x11.dpy)).c_str());
  x11.wm_protocols = XInternAtom(x11.dpy, "WM_PROTOCOLS", False);
  x11.wm_delete_window = XInternAtom(x11.dpy, "WM_DELETE_WINDOW", False);
}

void x_check_connection() {
  XSync(x11.dpy, False); // a lost server calls on_x_io_error here
  if (connection_dead()) on_x_io_error(x11.dpy);
}

ErrorTrap::ErrorTrap() {
  // An inner trap would end the outer one early and lose its error.
  if (trapping) die("internal error: an X error trap inside another");
  XSync(x11.dpy, False); // errors of earlier requests are not this call's
  trapping = true;
  trapped = XErrorEvent{};
}

ErrorTrap::~ErrorTrap() {
  if (open_) end();
}

int ErrorTrap::end() {
  if (open_) {
    XSync(x11.dpy, False);
    trapping = false;
    open_ = false;
  }
  return trapped.error_code;
}

std::string ErrorTrap::text() const {
  if (!trapped.error_code) return "no X error";
  char text[256];
  XGetErrorText(x11.dpy, trapped.error_code, text, sizeof text);
  char request[64];
  snprintf(request, sizeof request, " (request %d.%d)", trapped.request_code, trapped.minor_code);
  return text + std::string(request);
}
