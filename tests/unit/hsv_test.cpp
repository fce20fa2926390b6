// The HSV colour conversion shared by the palette, the snakes and the roses:
// one row per sector, the grey and wrap-around cases, truncation and the
// untouched alpha byte.
#include <gtest/gtest.h>

#include "orbitane_gl.h"

namespace {

struct HsvCase {
  double h, s, v;
  int r, g, b;
};

// Hues on binary fractions of a turn, so that the sector position and its
// fraction are exact and every expected byte follows from the formulas by hand.
const HsvCase kHsvCases[] = {
    {1.0, 0.7, 0.6, 153, 45, 45},   // h 1 counts as 0; 45.9 truncates to 45
    {0.0, 0.7, 0.6, 153, 45, 45},   // the same colour from h 0
    {0.5, 1.0, 1.0, 0, 255, 255},   // sector 3, fraction 0
    {0.0, 1.0, 0.5, 127, 0, 0},     // 127.5 truncates to 127, never 128
    {0.0, 1.0, 1.0, 255, 0, 0},     // v 1 is 255
    {0.125, 1.0, 1.0, 255, 191, 0}, // sector 0, fraction 0.75: t = 191.25
    {0.25, 1.0, 1.0, 127, 255, 0},  // sector 1, fraction 0.5
    {0.25, 0.5, 0.5, 95, 127, 63},  // sector 1 at half saturation and value
    {0.375, 1.0, 1.0, 0, 255, 63},  // sector 2, fraction 0.25: t = 63.75
    {0.75, 1.0, 1.0, 127, 0, 255},  // sector 4, fraction 0.5
    {0.875, 1.0, 1.0, 255, 0, 191}, // sector 5, fraction 0.25: q = 191.25
    {0.3, 0.0, 0.5, 127, 127, 127}, // no saturation: grey, hue ignored
    {0.9, 0.0, 1.0, 255, 255, 255}, {0.6, 0.0, 0.0, 0, 0, 0},
    {1.5, 1.0, 0.6, 153, 153, 153}, // past the hue circle (sector 9): grey
};

TEST(HsvToRgb, TableOfCases) {
  for (const HsvCase& c : kHsvCases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " s " << c.s << " v " << c.v);
    for (unsigned char alpha : {0, 77, 255}) {
      rgba_rec color = {1, 2, 3, alpha};
      hsv_to_rgb(c.h, c.s, c.v, color);
      EXPECT_EQ(color.r, c.r);
      EXPECT_EQ(color.g, c.g);
      EXPECT_EQ(color.b, c.b);
      EXPECT_EQ(color.a, alpha) << "alpha must not be written";
    }
  }
}

// Hue 1 and hue 0 are the same colour over a spread of saturations and values.
TEST(HsvToRgb, HueOneIsHueZero) {
  for (double s : {0.0, 0.1, 0.5, 0.7, 0.99, 1.0}) {
    for (double v : {0.0, 0.2, 0.5, 0.6, 0.999, 1.0}) {
      rgba_rec one = {0, 0, 0, 9}, zero = {0, 0, 0, 9};
      hsv_to_rgb(1.0, s, v, one);
      hsv_to_rgb(0.0, s, v, zero);
      EXPECT_EQ(one.r, zero.r) << "s " << s << " v " << v;
      EXPECT_EQ(one.g, zero.g) << "s " << s << " v " << v;
      EXPECT_EQ(one.b, zero.b) << "s " << s << " v " << v;
    }
  }
}

// The conversion works on any record with byte members r, g, b.
TEST(HsvToRgb, AnyRecordWithRgbBytes) {
  struct Rgb {
    unsigned char r, g, b;
  } color = {0, 0, 0};
  hsv_to_rgb(0.5, 1.0, 1.0, color);
  EXPECT_EQ(color.r, 0);
  EXPECT_EQ(color.g, 255);
  EXPECT_EQ(color.b, 255);
}

} // namespace
