// Rest on battery: whether drawing rests, from the setting and what the
// system bus says of the power, and the setting's spellings.
#include <gtest/gtest.h>

#include "battery.h"

// Two tables check two functions of the battery setting: battery_rests(), which decides whether
// drawing rests, and parse_on_battery(), which reads the setting's spelling. Rest needs three
// things at once: the setting is pause, the power is on battery or the profile is power-saver, and
// the outputs have shown a frame. So pause on battery rests with an empty profile too, but not
// while shown is false, and run does not rest in any row. Each row builds its own PowerSource, so
// the rows share no state.
TEST(Battery, DrawingRestsOnlyWhenAskedAndOnBatteryOrSaving) {
  const struct {
    const char* what;
    OnBattery setting;
    bool on_battery;
    const char* profile;
    bool rests;
    bool shown = true; // every output that can be seen shows a frame
  } cases[] = {
      {"run, mains", OnBattery::run, false, "balanced", false},
      {"run, battery", OnBattery::run, true, "balanced", false},
      {"run, power-saver", OnBattery::run, false, "power-saver", false},
      {"pause, mains, balanced", OnBattery::pause, false, "balanced", false},
      {"pause, mains, performance", OnBattery::pause, false, "performance", false},
      {"pause, battery", OnBattery::pause, true, "balanced", true},
      {"pause, battery, no profiles daemon", OnBattery::pause, true, "", true},
      {"pause, mains, power-saver", OnBattery::pause, false, "power-saver", true},
      {"pause, battery, power-saver", OnBattery::pause, true, "power-saver", true},
      {"pause, nothing known (no bus)", OnBattery::pause, false, "", false},
      {"pause, battery, started: no frame yet", OnBattery::pause, true, "balanced", false, false},
      {"pause, power-saver, no frame yet", OnBattery::pause, false, "power-saver", false, false},
      {"run, mains, no frame yet", OnBattery::run, false, "balanced", false, false},
  };
  for (const auto& c : cases) {
    PowerSource source;
    source.on_battery = c.on_battery;
    source.profile = c.profile;
    EXPECT_EQ(battery_rests(c.setting, source, c.shown), c.rests) << c.what;
  }
}

// Case does not matter, but the whole text must match: "RUN" is taken, while "pause " with its
// trailing space, the empty text and a null pointer are refused without a crash. Each refused row
// expects run, the value the variable held before the call.
TEST(Battery, TheSettingIsPauseOrRun) {
  const struct {
    const char* text;
    bool valid;
    OnBattery setting;
  } cases[] = {
      {"pause", true, OnBattery::pause}, {"run", true, OnBattery::run},
      {"Pause", true, OnBattery::pause}, {"RUN", true, OnBattery::run},
      {"", false, OnBattery::run},       {"stop", false, OnBattery::run},
      {"pause ", false, OnBattery::run}, {nullptr, false, OnBattery::run},
  };
  for (const auto& c : cases) {
    OnBattery setting = OnBattery::run;
    EXPECT_EQ(parse_on_battery(c.text, setting), c.valid) << (c.text ? c.text : "(null)");
    EXPECT_EQ(setting, c.setting) << (c.text ? c.text : "(null)");
  }
}
