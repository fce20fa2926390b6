// Whether a place is wholly hidden by the rectangles of the windows above it.
#include "cover_rule.h"

#include <gtest/gtest.h>

namespace {

// A table of places and window rectangles checks covered(), which must say whether the rectangles
// together hide every pixel of the place. Being hidden by several windows jointly counts, so the
// rows try halves, quarters and overlaps as well as a single window. An empty place is not
// covered, and an empty cover hides nothing.
struct Case {
  const char* what;
  CoverRect place;
  // Windows above the place; they may overlap, reach beyond it or miss it altogether.
  std::vector<CoverRect> covers;
  bool covered;
};

// Rectangles are given as left, top, width and height, with the right and bottom edges exclusive:
// halves at 0 and 300 meet, while a second half at 301 leaves column 300 bare. The hole between
// the four overlapping windows spans 250 to 350 across and 200 to 280 down, which the filler from
// 240 to 360 and 190 to 290 closes. In the last row 2147483000 + 647 is exactly the largest 32-bit
// int.
const Case kCases[] = {
    {"nothing above", {0, 0, 600, 480}, {}, false},
    {"one window exactly over it", {0, 0, 600, 480}, {{0, 0, 600, 480}}, true},
    {"a full-screen window over a window", {100, 50, 600, 480}, {{0, 0, 1920, 1080}}, true},
    {"one pixel short on the right", {0, 0, 600, 480}, {{0, 0, 599, 480}}, false},
    {"one pixel short at the bottom", {0, 0, 600, 480}, {{0, 0, 600, 479}}, false},
    {"shifted by one pixel", {0, 0, 600, 480}, {{1, 0, 600, 480}}, false},
    {"two halves side by side", {0, 0, 600, 480}, {{0, 0, 300, 480}, {300, 0, 300, 480}}, true},
    {"two halves with a one-pixel gap",
     {0, 0, 600, 480},
     {{0, 0, 300, 480}, {301, 0, 299, 480}},
     false},
    {"four quarters",
     {0, 0, 600, 480},
     {{0, 0, 300, 240}, {300, 0, 300, 240}, {0, 240, 300, 240}, {300, 240, 300, 240}},
     true},
    {"four overlapping windows with a hole in the middle",
     {0, 0, 600, 480},
     {{0, 0, 600, 200}, {0, 280, 600, 200}, {0, 0, 250, 480}, {350, 0, 250, 480}},
     false},
    {"the same with the hole filled",
     {0, 0, 600, 480},
     {{0, 0, 600, 200},
      {0, 280, 600, 200},
      {0, 0, 250, 480},
      {350, 0, 250, 480},
      {240, 190, 120, 100}},
     true},
    {"covers away from the place", {1920, 0, 1280, 1024}, {{0, 0, 1920, 1080}}, false},
    {"a second monitor covered by its own window",
     {1920, 0, 1280, 1024},
     {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
     true},
    {"a place at negative coordinates", {-100, -100, 200, 200}, {{-100, -100, 200, 200}}, true},
    {"an empty cover hides nothing", {0, 0, 10, 10}, {{0, 0, 0, 0}, {0, 0, 10, 0}}, false},
    {"an empty place is never covered", {0, 0, 0, 0}, {{0, 0, 10, 10}}, false},
    {"edges near the int limit", {2147483000, 0, 600, 10}, {{2147483000, 0, 647, 10}}, true},
};

TEST(CoverRule, Table) {
  for (const Case& c : kCases)
    EXPECT_EQ(covered(c.place, c.covers), c.covered) << c.what;
}

} // namespace
