// The input that ends the saver and -until-input: which input ends the
// program, and when the saver's grace begins, as tables of moments.
#include <gtest/gtest.h>

#include <vector>

#include "until_input.h"

TEST(UntilInput, InputEndsTheProgramOnceTheGraceIsOver) {
  const long long since = 7000000; // the grace began 7 s after the clock's origin
  const struct {
    const char* what;
    long long grace_from;
    long long input_at;
    bool ends;
  } cases[] = {
      {"no input yet", since, 0, false},
      {"input as the grace begins", since, since, false},
      {"input inside the grace", since, since + kInputGraceMicros / 2, false},
      {"the grace's last microsecond", since, since + kInputGraceMicros - 1, false},
      {"the grace just over", since, since + kInputGraceMicros, true},
      {"an hour later", since, since + 3600000000LL, true},
      {"noted before the grace began", since, since - 1, false},
      {"the grace not begun: nothing shown yet", 0, since + 3600000000LL, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(input_ends(c.grace_from, c.input_at), c.ends) << c.what;
}

TEST(UntilInput, TheSaversGraceBeginsOnceEveryOutputShowsAFrame) {
  const long long s = 5000000;
  // One output: its first frame shown at this moment (0: not yet), parked or not.
  struct Shown {
    long long at;
    bool parked;
  };
  const struct {
    const char* what;
    std::vector<Shown> outputs;
    long long begins;
  } cases[] = {
      {"no output yet", {}, 0},
      {"one output, not shown yet", {{0, false}}, 0},
      {"one output shown", {{s, false}}, s},
      {"three outputs, the last not shown yet", {{s, false}, {s + 400000, false}, {0, false}}, 0},
      {"three outputs shown out of order: the latest counts",
       {{s + 504000, false}, {s, false}, {s + 40000, false}},
       s + 504000},
      {"a parked output never shown does not hold the grace back", {{s, false}, {0, true}}, s},
      {"a parked output's earlier frame does not count", {{s, false}, {s + 900000, true}}, s},
      {"only parked outputs", {{s, true}}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Output> outputs(c.outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
      outputs[i].shown_at = c.outputs[i].at;
      outputs[i].parked = c.outputs[i].parked;
    }
    EXPECT_EQ(saver_shown_since(outputs.data(), static_cast<int>(outputs.size())), c.begins)
        << c.what;
  }
}
