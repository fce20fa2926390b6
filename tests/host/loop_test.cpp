// The frame loop's decisions: first the pure rules (loop_rules.h) as
// tables, then the real loop's turns (loop.h) against the null backend and
// a clock of the test's own, as scenarios of moments: what the display
// reports, which frames are drawn whole or kept, how often the power state
// is asked and when the loop would wake. No display is needed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "loop.h"
#include "loop_rules.h"
#include "null_backend.h"

namespace {

const long long kSecond = 1000000;

TEST(LoopRules, VisibleOnlyWhenNothingKeepsItFromBeingSeen) {
  struct Case {
    const char* what;
    bool viewable, obscured, parked, power_on;
    bool visible, power_wanted;
  };
  const Case cases[] = {
      {"viewable, uncovered, on", true, false, false, true, true, true},
      {"unmapped", false, false, false, true, false, false},
      {"fully covered", true, true, false, true, false, false},
      {"parked in the pool", true, false, true, true, false, false},
      {"display off: the power state is all that hides it", true, false, false, false, false, true},
      {"display off and covered: not worth asking", true, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_visible(c.viewable, c.obscured, c.parked, c.power_on), c.visible) << c.what;
    EXPECT_EQ(power_wanted(c.viewable, c.obscured, c.parked), c.power_wanted) << c.what;
  }
}

TEST(LoopRules, ShowingDrawsNowHidingGivesTheHeapBack) {
  struct Case {
    bool was, now;
    ShowStep step;
  };
  const Case cases[] = {
      {false, true, ShowStep::draw_now},
      {true, false, ShowStep::give_back_heap},
      {true, true, ShowStep::none},
      {false, false, ShowStep::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show_step(c.was, c.now), c.step) << c.was << " -> " << c.now;
}

TEST(LoopRules, KeptOnlyWhereDrawingOverTheLastFrameIsExact) {
  struct Case {
    const char* what;
    bool keeps_frames, damaged, overlay, kept;
  };
  const Case cases[] = {
      {"the back buffer survives, nothing new", true, false, false, true},
      {"the back buffer is lost at a swap", false, false, false, false},
      {"exposed, reshaped or shown again", true, true, false, false},
      {"the frame-rate text is drawn over frames", true, false, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_kept(c.keeps_frames, c.damaged, c.overlay), c.kept) << c.what;
}

TEST(LoopRules, TheHeapIsGivenBackOnItsSchedule) {
  const long long start = 7 * kSecond; // the loop's start is not the clock's zero
  struct Case {
    const char* what;
    long long due, now;
    bool trim_now;
    long long next;
    bool settled;
  };
  const Case cases[] = {
      {"before the first settling point", start + 10 * kSecond, start + 9 * kSecond, false,
       start + 10 * kSecond, false},
      {"at 10 s: next at 20 s", start + 10 * kSecond, start + 10 * kSecond, true,
       start + 20 * kSecond, false},
      {"at 20 s: next at 30 s", start + 20 * kSecond, start + 20 * kSecond + 5, true,
       start + 30 * kSecond, false},
      {"at 30 s: settled, nothing planned", start + 30 * kSecond, start + 30 * kSecond, true,
       LLONG_MAX, true},
      {"a burst of resizes over at 12 s: next at 20 s", start + 12 * kSecond, start + 12 * kSecond,
       true, start + 20 * kSecond, false},
      {"a burst over long after start-up", start + 95 * kSecond, start + 95 * kSecond, true,
       LLONG_MAX, true},
      {"nothing planned", LLONG_MAX, start + 99 * kSecond, false, LLONG_MAX, false},
  };
  for (const Case& c : cases) {
    TrimStep t = trim_step(start, c.due, c.now);
    EXPECT_EQ(t.trim_now, c.trim_now) << c.what;
    EXPECT_EQ(t.next, c.next) << c.what;
    EXPECT_EQ(t.settled, c.settled) << c.what;
  }
  EXPECT_EQ(trim_after_reshape(start), start + kAfterReshapeMicros);
}

TEST(LoopRules, TheLoopWakesAtTheFirstOfItsDeadlines) {
  struct Case {
    long long frames, power, trim, wake;
  };
  const Case cases[] = {
      {5, 7, 9, 5},
      {LLONG_MAX, 7, 9, 7},
      {LLONG_MAX, LLONG_MAX, 9, 9},
      {LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loop_wakes_at(c.frames, c.power, c.trim), c.wake);
}

// ---- The loop's turns against the null backend ----

// The host the turns run on, and the clock they read.
Host test_host;
long long now_micros = 0;
long long test_clock() {
  return now_micros;
}

// What the test does at a moment: a report from the display, or a change
// of what the display or the scene would answer.
struct Act {
  enum Kind { report, power, scene_still, scene_moves, busy } kind;
  NullReport what;
  PowerAnswer answer;
};
Act added(int w, int h) {
  return {Act::report, {NullEvent::added, 0, w, h}, {}};
}
Act resized(int output, int w, int h) {
  return {Act::report, {NullEvent::resized, output, w, h}, {}};
}
Act sent(NullEvent e, int output = 0) {
  return {Act::report, {e, output, 0, 0}, {}};
}
Act power(PowerAnswer a) {
  return {Act::power, {}, a};
}
Act act(Act::Kind k) {
  return {k, {}, {}};
}

const double kNever = -1;

struct Step {
  double ms;             // the clock at the turn, in milliseconds
  std::vector<Act> acts; // before the turn
  const char* frames;    // per output: 'w' drawn whole, 'k' kept, '-' none
  int questions;         // power questions asked in this turn
  double wake_ms;        // when the loop would wake (kNever: only for the display)
};

struct Scenario {
  const char* name;
  bool fps, keeps_frames, frame_callbacks;
  std::vector<Step> steps;
};

// The module asks for 30 ms after each frame; -delay is 20 ms. Output 0 is
// added at 0, and its first size, like any reshape, plans the heap's trim
// 2 s later; after that the loop wakes for the trim at 10 s at the latest.
const Scenario kScenarios[] = {
    {"a new output: its scene made and drawn whole at once, then kept frames after each pause",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {10, {}, "-", 0, 30},
      {30, {}, "k", 0, 60},
      {60, {}, "k", 0, 90}}},
    {"reshaped: drawn whole now, before its pause is over",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {10, {resized(0, 640, 480)}, "w", 0, 40},
      {40, {}, "k", 0, 70}}},
    {"hidden: no frame, no wake-up for it; shown again: drawn whole at once",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {sent(NullEvent::hidden)}, "-", 0, 2000},
      {5000, {}, "-", 0, 10000},
      {5010, {sent(NullEvent::shown)}, "w", 1, 5040}}},
    {"covered, then partly seen again: drawn whole at once",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {sent(NullEvent::covered)}, "-", 0, 2000},
      {700, {sent(NullEvent::uncovered)}, "w", 0, 730},
      {730, {}, "k", 0, 760}}},
    {"exposed: drawn whole at once",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {15, {sent(NullEvent::exposed)}, "w", 0, 45},
      {45, {}, "k", 0, 75}}},
    {"parked: never drawn again",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {sent(NullEvent::gone)}, "-", 0, 2000},
      {9000, {}, "-", 0, 10000}}},
    {"larger than GL draws: no frame; back within: drawn whole",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {resized(0, 20000, 600)}, "-", 0, 2030},
      {40, {resized(0, 1000, 600)}, "w", 0, 70}}},
    {"the scene stands still: no frame, looked at again after -delay",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {act(Act::scene_still)}, "-", 0, 50},
      {50, {act(Act::scene_moves)}, "k", 0, 80}}},
    {"the display off: no frames, asked once a second; on again: drawn whole",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {1000, {power(PowerAnswer::off)}, "-", 1, 2000},
      {1500, {power(PowerAnswer::on)}, "-", 0, 2000},
      {2000, {}, "w", 1, 2030},
      {2030, {}, "k", 0, 2060}}},
    {"nothing could be seen: the power state is not asked, even after seconds",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {sent(NullEvent::covered), power(PowerAnswer::off)}, "-", 0, 2000},
      {5000, {}, "-", 0, 10000},
      {9000, {sent(NullEvent::uncovered)}, "-", 1, 10000}}},
    {"a display without DPMS is asked once",
     false,
     true,
     false,
     {{0, {added(800, 600), power(PowerAnswer::no_dpms)}, "w", 1, 30},
      {3000, {}, "k", 0, 3030},
      {6000, {}, "k", 0, 6030}}},
    {"a back buffer lost at each swap: every frame whole",
     false,
     false,
     false,
     {{0, {added(800, 600)}, "w", 1, 30}, {30, {}, "w", 0, 60}}},
    {"-fps: every frame whole, the text is drawn over it",
     true,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30}, {30, {}, "w", 0, 60}}},
    {"frames only when the display asks (Wayland's callbacks), kept all the same",
     false,
     true,
     true,
     {{0, {added(800, 600)}, "w", 1, 30},
      {500, {}, "-", 0, 2000},
      {510, {sent(NullEvent::frame_wanted)}, "k", 0, 540},
      {520, {sent(NullEvent::frame_wanted)}, "-", 0, 540},
      {540, {}, "k", 0, 570},
      {570, {}, "-", 0, 2000}}},
    {"two outputs, each at its own pace; one hidden leaves the other drawn",
     false,
     true,
     false,
     {{0, {added(800, 600), added(640, 480)}, "ww", 1, 30},
      {30, {sent(NullEvent::hidden, 1)}, "k-", 0, 60},
      {60, {}, "k-", 0, 90},
      {70, {sent(NullEvent::shown, 1)}, "-w", 0, 90}}},
    {"the heap's trims wake the loop 2 s after the first size, at 10, 20 and 30 s, then nothing "
     "does",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {sent(NullEvent::hidden)}, "-", 0, 2000},
      {2000, {}, "-", 0, 10000},
      {10000, {}, "-", 0, 20000},
      {20000, {}, "-", 0, 30000},
      {30000, {}, "-", 0, kNever}}},
    {"a burst of resizes: the trim 2 s after its last, not before",
     false,
     true,
     false,
     {{0, {added(800, 600)}, "w", 1, 30},
      {30, {sent(NullEvent::hidden)}, "-", 0, 2000},
      {2000, {}, "-", 0, 10000},
      {12000, {resized(0, 700, 500)}, "-", 0, 14000},
      {13000, {resized(0, 710, 500)}, "-", 0, 15000},
      {15000, {}, "-", 0, 20000}}},
};

