// The monitors of the root: see monitors.h.
//
// RandR 1.5 lists monitors, including those the user defines; Xinerama lists
// the heads of a server of several screens joined into one, where RandR sees
// one monitor; both are asked each time. Re-reading on every burst of change
// events is cheap (a few requests), and settles on the last layout.
//
// The module never frees a scene, so scenes of monitors that went away are
// parked (kept, hidden) and reused when monitors come back: the pool is the
// parked outputs, and with the rest it stays within kMaxWindows.
#include "monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"
#include "events.h"

namespace {

bool following = false;
bool changed = false; // noted by monitors_note
int randr_event_base = -1;
bool randr_monitors = false; // RandR 1.5: XRRGetMonitors
Window root = 0;
bool said_unmatched = false; // -output names that match no monitor, told once

// RandR's monitors, and their names in `names`.
std::vector<MonitorRect> randr_list(std::vector<std::string>& names) {
  std::vector<MonitorRect> list;
  names.clear();
  if (!randr_monitors) return list;
  int n = 0;
  XRRMonitorInfo* m = XRRGetMonitors(x11.dpy, root, True, &n);
  for (int i = 0; m && i < n; ++i) {
    list.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
    char* name = m[i].name ? XGetAtomName(x11.dpy, m[i].name) : nullptr;
    names.push_back(name ? name : "");
    if (name) XFree(name);
  }
  if (m) XRRFreeMonitors(m);
  return list;
}

// -output: the monitors of RandR that are named, cut to the screen; none
// when none of them is there. Xinerama's heads have no names.
std::vector<MonitorRect> named_monitors(const std::vector<MonitorRect>& randr,
                                        const std::vector<std::string>& names, int screen_width,
                                        int screen_height) {
  std::vector<std::string> unmatched;
  std::vector<bool> drawn = outputs_drawn(names, x11.host->settings.outputs, unmatched);
  if (!said_unmatched) {
    // Once, at the start: a monitor plugged in later is drawn on when it comes.
    for (const std::string& name : unmatched)
      fprintf(stderr, "%s: %s\n", progname,
              unmatched_output_warning(DisplaySystem::x11, name).c_str());
    said_unmatched = true;
  }
  std::vector<MonitorRect> named;
  for (size_t i = 0; i < randr.size(); ++i)
    if (drawn[i]) named.push_back(randr[i]);
  if (named.empty()) return named;
  return choose_monitors(named, {}, screen_width, screen_height, kMaxWindows);
}

std::vector<MonitorRect> xinerama_list() {
  std::vector<MonitorRect> list;
  if (!XineramaIsActive(x11.dpy)) return list;
  int n = 0;
  XineramaScreenInfo* s = XineramaQueryScreens(x11.dpy, &n);
  for (int i = 0; s && i < n; ++i)
    list.push_back({s[i].x_org, s[i].y_org, s[i].width, s[i].height});
  if (s) XFree(s);
  return list;
}

void place(Output& o, const MonitorRect& r) {
  X11Output& x = x11_of(o);
  x.monitor = r;
  canvas_place(x, o, r);
  // The core learns the size here too: a record parked before it was ever
  // sized (-output naming a monitor not there yet) gets its scene once placed.
  output_resized(o, r.width, r.height, 1);
  output_exposed(o);
  if (o.parked) {
    // Out of the pool; visible again once the server says so (VisibilityNotify on the canvas).
    XMapWindow(x11.dpy, x.canvas);
    o.parked = false;
  }
}

void park(Output& o) {
  XUnmapWindow(x11.dpy, x11_of(o).canvas);
  output_parked(o);
}

void follow(int screen_width, int screen_height) {
  std::vector<std::string> names;
  std::vector<MonitorRect> randr = randr_list(names), xinerama = xinerama_list();
  std::vector<MonitorRect> monitors =
      x11.host->settings.outputs.empty()
          ? choose_monitors(randr, xinerama, screen_width, screen_height, kMaxWindows)
          : named_monitors(randr, names, screen_width, screen_height);
  note_places(static_cast<int>(xinerama.size() > randr.size() ? xinerama.size() : randr.size()));
  std::vector<SceneSlot> scenes;
  for (int i = 0; i < x11.host->noutputs; ++i)
    scenes.push_back({x11.host->outputs[i].id, x11_of(x11.host->outputs[i]).monitor,
                      !x11.host->outputs[i].parked});
  for (const SceneStep& step : plan_scenes(scenes, monitors)) {
    if (step.action == SceneAction::make) {
      // A new canvas starts viewable, as the root is.
      place(add_x11_output(root, "the root window", true), step.rect);
    } else if (step.action == SceneAction::place) {
      place(x11.host->outputs[step.scene], step.rect);
    } else {
      park(x11.host->outputs[step.scene]);
    }
  }
}

} // namespace

void monitors_start(Output& first) {
  X11Output& x = x11_of(first);
  root = x.window;
  x.monitor = {0, 0, first.width, first.height};
  int error_base, major = 0, minor = 0;
  if (XRRQueryExtension(x11.dpy, &randr_event_base, &error_base) &&
      XRRQueryVersion(x11.dpy, &major, &minor)) {
    randr_monitors = major > 1 || (major == 1 && minor >= 5);
    // A server older than RandR 1.2 refuses the masks it does not know.
    int mask = RRScreenChangeNotifyMask;
    if (major > 1 || minor >= 2) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
    XRRSelectInput(x11.dpy, root, mask);
  } else {
    randr_event_base = -1;
  }
  following = true;
  follow(first.width, first.height);
}

bool monitors_note(const XEvent& ev) {
  if (!following) return false;
  if (randr_event_base >= 0 && ev.type == randr_event_base + RRScreenChangeNotify) {
    XEvent copy = ev;
    XRRUpdateConfiguration(&copy); // Xlib's idea of the screen's size
  } else if (!(ev.type == ConfigureNotify && ev.xconfigure.window == root) &&
             !(randr_event_base >= 0 && ev.type == randr_event_base + RRNotify)) {
    return false;
  }
  changed = true;
  return true;
}

void monitors_apply() {
  if (!changed) return;
  changed = false;
  // Not an event's size: under Xinerama it can be the first screen's.
  XWindowAttributes a;
  XGetWindowAttributes(x11.dpy, root, &a);
  follow(a.width, a.height);
}
