/*
 * Turns flags and microsecond times into the loop's decisions, keeping no state: the caller holds
 * what carries over between turns.
 */
#include "loop_rules.h"

#include <algorithm>

bool output_visible(bool viewable, bool obscured, bool parked, bool power_on) {
  return viewable && !obscured && !parked && power_on;
}

ShowStep show_step(bool was_visible, bool visible) {
  if (visible == was_visible) return ShowStep::none;
  return visible ? ShowStep::draw_now : ShowStep::give_back_heap;
}

bool power_wanted(bool viewable, bool obscured, bool parked) {
  // Power is taken as on, so an output hidden only by a dark display still counts.
  return output_visible(viewable, obscured, parked, true);
}

bool frame_kept(bool keeps_frames, bool damaged, bool overlay) {
  return keeps_frames && !damaged && !overlay;
}

TrimStep trim_step(long long started, long long due, long long now) {
  TrimStep t;
  if (now < due) {
    t.next = due;
    return t;
  }
  t.trim_now = true;
  t.next = LLONG_MAX;
  // The times ascend, so the first one still ahead wins: 12 s after the start, the next is at 20
  // s.
  for (long long after : kSettledMicros)
    if (started + after > now) {
      t.next = started + after;
      break;
    }
  // Also true for a reshape's trim that comes 30 s or more after the start.
  t.settled = t.next == LLONG_MAX;
  return t;
}

long long trim_after_reshape(long long now) {
  return now + kAfterReshapeMicros;
}

long long loop_wakes_at(long long frames, long long power, long long trim) {
  return std::min({frames, power, trim});
}
