// Snakes without GL: colour tables, growth of the trail, whole steps on every
// 30th move, placement and rescaling on reshape, and the escape test.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "orbitane.h"
#include "reference.h"

namespace {

// A tiny grid over the scene's region: the snakes read only the region.
brot_grid scene_region() {
  return region_grid(2, 2);
}

const rgba_rec kColor = {200, 100, 50, 255};

// Scene position as the scene maps it: difference, times the size, divided by
// the extent, one single-precision rounding per operation.
vertex_rec scene_pos(const brot_grid& g, cnum v, int w, int h) {
  volatile float dx = v.real() - g.x0;
  volatile float sx = dx * float(w);
  volatile float ex = g.x1 - g.x0;
  volatile float dy = v.imag() - g.y0;
  volatile float sy = dy * float(h);
  volatile float ey = g.y1 - g.y0;
  return vertex_rec{sx / ex, sy / ey};
}

bool same(vertex_rec a, vertex_rec b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string show(vertex_rec v) {
  return testing::PrintToString(v.x) + ", " + testing::PrintToString(v.y);
}

#define EXPECT_SAME_VERTEX(a, b) EXPECT_TRUE(same((a), (b))) << show(a) << " vs " << show(b)

// Parameters inside the set (bounded orbits) spread over the region.
const cnum kInside[] = {
    {-0.5f, 0.0f}, {-0.3f, 0.4f}, {0.1f, -0.2f}, {-1.0f, 0.1f}, {-0.12f, 0.75f}};

TEST(SnakeConstruct, StartsWithOneVertexAtTheOrigin) {
  brot_grid g = scene_region();
  const cnum c(-0.3f, 0.4f);
  BrotSnake s(g, c, kColor);
  ASSERT_EQ(s.line.size(), 1u);
  EXPECT_EQ(s.line[0].x, 0.0f);
  EXPECT_EQ(s.line[0].y, 0.0f);
  EXPECT_EQ(s.w, 0);
  EXPECT_EQ(s.h, 0);
  EXPECT_EQ(s.iter, 0);
  EXPECT_EQ(s.pt.z, c);
  EXPECT_EQ(s.pt.z0, c);
  EXPECT_EQ(s.pt.c, c);
  EXPECT_EQ(s.pt.generation, 0);
  EXPECT_EQ(&s.brot, &g);
}

// Trail alpha falls by e^(-1/30) per vertex; the disk's alpha runs once
// through a sine per whole step. Both ignore the alpha passed in.
TEST(SnakeConstruct, ColourTables) {
  const std::pair<int, int> trail[] = {{0, 255}, {1, 246}, {30, 93}, {59, 35}};
  const std::pair<int, int> pulse[] = {{0, 153}, {14, 229}, {15, 229}, {16, 229}, {30, 153},
                                       {44, 76}, {45, 76},  {46, 76},  {59, 145}};
  brot_grid g = scene_region();
  for (unsigned char alpha : {0, 1, 128, 255}) {
    SCOPED_TRACE(testing::Message() << "alpha passed in " << int(alpha));
    BrotSnake s(g, cnum(-0.5f, 0.0f), rgba_rec{200, 100, 50, alpha});
    ASSERT_EQ(s.colors.size(), 60u);
    ASSERT_EQ(s.pulsate.size(), 60u);
    for (auto [i, a] : trail)
      EXPECT_EQ(s.colors[i].a, a) << "colors[" << i << "]";
    for (auto [i, a] : pulse)
      EXPECT_EQ(s.pulsate[i].a, a) << "pulsate[" << i << "]";
    for (int i = 0; i < 60; i++) {
      for (const rgba_rec& c : {s.colors[i], s.pulsate[i]}) {
        EXPECT_EQ(c.r, 200);
        EXPECT_EQ(c.g, 100);
        EXPECT_EQ(c.b, 50);
      }
      if (i > 0) {
        EXPECT_LE(s.colors[i].a, s.colors[i - 1].a) << "the trail fades";
      }
    }
  }
}

TEST(SnakeMove, TrailGrowsByTwoUpToSixty) {
  const std::pair<int, size_t> sizes[] = {{1, 3}, {2, 5}, {29, 59}, {30, 60}, {31, 60}, {90, 60}};
  brot_grid g = scene_region();
  BrotSnake s(g, cnum(-0.5f, 0.0f), kColor);
  s.reshape(800, 600);
  int moves = 0;
  for (auto [after, size] : sizes) {
    while (moves < after) {
      ASSERT_TRUE(s.move());
      moves++;
    }
    EXPECT_EQ(s.line.size(), size) << "after " << after << " moves";
    EXPECT_EQ(s.iter, 2 * after);
  }
}

// The first reshape puts the head on the parameter; the first move then keeps
// it behind its two new sub-step positions (1/60 and 2/60 of the way).
TEST(SnakeMove, TrailStartsAtTheParameter) {
  brot_grid g = scene_region();
  for (cnum c : kInside) {
    SCOPED_TRACE(testing::PrintToString(c));
    BrotSnake s(g, c, kColor);
    s.reshape(800, 600);
    ASSERT_EQ(s.line.size(), 1u);
    const vertex_rec start = scene_pos(g, c, 800, 600);
    EXPECT_SAME_VERTEX(s.line[0], start);

    brotpt ref(c);
    ref.subiterate(num(1 / 60.0));
    const vertex_rec first = scene_pos(g, ref.val, 800, 600);
    ref.subiterate(num(2 / 60.0));
    const vertex_rec second = scene_pos(g, ref.val, 800, 600);

    ASSERT_TRUE(s.move());
    ASSERT_EQ(s.line.size(), 3u);
    EXPECT_SAME_VERTEX(s.line[0], second);
    EXPECT_SAME_VERTEX(s.line[1], first);
    EXPECT_SAME_VERTEX(s.line[2], start);
  }
}

// Every 30th move ends with a whole step: the head is then exactly the scene
// position of the next iterate, whether or not the step was computed ahead.
TEST(SnakeMove, EveryThirtiethMoveEndsOnTheNextIterate) {
  brot_grid g = scene_region();
  for (cnum c : kInside) {
    SCOPED_TRACE(testing::PrintToString(c));
    BrotSnake plain(g, c, kColor), ahead(g, c, kColor);
    plain.reshape(800, 600);
    ahead.reshape(800, 600);
    cnum z = c;
    for (int whole = 1; whole <= 3; whole++) {
      for (int k = 1; k <= 30; k++) {
        if (k > 1 && k % 3 == 0) ahead.pt.preiterate(); // as the scene's walk does
        ASSERT_TRUE(plain.move());
        ASSERT_TRUE(ahead.move());
        if (k < 30) {
          ASSERT_EQ(plain.pt.generation, whole - 1) << "move " << k;
        }
      }
      z = ref_step(z, c);
      EXPECT_EQ(plain.pt.generation, whole);
      EXPECT_EQ(plain.pt.z, z);
      EXPECT_SAME_VERTEX(plain.line[0], scene_pos(g, z, 800, 600));
      ASSERT_EQ(plain.line.size(), ahead.line.size());
      for (size_t i = 0; i < plain.line.size(); i++)
        EXPECT_SAME_VERTEX(plain.line[i], ahead.line[i]);
    }
  }
}

// A reshape rescales every stored vertex by new size / old size; the moves
// after it compute with the new size.
TEST(SnakeReshape, RescalesTheTrail) {
  brot_grid g = scene_region();
  const cnum c(-0.3f, 0.4f);
  BrotSnake s(g, c, kColor);
  s.reshape(800, 600);
  for (int k = 0; k < 40; k++)
    ASSERT_TRUE(s.move());

  const std::vector<vertex_rec> before = s.line;
  s.reshape(800, 600); // same size: unchanged
  ASSERT_EQ(s.line.size(), before.size());
  for (size_t i = 0; i < before.size(); i++)
    EXPECT_SAME_VERTEX(s.line[i], before[i]);

  s.reshape(400, 300);
  EXPECT_EQ(s.w, 400);
  EXPECT_EQ(s.h, 300);
  ASSERT_EQ(s.line.size(), before.size());
  for (size_t i = 0; i < before.size(); i++)
    EXPECT_SAME_VERTEX(s.line[i], (vertex_rec{before[i].x / 2, before[i].y / 2}));

  // Move 60 ends the second whole step, now mapped onto 400 x 300.
  for (int k = 41; k <= 60; k++)
    ASSERT_TRUE(s.move());
  EXPECT_SAME_VERTEX(s.line[0], scene_pos(g, ref_step(ref_step(c, c), c), 400, 300));

  // Unequal factors per axis.
  const std::vector<vertex_rec> small = s.line;
  s.reshape(1000, 150);
  for (size_t i = 0; i < small.size(); i++)
    EXPECT_SAME_VERTEX(s.line[i], (vertex_rec{float(small[i].x * 2.5), float(small[i].y * 0.5)}));
}

// Moved before its first reshape, a snake computes its positions with a size of
// 0; the first reshape then places only the head, and the stale vertices slide
// out of the trail within 30 moves.
TEST(SnakeReshape, MovedBeforeReshaped) {
  brot_grid g = scene_region();
  const cnum c(-0.5f, 0.0f);
  BrotSnake s(g, c, kColor);
  for (int k = 0; k < 3; k++)
    ASSERT_TRUE(s.move());
  ASSERT_EQ(s.line.size(), 7u);
  for (const vertex_rec& v : s.line)
    EXPECT_SAME_VERTEX(v, (vertex_rec{0, 0}));

  s.reshape(800, 600);
  EXPECT_SAME_VERTEX(s.line[0], scene_pos(g, c, 800, 600));
  for (size_t i = 1; i < s.line.size(); i++)
    EXPECT_SAME_VERTEX(s.line[i], (vertex_rec{0, 0}));

  auto zeros = [&] {
    int n = 0;
    for (const vertex_rec& v : s.line)
      n += v.x == 0 && v.y == 0;
    return n;
  };
  for (int k = 0; k < 29; k++)
    ASSERT_TRUE(s.move());
  EXPECT_EQ(zeros(), 1) << "the last stale vertex is still at the tail";
  EXPECT_SAME_VERTEX(s.line[59], (vertex_rec{0, 0}));
  ASSERT_TRUE(s.move());
  EXPECT_EQ(zeros(), 0);
}

// Parameter 1 has the whole iterates 1, 2, 5: the 60th move takes the second
// whole step and reports the escape, since |5| is not below 5.
TEST(SnakeEscape, ParameterOneEscapesOnItsSixtiethMove) {
  brot_grid g = scene_region();
  BrotSnake s(g, cnum(1.0f, 0.0f), kColor);
  s.reshape(800, 600);
  for (int k = 1; k < 60; k++) {
    ASSERT_TRUE(s.move()) << "move " << k;
    if (k == 30) {
      EXPECT_EQ(s.pt.z, cnum(2.0f, 0.0f));
    }
  }
  EXPECT_FALSE(s.move());
  EXPECT_EQ(s.pt.z, cnum(5.0f, 0.0f));
  EXPECT_EQ(s.pt.generation, 2);
}

TEST(SnakeEscape, BoundedOrbitsNeverEscape) {
  brot_grid g = scene_region();
  for (cnum c : {cnum(-0.5f, 0.0f), cnum(-1.0f, 0.0f), cnum(0.0f, 1.0f), cnum(0.25f, 0.0f),
                 cnum(0.0f, 0.0f), cnum(-0.12f, 0.75f)}) {
    BrotSnake s(g, c, kColor);
    s.reshape(800, 600);
    for (int k = 1; k <= 3000; k++)
      ASSERT_TRUE(s.move()) << testing::PrintToString(c) << " move " << k;
    EXPECT_EQ(s.pt.generation, 100);
  }
}

// The escape test looks at the whole iterate, which is still the parameter
// during the first 29 moves.
TEST(SnakeEscape, FirstMoveTestsTheParameter) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    cnum c;
    bool kept;
  } cases[] = {{{3, 4}, false},   {{5, 0}, false},   {{0, -5}, false},   {{-4, -3}, false},
               {{10, 10}, false}, {{nan, 0}, false}, {{4.99f, 0}, true}, {{-3, 3.9f}, true}};
  brot_grid g = scene_region();
  for (const auto& k : cases) {
    BrotSnake s(g, k.c, kColor);
    s.reshape(800, 600);
    EXPECT_EQ(s.move(), k.kept) << testing::PrintToString(k.c);
  }
}

} // namespace
