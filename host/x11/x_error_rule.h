// What an X error means for the program: one rule, free of Xlib so that a
// table can check it. connection.cpp gathers the facts and carries it out.
//
// A call that may fail for reasons outside our hands (the window's owner
// destroys it under us) runs inside a trap (ErrorTrap, x11.h): errors there are
// only recorded, and the trap's owner asks the rule again with what it found.
// A window we draw into that vanished ends the program quietly (status 0): its
// owner ended us. Anything else is a fault worth one line (status 1).
#pragma once

enum class XErrorPath {
  in_trap,     // the error handler, while a trap is open
  unexpected,  // the error handler, outside any trap
  trap_failed, // a trapped call failed, and its owner looked at the window after
  connection,  // the connection itself failed (Xlib's I/O error handler)
};

enum class XErrorKind {
  drawable,     // BadWindow or BadDrawable
  glx_drawable, // GLX's BadDrawable or BadWindow
  other,
};

struct XErrorFacts {
  XErrorPath path = XErrorPath::unexpected;
  XErrorKind kind = XErrorKind::other;
  bool ours = false;     // the resource is a window or canvas we draw into
  bool vanished = false; // trap_failed: the window the call was about no longer exists
};

enum class XErrorEnd {
  ignore,  // kept by the trap for its owner; the program goes on
  gone,    // "<window> was destroyed; exiting", status 0
  lost,    // "lost the connection to the X server", status 1
  message, // the error, named, status 1
};

XErrorEnd x_error_end(const XErrorFacts& f);
