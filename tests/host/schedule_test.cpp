// Which output is drawn when: the loop's schedule as a table of moments.
#include <gtest/gtest.h>

#include <climits>

#include "schedule.h"

namespace {

// Times here are in microseconds. The two values differ from kKept, so a deadline that was kept
// can be told from one that was newly computed.
const long long kNow = 5000000, kPause = 30000;

struct Case {
  const char* what;
  // What is known of the output before its scene is asked.
  FrameFacts facts;
  // The scene's answer. The hidden rows set it to true, to show that a moved scene does not get a
  // hidden output drawn.
  bool scene_moved;
  long long delay;
  bool looked_at; // whether the scene is asked at all
  FrameStep step;
  long long next; // the output's next deadline
};

// A hidden output's deadline, kept for when it shows again.
const long long kKept = 4000000;

// An output that can be drawn, as the base for the rows. Its default deadline lies 1000000 before
// kNow, so it is already due unless a row passes a later one.
FrameFacts shown(long long next_frame = kKept) {
  FrameFacts f;
  f.visible = f.fits = true;
  f.next_frame = next_frame;
  return f;
}

// Changes one flag on a copy and returns it, so calls can be nested to set several flags in one
// row.
FrameFacts with(FrameFacts f, bool FrameFacts::*field, bool value) {
  f.*field = value;
  return f;
}

TEST(Schedule, DrawsOnlyWhatCanBeSeenAndIsNewWhenItIsDue) {
  // A deadline equal to kNow is due; kNow + 1 is not. A drawn frame sets the next deadline to
  // 5000000 + 30000 = 5030000. A still scene is asked again after the delay, but no sooner than
  // kShortestRecheckMicros, which keeps a delay of 0 from becoming a busy loop.
  const Case cases[] = {
      {"hidden: no frame, and the loop does not wake for it",
       with(shown(), &FrameFacts::visible, false), true, 30000, false, FrameStep::hidden, kKept},
      {"larger than GL can draw", with(shown(), &FrameFacts::fits, false), true, 30000, false,
       FrameStep::hidden, kKept},
      {"parked in the pool", with(shown(), &FrameFacts::parked, true), true, 30000, false,
       FrameStep::hidden, kKept},
      {"the display has not asked for the next frame yet",
       with(with(shown(), &FrameFacts::display_ready, false), &FrameFacts::damaged, true), true,
       30000, false, FrameStep::hidden, kKept},
      {"hidden, however damaged",
       with(with(shown(), &FrameFacts::damaged, true), &FrameFacts::visible, false), true, 30000,
       false, FrameStep::hidden, kKept},
      {"not yet due: the scene is not asked", shown(kNow + 1), true, 30000, false,
       FrameStep::not_yet, kNow + 1},
      {"due exactly now, scene moved", shown(kNow), true, 30000, true, FrameStep::draw,
       kNow + kPause},
      {"due, damaged though the scene stood still", with(shown(), &FrameFacts::damaged, true),
       false, 30000, true, FrameStep::draw, kNow + kPause},
      {"due, the overlay's text changes", with(shown(), &FrameFacts::overlay_due, true), false,
       30000, true, FrameStep::draw, kNow + kPause},
      {"due, nothing new: asked again after -delay", shown(), false, 30000, true, FrameStep::repeat,
       kNow + 30000},
      {"-delay 0 does not spin on a still scene", shown(), false, 0, true, FrameStep::repeat,
       kNow + kShortestRecheckMicros},
      {"a long -delay is kept between looks", shown(), false, 100000000, true, FrameStep::repeat,
       kNow + 100000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_looked_at(c.facts, kNow), c.looked_at) << c.what;
    FrameStep step = frame_step(c.facts, kNow, c.scene_moved);
    EXPECT_EQ(step, c.step) << c.what;
    // The deadline depends on the step just chosen: hidden and not_yet leave the old one as it
    // was, draw adds the pause, and repeat adds the delay.
    EXPECT_EQ(next_frame_after(step, c.facts, kNow, kPause, c.delay), c.next) << c.what;
    EXPECT_EQ(frame_wakes_loop(step), step != FrameStep::hidden) << c.what;
  }
}

} // namespace