void act_out(const Act& a) {
  switch (a.kind) {
  case Act::report:
    null_send(a.what);
    break;
  case Act::power:
    null_display.power = a.answer;
    break;
  case Act::scene_still:
  case Act::scene_moves:
    for (int i = 0; i < test_host.noutputs; ++i)
      null_of(test_host.outputs[i]).moved = a.kind == Act::scene_moves;
    break;
  case Act::busy:
    null_display.busy = true;
    break;
  }
}

// The test's own host and display, made anew for each scenario.
void reset(bool fps, bool keeps_frames, bool frame_callbacks) {
  null_forget(test_host);
  test_host.backend = &null_backend;
  test_host.settings.fps = fps;
  test_host.settings.delay = 20000;
  null_display = NullDisplay();
  null_display.keeps_frames = keeps_frames;
  null_display.frame_callbacks = frame_callbacks;
  null_display.clock = test_clock;
}

TEST(LoopTurns, FramesPowerAndWakeUpsFollowWhatTheDisplayReports) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    reset(s.fps, s.keeps_frames, s.frame_callbacks);
    Loop loop;
    loop.clock = test_clock;
    now_micros = 0;
    loop_start(loop);
    std::vector<int> frames, kept;
    for (const Step& step : s.steps) {
      SCOPED_TRACE(step.ms);
      now_micros = static_cast<long long>(step.ms * 1000);
      for (const Act& a : step.acts)
        act_out(a);
      int questions = null_display.power_questions;
      LoopTurn turn = loop_turn(test_host, loop);
      std::string drawn;
      for (int i = 0; i < test_host.noutputs; ++i) {
        NullOutput& n = null_of(test_host.outputs[i]);
        frames.resize(test_host.noutputs);
        kept.resize(test_host.noutputs);
        bool drew = n.frames > frames[i], was_kept = n.kept_frames > kept[i];
        drawn += drew ? (was_kept ? 'k' : 'w') : '-';
        EXPECT_LE(n.frames - frames[i], 1) << "more than one frame in one turn";
        EXPECT_EQ(n.scenes, 1) << "output " << i;
        frames[i] = n.frames;
        kept[i] = n.kept_frames;
      }
      EXPECT_EQ(drawn, step.frames);
      EXPECT_EQ(null_display.power_questions - questions, step.questions);
      long long wake =
          step.wake_ms == kNever ? LLONG_MAX : static_cast<long long>(step.wake_ms * 1000);
      EXPECT_EQ(turn.wake_at, wake);
      EXPECT_TRUE(turn.wait);
    }
  }
}

