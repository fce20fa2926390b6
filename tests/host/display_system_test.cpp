// Which display system is drawn on, from the options, the backends' table
// and what each backend's probe said.
#include <gtest/gtest.h>

#include "display_system.h"

namespace {

// Checks how choose_display_system() picks between Wayland and X11, and how the systems are named
// in messages. A forced name decides alone, whatever the probes or the other options say. Without
// one, the choice goes to a system that runs here and takes the given options, then to the first
// that runs here, and at last to the table's final entry.
const DisplaySystem kX = DisplaySystem::x11, kW = DisplaySystem::wayland;
// Sets of systems are bit masks, so that one value can say which systems take the options; 0 is
// the empty set.
const Systems kOnX = system_bit(kX), kOnW = system_bit(kW);

TEST(DisplaySystem, OptionsDecideThenTheProbesThenWhatTheSettingsNeed) {
  struct Case {
    const char* what;
    const char* forced;
    bool wayland_here, x11_here;
    Systems takes; // where every option given works
    DisplaySystem want;
  };
  const Case cases[] = {
      {"nothing named: X11, as ever", "", false, true, kEverySystem, kX},
      {"a Wayland session", "", true, true, kEverySystem, kW},
      {"-window-id, -display or -until-input in a Wayland session: X", "", true, true, kOnX, kX},
      {"an option of Wayland's alone outside a Wayland session: X11, which refuses it", "", false,
       true, kOnW, kX},
      {"no backend takes every option: the first that runs here, which refuses one", "", true, true,
       0, kW},
      {"no backend can run here: the last, which says what is missing", "", false, false,
       kEverySystem, kX},
      {"-x11 in a Wayland session", "x11", true, true, kEverySystem, kX},
      {"-wayland without a Wayland display named (the backend says what fails)", "wayland", false,
       true, kEverySystem, kW},
      {"-wayland with an option of X's alone: Wayland, which refuses it", "wayland", true, true,
       kOnX, kW},
  };
  for (const Case& c : cases) {
    // The order carries meaning. Wayland comes first, so it wins when both run and the options
    // leave the choice open; X11 comes last, so it is the answer when neither runs.
    std::vector<DisplayCandidate> table = {{kW, c.wayland_here}, {kX, c.x11_here}};
    EXPECT_EQ(choose_display_system(c.forced, table, c.takes), c.want) << c.what;
  }
}

TEST(DisplaySystem, NamesAsMessagesShowThem) {
  EXPECT_STREQ(display_system_name(kX), "X11");
  EXPECT_STREQ(display_system_name(kW), "Wayland");
  EXPECT_EQ(display_system_names(kOnX), "X11");
  EXPECT_EQ(display_system_names(kEverySystem), "X11 and Wayland");
  // An empty set gives an empty text, with no stray "and".
  EXPECT_EQ(display_system_names(0), "");
}

} // namespace
