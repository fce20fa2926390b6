// The frame-assembly cache without GL: the merging of damaged cells into
// rectangles, and the cells the damage tracker marks for lines, disks and
// rectangles under a plain orthographic matrix (scene units = window pixels).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orbitane_layer.h"

namespace {

// Cells given as rows of '#' (damaged) and '.', the top row first, as one
// would draw them.
std::vector<unsigned char> cells_from(const std::vector<std::string>& picture) {
  const size_t rows = picture.size(), cols = picture[0].size();
  std::vector<unsigned char> cells(rows * cols);
  for (size_t r = 0; r < rows; r++)
    for (size_t c = 0; c < cols; c++)
      cells[r * cols + c] = picture[rows - 1 - r][c] == '#';
  return cells;
}

std::set<std::vector<int>> as_set(const std::vector<pixel_rect>& rects) {
  std::set<std::vector<int>> s;
  for (const pixel_rect& r : rects)
    s.insert({r.x0, r.y0, r.x1, r.y1});
  return s;
}

TEST(MergeCells, RunsBecomeRectanglesClippedToTheWindow) {
  struct row {
    const char* what;
    std::vector<std::string> cells;
    int width, height; // window pixels, cells of 10
    std::set<std::vector<int>> want;
  };
  const row table[] = {
      {"empty", {"....", "...."}, 40, 20, {}},
      {"one cell", {"....", ".#.."}, 40, 20, {{10, 0, 20, 10}}},
      {"equal runs in neighbouring rows merge",
       {".##.", ".##.", "...."},
       40,
       30,
       {{10, 10, 30, 30}}},
      {"unequal runs do not", {"###.", ".##."}, 40, 20, {{10, 0, 30, 10}, {0, 10, 30, 20}}},
      {"a run that only contains the one below does not",
       {".###", ".##."},
       40,
       20,
       {{10, 0, 30, 10}, {10, 10, 40, 20}}},
      {"two runs in a row", {"#.##"}, 40, 10, {{0, 0, 10, 10}, {20, 0, 40, 10}}},
      {"clipped at the right and top edges", {"####", "####"}, 37, 13, {{0, 0, 37, 13}}},
      {"the last column alone, clipped", {"...#"}, 31, 10, {{30, 0, 31, 10}}},
  };
  for (const row& t : table) {
    SCOPED_TRACE(t.what);
    const int rows = int(t.cells.size()), cols = int(t.cells[0].size());
    std::vector<pixel_rect> out = {{1, 2, 3, 4}}; // cleared first
    merge_cells(cells_from(t.cells), cols, rows, 10, t.width, t.height, out);
    EXPECT_EQ(as_set(out), t.want);
    EXPECT_EQ(out.size(), t.want.size()) << "overlapping or repeated rectangles";
  }
}

// A 160 x 96 window (10 x 6 cells of 16) under glOrtho(0, 160, 0, 96, -1, 1).
class Tracker : public ::testing::Test {
protected:
  void SetUp() override { start(); }
  void start() {
    const GLint viewport[4] = {0, 0, 160, 96};
    GLdouble projection[16] = {0}, modelview[16] = {0};
    projection[0] = 2.0 / 160;
    projection[5] = 2.0 / 96;
    projection[10] = -1;
    projection[12] = projection[13] = -1;
    projection[15] = 1;
    for (int k = 0; k < 4; k++)
      modelview[k * 5] = 1;
    damage.start(viewport, projection, modelview);
  }
  std::set<std::pair<int, int>> marked() { // (col, row)
    std::set<std::pair<int, int>> s;
    const std::vector<unsigned char>& cells = damage.both();
    for (int r = 0; r < damage.rows; r++)
      for (int c = 0; c < damage.cols; c++)
        if (cells[size_t(r) * size_t(damage.cols) + size_t(c)]) s.insert({c, r});
    return s;
  }
  frame_damage damage;
};

TEST_F(Tracker, MarksTheCellsAShapeCanLight) {
  struct row {
    const char* what;
    std::vector<vertex_rec> strip; // a line strip, or
    vertex_rec disk;               // a disk of radius 3 when the strip is empty
    std::set<std::pair<int, int>> want;
  };
  const row table[] = {
      {"a horizontal line inside one row of cells",
       {{40, 40}, {80, 40}},
       {},
       {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {"a line 0.5 px from a cell edge reaches over it",
       {{20, 47.5f}, {27, 47.5f}},
       {},
       {{1, 2}, {1, 3}}},
      {"a line 1 px from a cell edge does not", {{20, 47}, {27, 47}}, {}, {{1, 2}}},
      {"a slanted line damages a band of cells along it, not its box",
       {{0, 0}, {160, 96}},
       {},
       {{0, 0},
        {1, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {3, 2},
        {4, 2},
        {5, 2},
        {4, 3},
        {5, 3},
        {6, 3},
        {6, 4},
        {7, 4},
        {8, 4},
        {8, 5},
        {9, 5}}},
      {"a vertical line on a column edge", {{32, 20}, {32, 25}}, {}, {{1, 1}, {2, 1}}},
      {"a disk in the middle of a cell", {}, {104, 72}, {{6, 4}}},
      {"a disk near a corner", {}, {111, 76}, {{6, 4}, {7, 4}, {6, 5}, {7, 5}}},
      {"off the window", {{-100, -100}, {-50, -60}}, {}, {}},
      {"clipped at the window's edge", {{150, 10}, {300, 10}}, {}, {{9, 0}}},
  };
  for (const row& t : table) {
    SCOPED_TRACE(t.what);
    start();
    if (t.strip.empty())
      damage.cover_disk(t.disk, 3);
    else
      damage.cover_strip(t.strip.data(), int(t.strip.size()));
    EXPECT_EQ(marked(), t.want);
  }
}

TEST_F(Tracker, RectanglesInWindowPixels) {
  damage.cover_rect({16, 0, 33, 16}); // one pixel into the third column
  EXPECT_EQ(marked(), (std::set<std::pair<int, int>>{{1, 0}, {2, 0}}));
  start();
  damage.cover_rect({40, 40, 40, 80}); // empty
  EXPECT_TRUE(marked().empty());
}

// The last frame's cells stay damaged for one more frame, then go; a new size
// forgets them, as the buffer no longer holds that frame.
TEST_F(Tracker, LastFramesCellsCountOnceMore) {
  const vertex_rec a[] = {{8, 8}, {9, 8}}, b[] = {{150, 90}, {151, 90}};
  EXPECT_FALSE(damage.last_known);
  damage.cover_strip(a, 2);
  damage.finish();
  EXPECT_TRUE(damage.last_known);
  start();
  damage.cover_strip(b, 2);
  EXPECT_EQ(marked(), (std::set<std::pair<int, int>>{{0, 0}, {9, 5}}));
  damage.finish();
  start();
  EXPECT_EQ(marked(), (std::set<std::pair<int, int>>{{9, 5}}));
  const GLint other[4] = {0, 0, 320, 96};
  GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  damage.start(other, identity, identity);
  EXPECT_FALSE(damage.last_known);
  EXPECT_TRUE(marked().empty());
}

} // namespace