TEST(LoopTurns, EventsThatCameWhileDrawingAreReadBeforeAnyWait) {
  reset(false, true, false);
  Loop loop;
  loop.clock = test_clock;
  now_micros = 0;
  loop_start(loop);
  null_send({NullEvent::added, 0, 800, 600});
  null_display.busy = true;
  EXPECT_FALSE(loop_turn(test_host, loop).wait);
  null_display.busy = false;
  EXPECT_TRUE(loop_turn(test_host, loop).wait);
}

// -until-input: input within the grace is let go by, the first after it
// ends the program with status 0 from inside the turn.
TEST(LoopTurnsDeathTest, InputAfterTheGraceEndsTheProgram) {
  reset(false, true, false);
  test_host.settings.until_input = true;
  Loop loop;
  loop.clock = test_clock;
  now_micros = 5 * kSecond;
  loop_start(loop);
  null_send({NullEvent::added, 0, 800, 600});
  now_micros += kSecond / 2;
  null_send({NullEvent::input, 0, 0, 0});
  loop_turn(test_host, loop);
  EXPECT_EQ(null_of(test_host.outputs[0]).frames, 1) << "input within the grace ended the program";
  now_micros += kSecond;
  null_send({NullEvent::input, 0, 0, 0});
  EXPECT_EXIT(loop_turn(test_host, loop), testing::ExitedWithCode(0), "");
}

