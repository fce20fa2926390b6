/*
 * Pure functions over FrameFacts: frame_step picks a step, next_frame_after turns it into a
 * deadline, and frame_wakes_loop says whether that deadline counts.
 */
#include "schedule.h"

bool frame_looked_at(const FrameFacts& f, long long now) {
  return f.visible && f.fits && !f.parked && f.display_ready && now >= f.next_frame;
}

FrameStep frame_step(const FrameFacts& f, long long now, bool scene_moved) {
  // Together with the deadline test below, this must stay the exact negation of frame_looked_at.
  if (!f.visible || !f.fits || f.parked || !f.display_ready) return FrameStep::hidden;
  if (now < f.next_frame) return FrameStep::not_yet;
  return f.damaged || f.overlay_due || scene_moved ? FrameStep::draw : FrameStep::repeat;
}

long long next_frame_after(FrameStep step, const FrameFacts& f, long long now, long long pause,
                           long long delay) {
  switch (step) {
  case FrameStep::hidden:
  case FrameStep::not_yet:
    return f.next_frame;
  case FrameStep::draw:
    return now + pause;
  case FrameStep::repeat:
    // With `delay` 0, a repeat at 5000 is due again at 15000.
    return now + (delay < kShortestRecheckMicros ? kShortestRecheckMicros : delay);
  }
  return LLONG_MAX;
}

bool frame_wakes_loop(FrameStep step) {
  return step != FrameStep::hidden;
}
