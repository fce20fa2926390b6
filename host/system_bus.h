// What the system bus says of the machine's power (battery.h): UPower's
// OnBattery and the power profiles daemon's ActiveProfile, read once at the
// start and then followed through their PropertiesChanged signals.
//
// The bus's descriptor joins the loop's one wait (loop.cpp); bus_read only
// notes what the signals say, and the loop applies it. No system bus, or
// no daemon on it, is not an error: the power is then as on mains, and
// nothing is said.
#pragma once

#include "battery.h"

// Connects and reads the current facts into `source`; false (and no
// descriptor) without a system bus.
bool bus_open(PowerSource& source);
// The descriptor to wait on, -1 when there is none.
int bus_fd();
// The events to wait for on it (POLLIN, and POLLOUT while something is to be sent).
short bus_events();
// Reads what came, without waiting; notes changes into `source`. True when anything changed.
bool bus_read(PowerSource& source);
