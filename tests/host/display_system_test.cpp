// Which display system is drawn on, from the options and the environment.
#include <gtest/gtest.h>

#include "display_system.h"

namespace {

TEST(DisplaySystem, OptionsDecideThenTheEnvironment) {
  struct Case {
    const char* what;
    const char* forced;
    bool wayland_named, x_only;
    DisplaySystem want;
  };
  const Case cases[] = {
      {"nothing named: X11, as ever", "", false, false, DisplaySystem::x11},
      {"a Wayland session", "", true, false, DisplaySystem::wayland},
      {"-window-id or -display in a Wayland session: X", "", true, true, DisplaySystem::x11},
      {"-x11 in a Wayland session", "x11", true, false, DisplaySystem::x11},
      {"-wayland without a Wayland display named (the backend says what fails)", "wayland", false,
       false, DisplaySystem::wayland},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_display_system(c.forced, c.wayland_named, c.x_only), c.want) << c.what;
}

} // namespace
