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
// rare, and the server's answer accounts for every ancestor at once.
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "host.h"

namespace {

struct Chain {
  Window window = 0;
  std::vector<Window> ancestors; // parent first, the root left out
};

std::vector<Chain> chains;

Chain& chain_of(Window w) {
  for (Chain& c : chains)
    if (c.window == w) return c;
  chains.push_back(Chain{w, {}});
  return chains.back();
}

bool watched(Window w) {
  for (const Chain& c : chains)
    if (std::find(c.ancestors.begin(), c.ancestors.end(), w) != c.ancestors.end()) return true;
  return false;
}

// The ancestors of `w` below the root, each selected for its structure
// events before its own parent is asked for, so that no reparenting between
// the two goes unseen. An ancestor destroyed under the walk ends it early;
// the events of that change walk it again.
std::vector<Window> walk(Window w) {
  std::vector<Window> found;
  x_trap_begin();
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(host.dpy, w, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (!parent || parent == root) break;
    XSelectInput(host.dpy, parent, StructureNotifyMask);
    found.push_back(parent);
    w = parent;
  }
  x_trap_end();
  return found;
}

} // namespace

bool window_viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(host.dpy, w, &a) && a.map_state == IsViewable;
}

bool follow_ancestors(Window w) {
  Chain& c = chain_of(w);
  std::vector<Window> old = c.ancestors;
  c.ancestors = walk(w);
  // Windows left behind are no longer ours to watch (the root never is).
  x_trap_begin();
  for (Window a : old)
    if (!watched(a)) XSelectInput(host.dpy, a, NoEventMask);
  x_trap_end();
  return window_viewable(w);
}

bool has_ancestor(Window w, Window ancestor) {
  for (const Chain& c : chains)
    if (c.window == w)
      return std::find(c.ancestors.begin(), c.ancestors.end(), ancestor) != c.ancestors.end();
  return false;
}
