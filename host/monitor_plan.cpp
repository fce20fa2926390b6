/*
 * Turns reported monitor rectangles into a clipped list without duplicates, pairs that list with
 * existing scenes by position, and matches wanted output names against those present. No function
 * here keeps state between calls, so a caller passes the full current lists each time. The result
 * of choose_monitors is never empty and can go straight to plan_scenes, whose steps the caller
 * then carries out.
 */
#include "monitor_plan.h"

#include <algorithm>

#include "settings.h"

std::vector<MonitorRect> choose_monitors(const std::vector<MonitorRect>& randr,
                                         const std::vector<MonitorRect>& xinerama, int screen_width,
                                         int screen_height, int limit) {
  // On a tie RandR's list wins, even if both are empty.
  const std::vector<MonitorRect>& from = xinerama.size() > randr.size() ? xinerama : randr;
  std::vector<MonitorRect> monitors;
  for (const MonitorRect& m : from) {
    // In 64 bits: a server may report anything.
    long long x0 = std::max<long long>(m.x, 0), y0 = std::max<long long>(m.y, 0);
    // The right edge, not the width, is clipped: x = -100 with width 1920 on a 1280 wide screen
    // gives x0 = 0, x1 = min(1820, 1280) = 1280, so a width of 1280.
    long long x1 = std::min<long long>(static_cast<long long>(m.x) + m.width, screen_width);
    long long y1 = std::min<long long>(static_cast<long long>(m.y) + m.height, screen_height);
    if (x1 <= x0 || y1 <= y0 || static_cast<int>(monitors.size()) == limit) continue;
    const MonitorRect cut{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                          static_cast<int>(y1 - y0)};
    if (std::find(monitors.begin(), monitors.end(), cut) == monitors.end()) monitors.push_back(cut);
  }
  if (monitors.empty()) monitors.push_back({0, 0, screen_width, screen_height});
  return monitors;
}

std::vector<SceneStep> plan_scenes(const std::vector<SceneSlot>& scenes,
                                   const std::vector<MonitorRect>& monitors) {
  std::vector<SceneStep> steps;
  const int nscenes = static_cast<int>(scenes.size());
  const int nmonitors = static_cast<int>(monitors.size());
  // Running to the larger count covers both leftovers: 3 scenes and 1 monitor leave indices 1 and
  // 2 to park, 1 scene and 3 monitors make two new ones.
  for (int i = 0; i < std::max(nscenes, nmonitors); ++i) {
    if (i >= nscenes)
      steps.push_back({kNewScene, SceneAction::make, monitors[i]});
    else if (i >= nmonitors) {
      // A scene already hidden needs no second park.
      if (scenes[i].shown) steps.push_back({scenes[i].id, SceneAction::park, {}});
    } else if (!scenes[i].shown || !(scenes[i].rect == monitors[i]))
      steps.push_back({scenes[i].id, SceneAction::place, monitors[i]});
  }
  return steps;
}

std::vector<bool> outputs_drawn(const std::vector<std::string>& present,
                                const std::vector<std::string>& wanted,
                                std::vector<std::string>& unmatched) {
  auto has = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::vector<bool> drawn;
  for (const std::string& name : present)
    drawn.push_back(wanted.empty() || has(wanted, name));
  // Names left from an earlier call must not be reported again.
  unmatched.clear();
  for (const std::string& name : wanted)
    if (!has(present, name) && !has(unmatched, name)) unmatched.push_back(name);
  return drawn;
}

std::string unmatched_output_warning(DisplaySystem system, const std::string& name) {
  // The name is the user's, and may hold anything: escaped like every value shown.
  std::string line = "-output " + shown(name) + ": ";
  if (system == DisplaySystem::x11)
    return line + "no monitor of that name (xrandr --listmonitors lists them)";
  // Each compositor lists its outputs its own way; sway's is the one most
  // users of a layer shell have, wayland-info (wayland-utils) works on all.
  return line + "no output of that name (swaymsg -t get_outputs lists them on sway, " +
         "wayland-info elsewhere)";
}
