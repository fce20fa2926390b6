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

TEST(WorkerPacing, SleepAfterAStep) {
  struct pace {
    int used_usec;
    int sleep_usec;
  };
  const pace table[] = {
      {0, 50000},         // an instant step: wait out the 50000
      {1, 49999},         //
      {2000, 48000},      // short steps keep 20 steps a second
      {9999, 40001},      //
      {10000, 40000},     // both rules agree
      {10001, 40004},     // from here four times the time used
      {10243, 40971},     // 10243 * 0.8 / 0.2 is just under 40972 in double: truncated
      {12345, 49380},     //
      {20000, 80000},     //
      {45000, 180000},    //
      {1000000, 4000000}, // a step of a whole second
  };
  for (const pace& p : table)
    EXPECT_EQ(wh_sleep_usec(p.used_usec), p.sleep_usec) << "used " << p.used_usec;
}

// The two guarantees of the pacing, for any step the worker can measure: the
// next step starts at least 50000 microseconds after this one started, and
// the worker is busy at most a fifth of the time. Both make the pause far
// longer than 5000 microseconds, so a measured step is always followed by a sleep.
TEST(WorkerPacing, NeverSoonerThan50msNorBusierThanAFifth) {
  for (int used = 0; used <= 1000000; used += 7) {
    int sleep = wh_sleep_usec(used);
    ASSERT_GT(sleep, 5000) << used;
    ASSERT_GE(used + sleep, 50000) << used;
    ASSERT_GE(sleep, 4 * used - 1) << used; // truncation may lose the last microsecond
    ASSERT_LE(sleep, std::max(4 * used, 50000 - used)) << used;
  }
}

} // namespace
