// Whether our places are covered, worked out from the stacking order while a
// compositing manager runs.
//
// Under a compositor every window is redirected off screen and the X server
// tells none that it is covered, so a covered window would be drawn for
// nobody. While some client owns the screen's _NET_WM_CM_S<n> selection
// (XFixes tells when that changes), the root's SubstructureNotify reports
// every map, unmap, move, resize and restack of a top-level window; the
// handler only notes it, and apply asks the server for the stacking order
// once per burst. A place (our window, or a monitor's canvas on the root) is
// covered when the opaque, mapped top-level windows above its own top-level
// window hide every pixel of it (cover_rule.h). A window of a 32-bit (ARGB)
// visual, or one whose frame or client says _NET_WM_WINDOW_OPACITY below
// opaque, lets it show through and hides nothing; for opacity set later, each
// such window's properties are watched too. Without a compositor nothing is
// selected and nothing is asked: the server's VisibilityNotify says it all.
#include "stacking.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cover_rule.h"
#include "events.h"

namespace {

// _NET_WM_WINDOW_OPACITY is a CARDINAL out of this; anything less lets through.
const unsigned long kOpaque = 0xffffffffUL;

Window root = 0;
Atom cm_selection = None, opacity = None;
int xfixes_event_base = -1;
bool composited = false;
bool owner_changed = false; // noted: the compositor came or went
bool restacked = false;     // noted: a top-level window changed, or its opacity

bool translucent_property(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, left = 0;
  unsigned char* data = nullptr;
  bool below = false;
  if (XGetWindowProperty(x11.dpy, w, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left,
                         &data) == Success &&
      data && format == 32 && n == 1)
    below = (*reinterpret_cast<unsigned long*>(data) & kOpaque) < kOpaque;
  if (data) XFree(data);
  return below;
}

// Whether the window, or a client window its frame holds, asks to be seen through.
bool translucent(Window w, const XWindowAttributes& a) {
  if (a.depth == 32 || translucent_property(w)) return true;
  Window r = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  bool any = false;
  if (XQueryTree(x11.dpy, w, &r, &parent, &children, &n))
    for (unsigned i = 0; i < n && !any; ++i)
      any = translucent_property(children[i]);
  if (children) XFree(children);
  return any;
}

bool overlaps(const CoverRect& a, const CoverRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 &&
         static_cast<long long>(a.x) < static_cast<long long>(b.x) + b.width &&
         static_cast<long long>(b.x) < static_cast<long long>(a.x) + a.width &&
         static_cast<long long>(a.y) < static_cast<long long>(b.y) + b.height &&
         static_cast<long long>(b.y) < static_cast<long long>(a.y) + a.height;
}

// The window that stands for output `o` among the root's children.
Window top_level(const X11Output& x) {
  if (x.is_root) return x.canvas;
  return x.ancestors.empty() ? x.window : x.ancestors.back();
}

// The output's place in root coordinates.
CoverRect place_of(const X11Output& x) {
  if (x.is_root) return {x.monitor.x, x.monitor.y, x.monitor.width, x.monitor.height};
  int rx = 0, ry = 0;
  Window child = 0;
  XWindowAttributes a;
  if (!XGetWindowAttributes(x11.dpy, x.window, &a) ||
      !XTranslateCoordinates(x11.dpy, x.window, root, 0, 0, &rx, &ry, &child))
    return {};
  return {rx, ry, a.width, a.height};
}

void select_structure(bool on) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x11.dpy, root, &a)) return;
  long mask =
      on ? a.your_event_mask | SubstructureNotifyMask : a.your_event_mask & ~SubstructureNotifyMask;
  XSelectInput(x11.dpy, root, mask);
}

void set_uncovered(Host& h) {
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    X11Output& x = x11_of(o);
    if (!x.stack_covered) continue;
    x.stack_covered = false;
    stacking_show(o);
  }
}

