// An output's buffer size at every scale.
#include <gtest/gtest.h>

#include "buffer_size.h"

namespace {

// One table checks how buffer_size() turns an output's logical size and scale into pixels. A
// fractional scale counts in 120ths and applies only with a viewporter: 800 x 180 / 120 gives
// 1200, with buffer scale 1 and a viewport. Otherwise the integer scale multiplies the size.
// Results round down, as 801 x 150 / 120 = 1001.25 gives 1001, and a missing size still yields one
// pixel.
TEST(BufferSize, IntegerAndFractionalScales) {
  struct Case {
    const char* what;
    int width, height, scale, fractional;
    bool viewporter;
    int want_width, want_height, want_scale;
    bool want_viewport;
  };
  const Case cases[] = {
      {"scale 1", 800, 600, 1, 0, true, 800, 600, 1, false},
      {"scale 2: twice the size, buffer scale 2", 800, 600, 2, 0, true, 1600, 1200, 2, false},
      {"1.5 told in 120ths, with a viewporter", 800, 600, 2, 180, true, 1200, 900, 1, true},
      {"fractional rounds down", 801, 601, 1, 150, true, 1001, 751, 1, true},
      {"fractional without a viewporter: the integer scale", 800, 600, 2, 180, false, 1600, 1200, 2,
       false},
      {"no size yet: one pixel, never zero", 0, 0, 1, 0, true, 1, 1, 1, false},
      {"a scale of 0 from a confused compositor counts as 1", 640, 480, 0, 0, true, 640, 480, 1,
       false},
  };
  for (const Case& c : cases) {
    BufferSize b = buffer_size(c.width, c.height, c.scale, c.fractional, c.viewporter);
    EXPECT_EQ(b.width, c.want_width) << c.what;
    EXPECT_EQ(b.height, c.want_height) << c.what;
    EXPECT_EQ(b.buffer_scale, c.want_scale) << c.what;
    EXPECT_EQ(b.viewport, c.want_viewport) << c.what;
  }
}

} // namespace
