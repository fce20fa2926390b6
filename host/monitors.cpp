// The monitors of the root: see monitors.h.
//
// RandR 1.5 lists monitors, including those the user defines; Xinerama lists
// the heads of a server of several screens joined into one, where RandR sees
// one monitor; both are asked each time. Re-reading on every change event is
// cheap (a few requests), and a burst of them settles on the last layout.
#include "monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <vector>

#include "canvas.h"
#include "host.h"
#include "monitor_plan.h"
#include "quorvelshade.h"

namespace {

bool following = false;
int randr_event_base = -1;
bool randr_monitors = false; // RandR 1.5: XRRGetMonitors
Window root = 0;
// Where each scene's canvas stands, indexed as host.windows.
MonitorRect placed[kMaxWindows];
bool said_limit = false;

std::vector<MonitorRect> randr_list() {
  std::vector<MonitorRect> list;
  if (!randr_monitors) return list;
  int n = 0;
  XRRMonitorInfo* m = XRRGetMonitors(host.dpy, root, True, &n);
  for (int i = 0; m && i < n; ++i)
    list.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
  if (m) XRRFreeMonitors(m);
  return list;
}

std::vector<MonitorRect> xinerama_list() {
  std::vector<MonitorRect> list;
  if (!XineramaIsActive(host.dpy)) return list;
  int n = 0;
  XineramaScreenInfo* s = XineramaQueryScreens(host.dpy, &n);
  for (int i = 0; s && i < n; ++i)
    list.push_back({s[i].x_org, s[i].y_org, s[i].width, s[i].height});
  if (s) XFree(s);
  return list;
}

void place(HostWindow& hw, int index, const MonitorRect& r) {
  placed[index] = r;
  hw.fits = canvas_place(host.dpy, hw.canvas, r.x, r.y, r.width, r.height);
  hw.damaged = true;
  if (hw.parked) {
    // Visible again once the server says so (VisibilityNotify on the canvas).
    XMapWindow(host.dpy, hw.canvas);
    hw.parked = false;
  }
}

void park(HostWindow& hw) {
  XUnmapWindow(host.dpy, hw.canvas);
  hw.parked = true;
  hw.visible = false;
}

void follow(int screen_width, int screen_height) {
  std::vector<MonitorRect> randr = randr_list(), xinerama = xinerama_list();
  std::vector<MonitorRect> monitors =
      choose_monitors(randr, xinerama, screen_width, screen_height, kMaxWindows);
  size_t reported = xinerama.size() > randr.size() ? xinerama.size() : randr.size();
  if (reported > monitors.size() && monitors.size() == kMaxWindows && !said_limit) {
    fprintf(stderr, "%s: the screen has %zu monitors; drawing on the first %d\n", progname,
            reported, kMaxWindows);
    said_limit = true;
  }
  std::vector<SceneSlot> scenes;
  for (int i = 0; i < host.nwindows; ++i)
    scenes.push_back({placed[i], !host.windows[i].parked});
  for (const SceneStep& step : plan_scenes(scenes, monitors)) {
    if (step.action == SceneAction::make) {
      // A new canvas starts visible, as the root is; its scene comes from init_windows.
      HostWindow& hw = add_window(root, "the root window", true);
      place(hw, step.scene, step.rect);
    } else if (step.action == SceneAction::place) {
      place(host.windows[step.scene], step.scene, step.rect);
    } else {
      park(host.windows[step.scene]);
    }
  }
}

void follow() {
  XWindowAttributes a;
  XGetWindowAttributes(host.dpy, root, &a);
  follow(a.width, a.height);
}

} // namespace

void monitors_start() {
  root = host.windows[0].window;
  int width, height;
  canvas_size(host.windows[0].canvas, width, height);
  placed[0] = {0, 0, width, height};
  int error_base, major = 0, minor = 0;
  if (XRRQueryExtension(host.dpy, &randr_event_base, &error_base) &&
      XRRQueryVersion(host.dpy, &major, &minor)) {
    randr_monitors = major > 1 || (major == 1 && minor >= 5);
    // A server older than RandR 1.2 refuses the masks it does not know.
    int mask = RRScreenChangeNotifyMask;
    if (major > 1 || minor >= 2) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
    XRRSelectInput(host.dpy, root, mask);
  } else {
    randr_event_base = -1;
  }
  following = true;
  follow(width, height);
}

bool monitors_event(const XEvent& ev) {
  if (!following) return false;
  if (ev.type == ConfigureNotify && ev.xconfigure.window == root) {
    // Not the event's size: under Xinerama it can be the first screen's.
    follow();
  } else if (randr_event_base >= 0 && ev.type == randr_event_base + RRScreenChangeNotify) {
    XEvent copy = ev;
    XRRUpdateConfiguration(&copy); // Xlib's idea of the screen's size
    follow();
  } else if (randr_event_base >= 0 && ev.type == randr_event_base + RRNotify) {
    follow();
  } else {
    return false;
  }
  init_windows(); // the scenes of new monitors
  return true;
}