// Asks for the stacking order and decides each output.
void recompute(Host& h) {
  ErrorTrap trap; // windows come and go under the questions
  Window r = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x11.dpy, root, &r, &parent, &children, &n)) return;
  std::vector<Window> stack(children, children + n); // bottom first
  if (children) XFree(children);

  // Each window above a place is asked about once: mapped, drawn (not
  // InputOnly) and where; whether it is translucent only if it overlaps a
  // place, which saves the property round trips for the rest.
  struct Upper {
    bool asked = false, shows = false, opacity_known = false, opaque = false;
    CoverRect rect;
    XWindowAttributes a;
  };
  std::vector<Upper> info(stack.size());
  auto cover_of = [&](size_t i, const CoverRect& place) {
    Upper& w = info[i];
    if (!w.asked) {
      w.asked = true;
      w.shows = XGetWindowAttributes(x11.dpy, stack[i], &w.a) && w.a.map_state == IsViewable &&
                w.a.c_class == InputOutput;
      w.rect = {w.a.x - w.a.border_width, w.a.y - w.a.border_width,
                w.a.width + 2 * w.a.border_width, w.a.height + 2 * w.a.border_width};
    }
    if (!w.shows || !overlaps(w.rect, place)) return CoverRect{};
    if (!w.opacity_known) {
      w.opacity_known = true;
      // Watched for a change of opacity; our own selections on it are kept.
      XSelectInput(x11.dpy, stack[i], w.a.your_event_mask | PropertyChangeMask);
      w.opaque = !translucent(stack[i], w.a);
    }
    return w.opaque ? w.rect : CoverRect{};
  };

  for (int k = 0; k < h.noutputs; ++k) {
    Output& o = h.outputs[k];
    X11Output& x = x11_of(o);
    if (o.parked || !x.canvas) continue;
    auto at = std::find(stack.begin(), stack.end(), top_level(x));
    bool now = false;
    if (at != stack.end()) {
      CoverRect place = place_of(x);
      std::vector<CoverRect> above;
      for (size_t i = static_cast<size_t>(at - stack.begin()) + 1; i < stack.size(); ++i)
        above.push_back(cover_of(i, place));
      now = covered(place, above);
    }
    if (now == x.stack_covered) continue;
    x.stack_covered = now;
    if (now)
      output_covered(o, true);
    else
      stacking_show(o);
  }
}

} // namespace

void stacking_start() {
  root = DefaultRootWindow(x11.dpy);
  int error_base = 0;
  if (!XFixesQueryExtension(x11.dpy, &xfixes_event_base, &error_base)) {
    xfixes_event_base = -1;
    return; // a server without XFixes cannot say when a compositor comes
  }
  int major = 0, minor = 0;
  XFixesQueryVersion(x11.dpy, &major, &minor);
  char name[32];
  snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(x11.dpy));
  cm_selection = XInternAtom(x11.dpy, name, False);
  opacity = XInternAtom(x11.dpy, "_NET_WM_WINDOW_OPACITY", False);
  XFixesSelectSelectionInput(x11.dpy, root, cm_selection,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  owner_changed = true;
}

bool stacking_note(const XEvent& ev) {
  if (xfixes_event_base < 0) return false;
  if (ev.type == xfixes_event_base + XFixesSelectionNotify) {
    if (reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev).selection != cm_selection)
      return false;
    owner_changed = true;
    return true;
  }
  if (ev.type == PropertyNotify) {
    if (ev.xproperty.atom != opacity) return false;
    restacked = composited;
    return true;
  }
  // Only the root's reports about its children, taken whether or not a
  // compositor still runs (some may come after it went): our own windows'
  // events come to the windows themselves as well, and are handled there.
  if (ev.xany.window != root) return false;
  Window subject = 0;
  switch (ev.type) {
  case ConfigureNotify:
    subject = ev.xconfigure.window;
    break;
  case MapNotify:
    subject = ev.xmap.window;
    break;
  case UnmapNotify:
    subject = ev.xunmap.window;
    break;
  case CirculateNotify:
    subject = ev.xcirculate.window;
    break;
  case CreateNotify:
    subject = ev.xcreatewindow.window;
    break;
  case DestroyNotify:
    subject = ev.xdestroywindow.window;
    break;
  case ReparentNotify:
    subject = ev.xreparent.window;
    break;
  case GravityNotify:
    subject = ev.xgravity.window;
    break;
  default:
    return false;
  }
  if (subject == root) return false;
  restacked = composited;
  return true;
}

void stacking_apply(Host& h) {
  if (owner_changed) {
    owner_changed = false;
    bool now = XGetSelectionOwner(x11.dpy, cm_selection) != None;
    if (now != composited) {
      composited = now;
      select_structure(now);
      if (!now) set_uncovered(h);
      restacked = now;
    }
  }
  if (!restacked) return;
  restacked = false;
  recompute(h);
}