// What comes while a scene is made or a frame is drawn is read before the
// next output's frame: input after the grace that comes during the first
// output's frame ends the program before the second output's frame.
TEST(LoopTurnsDeathTest, InputWhileOneOutputIsDrawnEndsTheProgramBeforeTheNext) {
  reset(false, true, false);
  test_host.settings.until_input = true;
  Loop loop;
  loop.clock = test_clock;
  now_micros = 5 * kSecond;
  loop_start(loop);
  null_send({NullEvent::added, 0, 800, 600});
  null_send({NullEvent::added, 0, 640, 480});
  now_micros += 2 * kSecond;
  null_display.during_frame.push_back({NullEvent::input, 0, 0, 0});
  null_display.say_frames = true;
  EXPECT_EXIT(loop_turn(test_host, loop), testing::ExitedWithCode(0), "^frame of output 1\n$");
}

// The saver's grace counts from when the display shows every output's first
// frame (its frame callback), not from the start or the first commit.
TEST(LoopTurnsDeathTest, TheSaversGraceCountsFromTheLastOutputShown) {
  reset(false, true, true);
  test_host.settings.overlay = true;
  Loop loop;
  loop.clock = test_clock;
  now_micros = 5 * kSecond;
  loop_start(loop);
  null_send({NullEvent::added, 0, 800, 600});
  null_send({NullEvent::added, 0, 640, 480});
  // Input from the start; the program may end only at the last moment, so
  // that all of them run in the child, which says when it got there.
  const struct {
    long long at;
    std::vector<NullReport> reports;
  } moments[] = {
      {5 * kSecond, {{NullEvent::input, 0, 0, 0}}}, // both first frames, committed
      {5 * kSecond + 100000, {{NullEvent::frame_wanted, 0, 0, 0}, {NullEvent::input, 0, 0, 0}}},
      {6 * kSecond + 200000, {{NullEvent::input, 0, 0, 0}}},        // shown on one output only
      {6 * kSecond + 500000, {{NullEvent::frame_wanted, 1, 0, 0}}}, // shown everywhere
      {7 * kSecond + 400000, {{NullEvent::input, 0, 0, 0}}},
      {7 * kSecond + 499999, {{NullEvent::input, 0, 0, 0}}},
  };
  auto run = [&] {
    for (const auto& m : moments) {
      now_micros = m.at;
      for (const NullReport& r : m.reports)
        null_send(r);
      loop_turn(test_host, loop);
    }
    fprintf(stderr, "the grace held\n");
    now_micros = 7 * kSecond + 500000;
    null_send({NullEvent::input, 0, 0, 0});
    loop_turn(test_host, loop);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "^the grace held\n$");
}

} // namespace
