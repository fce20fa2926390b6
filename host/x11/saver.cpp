// The saver on X (-overlay): a window over each monitor, above every other
// window, without a cursor, until the user's input after the grace
// (until_input.h; the input itself is watched by input.cpp).
//
// The windows are the canvases that -root puts on each monitor (monitors.h),
// followed through RandR in the same way, but raised to the top of the
// stack instead of lowered to the bottom. They are override-redirect: out
// of the window manager's hands, so they cover their monitor exactly, with
// no frame, whether or not a window manager runs, and take no focus from
// the window the user left. They are raised once, when made: a locker that
// maps its own window later must stay above the saver, and raising again
// whenever covered would fight it for the top. Nothing is selected on them
// but exposure and visibility, so clicks still go where they would have gone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "quorvelshade.h"
#include "x11.h"

namespace {

// A cursor of one transparent pixel, made once and shared by every window.
Cursor invisible_cursor() {
  static Cursor cursor = None;
  if (cursor != None) return cursor;
  Window root = DefaultRootWindow(x11.dpy);
  char bits[1] = {0};
  Pixmap blank = XCreateBitmapFromData(x11.dpy, root, bits, 1, 1);
  XColor black = {};
  cursor = XCreatePixmapCursor(x11.dpy, blank, blank, &black, &black, 0, 0);
  XFreePixmap(x11.dpy, blank);
  return cursor;
}

} // namespace

void saver_dress(Window w) {
  XDefineCursor(x11.dpy, w, invisible_cursor());
  // Its class as our own window's, so that tools and compositors' rules find it.
  const Settings& s = host.settings;
  std::string instance = s.instance, klass = x11.ft->progclass;
  XClassHint cls = {&instance[0], &klass[0]};
  XSetClassHint(x11.dpy, w, &cls);
  XRaiseWindow(x11.dpy, w);
}
