// Which display system the program draws on: a decision free of the
// environment's reading, so that a table can check it.
#pragma once

#include <string>

enum class DisplaySystem { x11, wayland };

// -x11 or -wayland (`forced`: "x11", "wayland" or empty) decide. Otherwise
// Wayland where the environment names a Wayland display (WAYLAND_DISPLAY or
// WAYLAND_SOCKET set and not empty) and no option that only X has
// (-window-id, -display, -until-input) was given; X11 else.
DisplaySystem choose_display_system(const std::string& forced, bool wayland_named,
                                    bool x_only_option);
