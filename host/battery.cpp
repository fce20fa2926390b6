// Rest on battery; see battery.h.
#include "battery.h"

#include <strings.h>

bool battery_rests(OnBattery setting, const PowerSource& source, bool shown) {
  if (setting != OnBattery::pause || !shown) return false;
  // An unknown profile is empty and matches nothing here.
  return source.on_battery || source.profile == "power-saver";
}

bool parse_on_battery(const char* text, OnBattery& setting) {
  if (!text) return false;
  // Case is ignored, so "Pause" counts too; any other word returns false and leaves `setting` as
  // it was.
  if (strcasecmp(text, "pause") == 0)
    setting = OnBattery::pause;
  else if (strcasecmp(text, "run") == 0)
    setting = OnBattery::run;
  else
    return false;
  return true;
}
