#include "display_system.h"

DisplaySystem choose_display_system(const std::string& forced, bool wayland_named,
                                    bool x_only_option) {
  if (forced == "x11") return DisplaySystem::x11;
  if (forced == "wayland") return DisplaySystem::wayland;
  return wayland_named && !x_only_option ? DisplaySystem::wayland : DisplaySystem::x11;
}
