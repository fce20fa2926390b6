// The engine's own seed of a process: two savers started together, in the
// same second or the same nanosecond, must not draw the same scene.
#include <gtest/gtest.h>

#include <set>

#include "orbitane_math.h"

TEST(ProcessSeed, ProcessesStartedTogetherGetSeedsOfTheirOwn) {
  const unsigned long long second = 1797000000ull * 1000000000ull;
  struct Case {
    const char* what;
    unsigned long long a_ns, b_ns;
    unsigned long a_pid, b_pid;
  } cases[] = {
      {"same nanosecond, pids in turn", second, second, 4000, 4001},
      {"same pid, a nanosecond apart", second, second + 1, 4000, 4000},
      {"same second, pids in turn", second + 123456789, second + 987654321, 4000, 4001},
      {"pid and clock swapped", 4000, 4001, 4001, 4000}, // the mix is no plain sum
  };
  for (const Case& c : cases)
    EXPECT_NE(process_seed(c.a_ns, c.a_pid), process_seed(c.b_ns, c.b_pid)) << c.what;
}

TEST(ProcessSeed, SameStartSameSeedAndPidsSpread) {
  EXPECT_EQ(process_seed(42, 7), process_seed(42, 7));
  // A locker's savers: consecutive pids in one nanosecond give as many seeds.
  std::set<uint32_t> seeds;
  for (unsigned long pid = 1000; pid < 1256; ++pid)
    seeds.insert(process_seed(1797000000ull * 1000000000ull, pid));
  EXPECT_EQ(seeds.size(), 256u);
}
