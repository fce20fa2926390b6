// The system bus through sd-bus; see system_bus.h.
#include "system_bus.h"

#include <cstring>
#include <poll.h>
#include <systemd/sd-bus.h>

namespace {

sd_bus* bus = nullptr;

const char* const kUPower = "org.freedesktop.UPower";
const char* const kUPowerPath = "/org/freedesktop/UPower";
// The profiles daemon under its first name and under the one it took later.
const struct {
  const char *name, *path;
} kProfiles[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
};
// A daemon that does not answer within this must not hold up the start.
const uint64_t kCallMicros = 1000000;

// Notes what a PropertiesChanged signal says; its other properties are skipped.
int on_changed(sd_bus_message* m, void* data, sd_bus_error*) {
  PowerSource& source = *static_cast<PowerSource*>(data);
  const char* interface = nullptr;
  if (sd_bus_message_read(m, "s", &interface) < 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(m, "s", &name) < 0) return 0;
    int on = 0;
    const char* profile = nullptr;
    if (strcmp(name, "OnBattery") == 0 && sd_bus_message_read(m, "v", "b", &on) >= 0)
      source.on_battery = on;
    else if (strcmp(name, "ActiveProfile") == 0 && sd_bus_message_read(m, "v", "s", &profile) >= 0)
      source.profile = profile;
    else if (sd_bus_message_skip(m, "v") < 0)
      return 0;
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

} // namespace

bool bus_open(PowerSource& source) {
  if (sd_bus_open_system(&bus) < 0) {
    bus = nullptr;
    return false;
  }
  sd_bus_set_method_call_timeout(bus, kCallMicros);
  // Matched by path, not by the sender's name: a daemon that starts later is followed too.
  sd_bus_match_signal(bus, nullptr, nullptr, kUPowerPath, "org.freedesktop.DBus.Properties",
                      "PropertiesChanged", on_changed, &source);
  for (const auto& p : kProfiles)
    sd_bus_match_signal(bus, nullptr, nullptr, p.path, "org.freedesktop.DBus.Properties",
                        "PropertiesChanged", on_changed, &source);
  int on = 0;
  if (sd_bus_get_property_trivial(bus, kUPower, kUPowerPath, kUPower, "OnBattery", nullptr, 'b',
                                  &on) >= 0)
    source.on_battery = on;
  for (const auto& p : kProfiles) {
    char* profile = nullptr;
    if (sd_bus_get_property_string(bus, p.name, p.path, p.name, "ActiveProfile", nullptr,
                                   &profile) < 0)
      continue;
    source.profile = profile;
    free(profile);
    break;
  }
  return true;
}

int bus_fd() {
  return bus ? sd_bus_get_fd(bus) : -1;
}

short bus_events() {
  int e = bus ? sd_bus_get_events(bus) : 0;
  return static_cast<short>(e > 0 ? e : POLLIN);
}

bool bus_read(PowerSource& source) {
  if (!bus) return false;
  const PowerSource before = source;
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r == 0) break;
    if (r < 0) { // the bus went away: the power as it was last said, and no more waiting on it
      bus = sd_bus_flush_close_unref(bus);
      break;
    }
  }
  return before.on_battery != source.on_battery || before.profile != source.profile;
}
