// The worker's two pure rules: its step counter, whose remainder mod
// cycle_steps picks the cycle's step, and its pacing after each step.
#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

#include "orbitane.h"

namespace {

TEST(WorkerCounter, CountsUpFromZero) {
  int iter = 0;
  for (int k = 1; k <= 95; k++) {
    iter = wh_next_iter(iter);
    ASSERT_EQ(iter, k);
  }
}

// Past the largest int the cycle must go on: 1 .. cycle_steps - 1, 0, 1 ..
// without a skip, a repeat or a negative count.
TEST(WorkerCounter, CycleRunsOnThroughTheLargestInt) {
  for (int start : {INT_MAX - 100, INT_MAX - 30, INT_MAX - 29, INT_MAX - 7}) {
    SCOPED_TRACE("start " + std::to_string(start));
    int iter = start;
    bool passed_top = false;
    for (int k = 0; k < 400; k++) {
      int next = wh_next_iter(iter);
      ASSERT_GE(next, 0);
      ASSERT_EQ(next % cycle_steps, (iter % cycle_steps + 1) % cycle_steps) << "after " << iter;
      if (next < iter) passed_top = true;
      iter = next;
    }
    EXPECT_TRUE(passed_top) << "the run never reached the top of the range";
  }
}

// A step that waited for nothing: elapsed equals the work.
TEST(WorkerPacing, PauseAfterAStepOfWorkAlone) {
  struct pace {
    int work_usec;
    int sleep_usec;
  };
  const pace table[] = {
      {0, 50000},         // an instant step: wait out the 50000
      {1, 49999},         //
      {2000, 48000},      // short steps keep 20 steps a second
      {9999, 40001},      //
      {10000, 40000},     // both rules agree
      {10001, 40004},     // from here four times the work
      {10243, 40971},     // 10243 * 0.8 / 0.2 is just under 40972 in double: truncated
      {12345, 49380},     //
      {20000, 80000},     //
      {45000, 180000},    //
      {1000000, 4000000}, // a step of a whole second's work
  };
  for (const pace& p : table)
    EXPECT_EQ(wh_sleep_usec(p.work_usec, p.work_usec), p.sleep_usec) << "work " << p.work_usec;
}

// Time spent waiting (for the mutex while a frame is taken, for the
// processor) is not work: it shortens the pause instead of lengthening it.
// Counting a second's wait as work paused the animation for four seconds
// after every stall of the display.
TEST(WorkerPacing, AWaitIsNotWork) {
  struct pace {
    int work_usec, elapsed_usec;
    int sleep_usec;
  };
  const pace table[] = {
      {2000, 30000, 20000},        // the 50000 from the step's start
      {2000, 44999, 5001},         //
      {2000, 45000, 0},            // a pause of 5000 or less is not taken
      {2000, 50000, 0},            // already late: at once
      {2000, 1000000, 0},          // a second's wait for the mutex: at once
      {2000, 60000000, 0},         // a minute's stall
      {20000, 30000, 70000},       // five times the work from the step's start
      {20000, 100000, 0},          //
      {1000000, 1500000, 3500000}, // a second's work still pauses for the rest of five
  };
  for (const pace& p : table)
    EXPECT_EQ(wh_sleep_usec(p.work_usec, p.elapsed_usec), p.sleep_usec)
        << "work " << p.work_usec << " elapsed " << p.elapsed_usec;
}

// The two guarantees of the pacing, for any step the worker can measure: the
// next step starts at least 50000 microseconds after this one started, and
// the worker works at most a fifth of the time; and it never pauses longer
// than those two need. A step that waited for nothing is always followed by
// a pause, as both rules ask for far more than 5000 microseconds.
TEST(WorkerPacing, NeverSoonerThan50msNorBusierThanAFifth) {
  for (int work = 0; work <= 1000000; work += 7)
    for (int wait : {0, 1, 999, 30011, 250007, 3000017}) {
      const int elapsed = work + wait;
      const int sleep = wh_sleep_usec(work, elapsed);
      ASSERT_TRUE(sleep == 0 || sleep > 5000) << work << " " << wait;
      if (wait == 0) {
        ASSERT_GT(sleep, 5000) << work;
      }
      if (sleep == 0) {
        ASSERT_GE(elapsed + 5000, 50000) << work << " " << wait;
        ASSERT_GE(elapsed + 5000, 5 * work - 1) << work << " " << wait;
        continue;
      }
      ASSERT_GE(elapsed + sleep, 50000) << work << " " << wait;
      ASSERT_GE(elapsed + sleep, 5 * work - 1) << work << " " << wait; // truncation: 1 us
      ASSERT_LE(elapsed + sleep, std::max(5 * work, 50000)) << work << " " << wait;
    }
}

} // namespace
