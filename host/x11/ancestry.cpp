// Whether our windows can be seen through their ancestors.
//
// X tells a window when it is unmapped itself, but not when an ancestor is:
// the frame a reparenting window manager puts around our own window (unmapped
// when the window is iconified), or the parent of a window we borrowed. So
// each window's ancestors below the root are watched for their own structure
// events. StructureNotify on another client's window is our selection alone
// and changes nothing for its owner. When any window in the chain is
// reparented, the chain is walked again. Whether the window is viewable is
// asked of the server rather than worked out from the chain: map changes are
// rare, and the server's answer accounts for every ancestor at once. Each
// output's watched ancestors are kept on its X11 record.
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "x11.h"

namespace {

bool watched(Window w) {
  for (int i = 0; i < x11.host->noutputs; ++i) {
    const std::vector<Window>& a = x11_of(x11.host->outputs[i]).ancestors;
    if (std::find(a.begin(), a.end(), w) != a.end()) return true;
  }
  return false;
}

// The ancestors of `w` below the root, each selected for its structure
// events before its own parent is asked for, so that no reparenting between
// the two goes unseen. An ancestor destroyed under the walk ends it early;
// the events of that change walk it again.
std::vector<Window> walk(Window w) {
  std::vector<Window> found;
  ErrorTrap trap;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x11.dpy, w, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (!parent || parent == root) break;
    XSelectInput(x11.dpy, parent, StructureNotifyMask);
    found.push_back(parent);
    w = parent;
  }
  return found;
}

} // namespace

bool window_viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(x11.dpy, w, &a) && a.map_state == IsViewable;
}

bool follow_ancestors(X11Output& x) {
  std::vector<Window> old = x.ancestors;
  x.ancestors = walk(x.window);
  // Windows left behind are no longer ours to watch (the root never is).
  {
    ErrorTrap trap;
    for (Window a : old)
      if (!watched(a)) XSelectInput(x11.dpy, a, NoEventMask);
  }
  return window_viewable(x.window);
}
