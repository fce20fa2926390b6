// Rest on battery (-on-battery pause): while the machine runs on its
// battery, or its power profile is "power-saver", nothing is drawn and the
// scene's worker rests; the last frame stays on screen. When the mains come
// back, or the profile changes, drawing resumes at once.
//
// The power-saver profile counts as the battery because it is how the user
// (or the system, on a low battery) says "save energy now": the same
// request, and one rule is easier to foresee than a second, slower pace.
// With -on-battery run (the default) neither changes anything.
//
// The facts come from the system bus (system_bus.h): UPower's OnBattery and
// the power profiles daemon's ActiveProfile. No bus, no daemon: on mains,
// the balanced profile, as the machine was before we knew.
#pragma once

#include <string>

enum class OnBattery { run, pause };

struct PowerSource {
  bool on_battery = false;
  std::string profile; // "power-saver", "balanced", "performance", or "" unknown
};

// Whether drawing rests now; `shown`: every output that can be seen shows
// a frame already. A program started on battery draws its first frames
// first: the last frame stays on screen, so there must be one.
bool battery_rests(OnBattery setting, const PowerSource& source, bool shown);

// The setting from its value as written ("pause", "run"); false if neither.
bool parse_on_battery(const char* text, OnBattery& setting);
