// -until-input: which input ends the program, as a table of moments.
#include <gtest/gtest.h>

#include "until_input.h"

TEST(UntilInput, InputEndsTheProgramOnceTheGraceIsOver) {
  const long long since = 7000000; // the watch began 7 s after the clock's origin
  const struct {
    const char* what;
    long long input_at;
    bool ends;
  } cases[] = {
      {"no input yet", 0, false},
      {"input as the watch begins", since, false},
      {"input inside the grace", since + kInputGraceMicros / 2, false},
      {"the grace's last microsecond", since + kInputGraceMicros - 1, false},
      {"the grace just over", since + kInputGraceMicros, true},
      {"an hour later", since + 3600000000LL, true},
      {"noted before the watch began", since - 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(input_ends(since, c.input_at), c.ends) << c.what;
  // A clock that starts at 0: input at its first microseconds is inside the grace.
  EXPECT_FALSE(input_ends(0, 1));
  EXPECT_TRUE(input_ends(0, kInputGraceMicros));
}
