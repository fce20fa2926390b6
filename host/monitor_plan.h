// Which rectangles of the root get a scene of their own, and what each scene
// does when the monitors change. Free of X, so that both choices can be
// checked without a display; monitors.cpp asks the server and carries the
// plan out.
#pragma once

#include <string>
#include <vector>

#include "display_system.h"

struct MonitorRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MonitorRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// The monitors to draw on, from what RandR and Xinerama report on a screen
// of `screen_width` x `screen_height`. RandR's list is taken unless Xinerama
// has more heads: a server of several screens joined by Xinerama reports one
// RandR monitor for them all. Each monitor is cut to the screen and dropped
// if nothing is left, or if an earlier one has the same rectangle (mirrored
// outputs); with none left the whole screen is the one monitor. At most
// `limit` are kept, in the order the server gave them.
std::vector<MonitorRect> choose_monitors(const std::vector<MonitorRect>& randr,
                                         const std::vector<MonitorRect>& xinerama, int screen_width,
                                         int screen_height, int limit);

// A scene made earlier, on the output record `id`: where it was last
// placed, and whether it shows now (parked scenes are the pool).
struct SceneSlot {
  int id = 0;
  MonitorRect rect;
  bool shown = true;
};

const int kNewScene = -1;

enum class SceneAction {
  place, // move and resize the scene's canvas onto the monitor; show it if hidden
  make,  // a new scene for the monitor
  park,  // hide the scene; the module never frees one, so it is kept for reuse
};

struct SceneStep {
  int scene; // the record's id (place, park); kNewScene for make
  SceneAction action;
  MonitorRect rect; // the monitor (place, make)
};

// What turns `scenes` into one scene per monitor: scenes are reused in the
// order given, parked ones included, new ones made for the monitors beyond
// them, the rest parked: kept in the pool for monitors to come. Scenes that
// already show their monitor as it is get no step.
std::vector<SceneStep> plan_scenes(const std::vector<SceneSlot>& scenes,
                                   const std::vector<MonitorRect>& monitors);

// -output: which of the outputs present, by their names as the display
// system gives them (RandR monitors, Wayland outputs), are drawn on. All of
// them when no name is wanted; else those whose name is wanted, exactly as
// written (an output whose name is not known yet, "", is not drawn). `unmatched` gets the wanted
// names that no present output has, once each, in the order given, for the warning; such an output
// is drawn when it comes, since the list is asked again on every change.
std::vector<bool> outputs_drawn(const std::vector<std::string>& present,
                                const std::vector<std::string>& wanted,
                                std::vector<std::string>& unmatched);

// The warning for a wanted name that no output has (the line after
// "progname: "), with the way to list the names on that display system.
std::string unmatched_output_warning(DisplaySystem system, const std::string& name);
