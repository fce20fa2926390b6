// The two choices behind one scene per monitor, without a display: which
// list of monitors is drawn on, and how the scenes made so far meet a new
// list (reused in order, new ones made, the rest hidden and kept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor_plan.h"

// settings.cpp, linked for the way values are shown, names the program.
const char* progname = "orbitane";

namespace {

using Rects = std::vector<MonitorRect>;

// Writes each rectangle as "WxH+X+Y " so that two lists compare as text and a failure prints sizes
// and origins. Order, count and duplicates all show in the string, and an empty list gives an
// empty one.
std::string show(const Rects& rects) {
  std::string s;
  for (const MonitorRect& r : rects)
    s += std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
         "+" + std::to_string(r.y) + " ";
  return s;
}

TEST(MonitorPlan, ChoosesTheListAndCutsItToTheScreen) {
  // The two halves tile the whole screen: right starts at x 1920, where left ends, and 1920 + 1920
  // = 3840, the width of all.
  const MonitorRect left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080}, all{0, 0, 3840, 1080};
  struct Case {
    const char* what;
    Rects randr, xinerama;
    // The screen's size, to which the chosen rectangles are cut, and the greatest number of
    // monitors that may come back.
    int width, height, limit;
    Rects want;
  };
  // With a screen 2880 wide, the right monitor keeps 2880 - 1920 = 960 columns. The one at
  // -100,-50 sized 740x530 ends at 640,480, so it becomes 640x480+0+0. In the overflow row
  // 2147483000 + 2000 is more than an int holds; a wrapped sum would put that right edge left of
  // the screen, but the rectangle must simply count as off it, while the huge one is cut to
  // 800x600.
  const Case cases[] = {
      {"one monitor, both agree", {all}, {all}, 3840, 1080, 16, {all}},
      {"RandR knows two, Xinerama one", {left, right}, {all}, 3840, 1080, 16, {left, right}},
      {"a Xinerama server: RandR sees one", {all}, {left, right}, 3840, 1080, 16, {left, right}},
      {"as many: RandR's list, in its order",
       {right, left},
       {left, right},
       3840,
       1080,
       16,
       {right, left}},
      {"neither extension", {}, {}, 1280, 1024, 16, {{0, 0, 1280, 1024}}},
      {"only Xinerama", {}, {left}, 1920, 1080, 16, {left}},
      {"a monitor past the shrunk screen is cut",
       {left, right},
       {},
       2880,
       1080,
       16,
       {left, {1920, 0, 960, 1080}}},
      {"a monitor wholly off the screen is dropped", {left, right}, {}, 1920, 1080, 16, {left}},
      {"nothing left on the screen: the whole screen",
       {{-800, 0, 800, 600}, {0, 2000, 10, 10}},
       {},
       640,
       480,
       16,
       {{0, 0, 640, 480}}},
      {"negative origin and empty monitors",
       {{-100, -50, 740, 530}, {10, 10, 0, 5}},
       {},
       640,
       480,
       16,
       {{0, 0, 640, 480}}},
      {"mirrored: one rectangle, one monitor",
       {left, left, right},
       {},
       3840,
       1080,
       16,
       {left, right}},
      {"no more than the limit, the first ones kept",
       {left, right, {0, 0, 100, 100}},
       {},
       3840,
       1080,
       2,
       {left, right}},
      {"an overflowing rectangle does not wrap",
       {{2147483000, 0, 2000, 100}, {0, 0, 2147483647, 2147483647}},
       {},
       800,
       600,
       16,
       {{0, 0, 800, 600}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(choose_monitors(c.randr, c.xinerama, c.width, c.height, c.limit)), show(c.want))
        << c.what;
}

// Writes a plan as "scene:action rectangle ;" per step, so one string pins the order of the steps
// as well as their content. The blank before the semicolon comes from the rectangle overload
// above.
std::string show(const std::vector<SceneStep>& steps) {
  std::string s;
  for (const SceneStep& step : steps) {
    const char* action = step.action == SceneAction::place  ? "place"
                         : step.action == SceneAction::make ? "make"
                                                            : "park";
    s += (step.scene == kNewScene ? std::string("new") : std::to_string(step.scene)) + ":" + action;
    // A park step is written without its rectangle, so these tests demand nothing of what that
    // field holds.
    if (step.action != SceneAction::park) s += " " + show({step.rect});
    s += ";";
  }
  return s;
}

TEST(MonitorPlan, ReusesScenesInOrderMakesNewOnesAndParksTheRest) {
  // The three stand side by side: b starts at 800, where a ends, and c at 800 + 640 = 1440.
  const MonitorRect all{0, 0, 1280, 1024}, a{0, 0, 800, 600}, b{800, 0, 640, 480},
      c{1440, 0, 320, 240};
  struct Case {
    const char* what;
    // Each slot holds the scene's id, the rectangle it was last given, and whether it is shown;
    // false means parked.
    std::vector<SceneSlot> scenes;
    Rects monitors;
    // Empty when no step is expected: a shown scene that already has the right rectangle gets
    // none.
    std::string want;
  };
  // Scenes meet monitors by position, not by matching rectangles. With only b left, scene 0 moves
  // from a to b and scene 1 is parked, although it was already on b. A parked scene needs a place
  // step even when its old rectangle still fits, because it has to be shown again. New scenes are
  // made only once the parked ones are used up.
  const Case cases[] = {
      {"one monitor as before: nothing to do", {{0, all, true}}, {all}, ""},
      {"the first start on two monitors",
       {{0, all, true}},
       {a, b},
       "0:place 800x600+0+0 ;new:make 640x480+800+0 ;"},
      {"a monitor resized", {{0, a, true}, {1, b, true}}, {a, c}, "1:place 320x240+1440+0 ;"},
      {"a monitor gone: its scene parked", {{0, a, true}, {1, b, true}}, {a}, "1:park;"},
      {"it comes back: the parked scene again",
       {{0, a, true}, {1, b, false}},
       {a, b},
       "1:place 640x480+800+0 ;"},
      {"one more than ever: a parked scene and a new one",
       {{0, a, true}, {1, b, false}},
       {a, b, c},
       "1:place 640x480+800+0 ;new:make 320x240+1440+0 ;"},
      {"parked scenes stay parked",
       {{0, a, true}, {1, b, false}, {2, c, false}},
       {all},
       "0:place 1280x1024+0+0 ;"},
      {"the first monitor gone: the scenes shift in order",
       {{0, a, true}, {1, b, true}},
       {b},
       "0:place 640x480+800+0 ;1:park;"},
      {"steps name the records by their own ids, not their places in the list",
       {{7, a, true}, {3, b, false}},
       {b, c},
       "7:place 640x480+800+0 ;3:place 320x240+1440+0 ;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(plan_scenes(c.scenes, c.monitors)), c.want) << c.what;
}

TEST(MonitorPlan, DrawsTheOutputsNamed) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    Names present, wanted;
    // One flag for each entry of present, in the same order, whatever the order of the wanted
    // names.
    std::vector<bool> drawn;
    // The wanted names that no present output has, each listed once even if it was asked for
    // twice.
    Names unmatched;
  };
  const Case cases[] = {
      {"no name: every output", {"HEADLESS-1", "HEADLESS-2"}, {}, {true, true}, {}},
      {"one named", {"HEADLESS-1", "HEADLESS-2"}, {"HEADLESS-2"}, {false, true}, {}},
      {"both named, in another order", {"DP-1", "HDMI-1"}, {"HDMI-1", "DP-1"}, {true, true}, {}},
      {"a name not there yet", {"DP-1"}, {"DP-1", "HDMI-1"}, {true}, {"HDMI-1"}},
      {"only names not there: nothing drawn", {"DP-1"}, {"TV"}, {false}, {"TV"}},
      {"names are matched exactly", {"DP-1", "DP-10"}, {"DP-1"}, {true, false}, {}},
      {"case counts", {"HDMI-A-1"}, {"hdmi-a-1"}, {false}, {"hdmi-a-1"}},
      {"a name given twice is one warning", {"DP-1"}, {"TV", "TV"}, {false}, {"TV"}},
      {"no outputs yet", {}, {"DP-1"}, {}, {"DP-1"}},
      {"a name not known yet: not drawn until it comes",
       {"", "HEADLESS-2"},
       {"HEADLESS-2"},
       {false, true},
       {}},
      {"no name wanted: drawn before its name is known", {"", "DP-1"}, {}, {true, true}, {}},
      {"two outputs of one name are both drawn",
       {"VIRTUAL", "VIRTUAL"},
       {"VIRTUAL"},
       {true, true},
       {}},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a result which appends to the list, or leaves it alone when every
    // name matches, fails the comparison below.
    Names unmatched{"left from before"};
    EXPECT_EQ(outputs_drawn(c.present, c.wanted, unmatched), c.drawn) << c.what;
    EXPECT_EQ(unmatched, c.unmatched) << c.what;
  }
}

// The warning says how to list the names where the user is: a hint for
// the other display system would send them to a tool that cannot answer.
TEST(MonitorPlan, WarnsOfANameUnmatchedWithTheWayToListThem) {
  struct Case {
    DisplaySystem system;
    // The name as the user typed it; it may hold control characters.
    const char* name;
    std::string want;
  };
  // In the last row the escape byte and the bell must come out as the visible text \x1b and \x07,
  // since printed raw they would act on the user's terminal.
  const Case cases[] = {
      {DisplaySystem::x11, "R",
       "-output R: no monitor of that name (xrandr --listmonitors lists them)"},
      {DisplaySystem::wayland, "HEADLESS-9",
       "-output HEADLESS-9: no output of that name (swaymsg -t get_outputs lists them on sway, "
       "wayland-info elsewhere)"},
      {DisplaySystem::x11, "\x1b]0;owned\x07",
       "-output \\x1b]0;owned\\x07: no monitor of that name (xrandr --listmonitors lists them)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unmatched_output_warning(c.system, c.name), c.want) << c.name;
}

} // namespace
