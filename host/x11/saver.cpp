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
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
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
  const Settings& s = x11.host->settings;
  std::string instance = s.instance, klass = x11.ft->progclass;
  XClassHint cls = {&instance[0], &klass[0]};
  XSetClassHint(x11.dpy, w, &cls);
  XRaiseWindow(x11.dpy, w);
}

namespace {

// The screen's atom named `stem` followed by the screen's number.
Atom screen_atom(const char* stem) {
  char name[48];
  snprintf(name, sizeof name, "%s%d", stem, DefaultScreen(x11.dpy));
  return XInternAtom(x11.dpy, name, False);
}

} // namespace

SaverClaim saver_claim() {
  // A selection per screen, as a manager's: the server lets go of it when
  // our connection closes, however the process ends. Two savers that ask at
  // the same moment both set it; the one the server kept is the saver.
  SaverClaim claim;
  Atom selection = screen_atom("ORBITANE_SAVER_S");
  Window root = DefaultRootWindow(x11.dpy);
  if (XGetSelectionOwner(x11.dpy, selection) == None) {
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    Window owner = XCreateWindow(x11.dpy, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                 CWOverrideRedirect, &attributes);
    XSetSelectionOwner(x11.dpy, selection, owner, CurrentTime);
    claim.claimed = XGetSelectionOwner(x11.dpy, selection) == owner;
  } else {
    claim.claimed = false;
  }
  // The mark outlives its saver on the root window: two halves of 32 bits.
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x11.dpy, root, screen_atom("ORBITANE_SAVER_ENDED_S"), 0, 2, False,
                         XA_INTEGER, &type, &format, &n, &after, &data) == Success &&
      type == XA_INTEGER && format == 32 && n == 2) {
    const long* half = reinterpret_cast<const long*>(data);
    claim.last_ended = static_cast<long long>(
        (static_cast<unsigned long long>(half[0] & 0xffffffff) << 32) | (half[1] & 0xffffffff));
  }
  if (data) XFree(data);
  return claim;
}

void saver_mark_ended(long long at) {
  long half[2] = {static_cast<long>((static_cast<unsigned long long>(at) >> 32) & 0xffffffff),
                  static_cast<long>(at & 0xffffffff)};
  XChangeProperty(x11.dpy, DefaultRootWindow(x11.dpy), screen_atom("ORBITANE_SAVER_ENDED_S"),
                  XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(half), 2);
  XSync(x11.dpy, False); // before the program ends at once
}
