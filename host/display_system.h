// Which display system the program draws on: the backends' table, in order
// of preference, each saying whether it can run here, and the options the
// user gave, each working on some display systems (the option table's
// column, settings.cpp). The choice itself is free of the environment's
// reading, so that a table can check it.
#pragma once

#include <string>
#include <vector>

enum class DisplaySystem { x11, wayland };

// A set of display systems, as bits.
typedef unsigned Systems;
constexpr Systems system_bit(DisplaySystem d) {
  return 1u << static_cast<unsigned>(d);
}
const Systems kEverySystem = system_bit(DisplaySystem::x11) | system_bit(DisplaySystem::wayland);

// "X11", "Wayland": as messages and the usage text name it.
const char* display_system_name(DisplaySystem d);
// The set's names joined: "X11", "X11 and Wayland".
std::string display_system_names(Systems systems);

// A backend as the choice sees it: which display system, and whether it
// can run here (its probe's answer).
struct DisplayCandidate {
  DisplaySystem system;
  bool here;
};

// -x11 or -wayland (`forced`: "x11", "wayland" or empty) decide. Otherwise
// the first candidate that can run here and on which every option given
// works (`takes`); where none takes them all, the first that can run here,
// whose refusal then names the option; where none can, the last, which
// says what is missing when it connects.
DisplaySystem choose_display_system(const std::string& forced,
                                    const std::vector<DisplayCandidate>& candidates, Systems takes);
