// Whether the display is powered on (DPMS), so that nothing is drawn for a
// monitor that is in standby, suspended or off.
//
// The server sends no event when the power state changes, so it is asked:
// only while something could be drawn, and at most once a second. While the
// display is off the loop wakes once a second to ask again, so drawing
// resumes within a second of the display coming back on.
#pragma once

enum class PowerAnswer { no_dpms, on, off };

struct PowerWatch {
  bool on = true;         // as last answered; a server without DPMS is always on
  bool has_dpms = true;   // until the server says otherwise, once
  bool watching = false;  // something could be drawn but for the power state
  long long next_ask = 0; // monotonic microseconds
};

// Asks the display (`ask`, the backend's question) again when `wanted` (a window could be seen) and
// a second has passed since the last answer; else keeps the last answer.
void power_check(PowerWatch& p, PowerAnswer (*ask)(), long long now, bool wanted);
// When the loop must wake to ask again: while the display is off and
// something waits to be drawn; LLONG_MAX otherwise.
long long power_recheck_at(const PowerWatch& p);
