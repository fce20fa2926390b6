/*
 * One table gives each display system its option word and printed name; the name lookups and the
 * choice of system walk it.
 */
#include "display_system.h"

namespace {

const struct {
  DisplaySystem system;
  const char* option; // -x11, -wayland
  const char* name;
} kSystems[] = {{DisplaySystem::x11, "x11", "X11"}, {DisplaySystem::wayland, "wayland", "Wayland"}};

} // namespace

const char* display_system_name(DisplaySystem d) {
  for (const auto& s : kSystems)
    if (s.system == d) return s.name;
  return "?";
}

std::string display_system_names(Systems systems) {
  std::string names;
  for (const auto& s : kSystems)
    if (systems & system_bit(s.system))
      names += (names.empty() ? "" : " and ") + std::string(s.name);
  return names;
}

DisplaySystem choose_display_system(const std::string& forced,
                                    const std::vector<DisplayCandidate>& candidates,
                                    Systems takes) {
  // Returned without a look at `here` or `takes`; an empty `forced` matches no row.
  for (const auto& s : kSystems)
    if (forced == s.option) return s.system;
  // With both here and `takes` = 2 (Wayland's bit), X11 gives 2 & 1 = 0 and is passed over.
  for (const DisplayCandidate& c : candidates)
    if (c.here && (takes & system_bit(c.system))) return c.system;
  for (const DisplayCandidate& c : candidates)
    if (c.here) return c.system;
  // back() on an empty list is undefined, hence the X11 fallback.
  return candidates.empty() ? DisplaySystem::x11 : candidates.back().system;
}
