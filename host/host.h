// What the parts of the host share with each other: the fatal-error path, the
// settings that were read, and the trap for X calls that may fail.
#pragma once

#include <X11/Xlib.h>

#include "settings.h"

// Prints "<progname>: <message>" on stderr and exits with status 1.
[[noreturn]] void die(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The settings read at start-up; valid once the display is open.
const Settings& host_settings();

// Brackets a risky X call: x_trap_end() syncs, restores the usual error
// handler and returns the error code the call caused, or 0.
void x_trap_begin(Display* dpy);
int x_trap_end(Display* dpy);
