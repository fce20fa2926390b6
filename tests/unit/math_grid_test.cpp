// Sample grid: placement of the samples, the share of rows computed ahead,
// commits that do not depend on that share, the escape radius, the generation
// limit, and escape times against a plain escape-time loop.
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "orbitane.h"

namespace {

// The scene's region and size.
constexpr num kX0 = num(region_x0), kY0 = num(region_y0), kX1 = num(region_x1),
              kY1 = num(region_y1);
constexpr int kNx = 680, kNy = 510;

std::string show(cnum v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.9g, %.9g)", v.real(), v.imag());
  return buf;
}

bool same_bits(cnum a, cnum b) {
  return std::memcmp(&a, &b, sizeof(cnum)) == 0;
}

bool same_samples(const brot_grid& a, const brot_grid& b) {
  if (a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); i++) {
    if (a.points[i].size() != b.points[i].size()) return false;
    if (!a.points[i].empty() &&
        std::memcmp(a.points[i].data(), b.points[i].data(), a.points[i].size() * sizeof(brotpt)))
      return false;
  }
  return true;
}

// Sample coordinates as single-precision running sums from the region's corner.
std::vector<num> running(num from, num to, int n) {
  std::vector<num> v;
  volatile num step = (to - from) / num(n - 1);
  volatile num x = from;
  for (int k = 0; k < n; k++) {
    v.push_back(num(x));
    x = x + step;
  }
  return v;
}

// Escape time of c: first k with |z_k| >= 5 for z_0 = c, z_(k+1) = z_k^2 + c,
// capped at limit; also the z at that k.
int escape_time(cnum c, int limit, cnum* last) {
  num re = c.real(), im = c.imag();
  int k = 0;
  while (k < limit && std::abs(cnum(re, im)) < 5.0f) {
    const num rr = re * re, ii = im * im, ri = re * im, ir = im * re;
    re = (rr - ii) + c.real();
    im = (ri + ir) + c.imag();
    k++;
  }
  *last = cnum(re, im);
  return k;
}

// One grid generation the way the scene's worker drives it.
void scene_cycle(brot_grid& g) {
  for (int r = 1; r <= 29; r++)
    g.preiterate(r / 29.0);
  g.iterate();
}

// The scene's grid is costly to build; the read-only tests share one.
class SceneGrid : public ::testing::Test {
protected:
  static void SetUpTestSuite() { grid_ = new brot_grid(kX0, kY0, kX1, kY1, kNx, kNy); }
  static void TearDownTestSuite() {
    delete grid_;
    grid_ = nullptr;
  }
  static brot_grid* grid_;
};
brot_grid* SceneGrid::grid_ = nullptr;

TEST_F(SceneGrid, FreshGridPlacesEverySampleByRunningSums) {
  const brot_grid& g = *grid_;
  EXPECT_EQ(g.x0, kX0);
  EXPECT_EQ(g.y0, kY0);
  EXPECT_EQ(g.x1, kX1);
  EXPECT_EQ(g.y1, kY1);
  EXPECT_EQ(g.nx, kNx);
  EXPECT_EQ(g.ny, kNy);
  EXPECT_EQ(g.generations, 0);
  EXPECT_EQ(g.x_pre, 0);
  ASSERT_EQ(g.points.size(), size_t(kNx));

  const std::vector<num> xs = running(kX0, kX1, kNx), ys = running(kY0, kY1, kNy);
  int mismatches = 0;
  for (int i = 0; i < kNx; i++) {
    ASSERT_EQ(g.points[i].size(), size_t(kNy));
    for (int j = 0; j < kNy; j++) {
      const brotpt& p = g.points[i][j];
      const cnum c(xs[i], ys[j]);
      const bool ok = p.generation == 0 && same_bits(p.z, c) && same_bits(p.z0, c) &&
                      same_bits(p.c, c) && same_bits(p.val, c) && same_bits(p.nextZ, c);
      if (!ok && mismatches++ < 5) ADD_FAILURE() << "sample " << i << "," << j << " " << show(p.z);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(SceneGrid, CornersAndTheSamplesNextToTheRealAxis) {
  const brot_grid& g = *grid_;
  EXPECT_TRUE(same_bits(g.points[0][0].c, cnum(-2.1f, -1.2f))) << show(g.points[0][0].c);
  const cnum far = g.points[kNx - 1][kNy - 1].c;
  EXPECT_NEAR(far.real(), 0.8000098f, 2e-7f);
  EXPECT_NEAR(far.imag(), 1.1999987f, 2e-7f);
  for (int i : {0, 340, kNx - 1}) {
    EXPECT_NEAR(g.points[i][254].c.imag(), -0.002358f, 1e-6f);
    EXPECT_NEAR(g.points[i][255].c.imag(), 0.002357f, 1e-6f);
  }
}

// A row is pre-computed when each of its live samples holds its next step.
bool row_precomputed(const brot_grid& g, int i) {
  for (const brotpt& p : g.points[i])
    if (std::abs(p.z) < 5.0f && p.nextZ == p.z) return false;
  return true;
}

TEST_F(SceneGrid, ACycleComputesAheadTheSmallestShareOfRowsThatReachesEachStep) {
  brot_grid g = *grid_;
  const std::map<int, int> listed = {{1, 24}, {2, 47}, {3, 71}, {4, 94}, {28, 657}, {29, 680}};
  for (int r = 1; r <= 29; r++) {
    SCOPED_TRACE(r);
    g.preiterate(r / 29.0);
    const int expected = (kNx * r + 28) / 29; // ceil(680 r / 29) in integers
    if (listed.count(r)) {
      EXPECT_EQ(expected, listed.at(r));
    }
    EXPECT_EQ(g.x_pre, expected);
    EXPECT_TRUE(row_precomputed(g, g.x_pre - 1));
    if (g.x_pre < kNx) {
      EXPECT_FALSE(row_precomputed(g, g.x_pre));
    }
  }
  EXPECT_EQ(g.x_pre, kNx);
  g.iterate();
  EXPECT_EQ(g.x_pre, 0);
  EXPECT_EQ(g.generations, 1);
}

// Calls of preiterate on a fresh grid of the scene's 680 rows, and x_pre after
// them. The rows hold few samples: only their count matters here.
TEST(GridPreiterate, ShareOfRowsPerCallSequence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> fracs;
    int x_pre;
  } cases[] = {
      {{0.0}, 0},         {{-0.5}, 0},
      {{nan}, 0},         {{1.0 / 680}, 1},
      {{1.5 / 680}, 2},   {{0.5}, 340},
      {{0.5, 0.25}, 340}, {{0.25, 0.5}, 340},
      {{0.5, nan}, 340},  {{0.5, 0.5}, 340},
      {{28 / 29.0}, 657}, {{1.0}, 680},
      {{2.0}, 680},       {{0.5, 1.0, 0.0}, 680},
  };
  for (const auto& c : cases) {
    brot_grid g(kX0, kY0, kX1, kY1, kNx, 2);
    std::string trace;
    for (double f : c.fracs) {
      g.preiterate(f);
      trace += std::to_string(f) + " ";
    }
    EXPECT_EQ(g.x_pre, c.x_pre) << trace;
    for (int i = 0; i < kNx; i++)
      ASSERT_EQ(row_precomputed(g, i), i < c.x_pre) << trace << "row " << i;
  }
}

// Commits are the same whatever share of rows was computed ahead.
TEST(GridIterate, SameSamplesAfterNoPartialOrFullPrecomputation) {
  const int shares[][2] = {{0, 0}, {1, 29}, {7, 29}, {15, 29}, {28, 29}, {29, 29}, {3, 4}};
  brot_grid none(kX0, kY0, kX1, kY1, 40, 30);
  std::vector<brot_grid> others;
  for (size_t k = 1; k < std::size(shares); k++)
    others.push_back(none);
  for (int gen = 1; gen <= 25; gen++) {
    none.iterate();
    for (size_t k = 0; k < others.size(); k++) {
      const int upto = shares[k + 1][0], of = shares[k + 1][1];
      for (int r = 1; r <= upto; r++)
        others[k].preiterate(double(r) / of);
      others[k].iterate();
      ASSERT_TRUE(same_samples(none, others[k]))
          << "generation " << gen << " share " << upto << "/" << of;
      EXPECT_EQ(others[k].x_pre, 0);
      EXPECT_EQ(others[k].generations, gen);
    }
  }
}

TEST(GridIterate, EscapeTimesMatchAPlainEscapeTimeLoop) {
  const int nx = 40, ny = 30;
  const std::vector<num> xs = running(kX0, kX1, nx), ys = running(kY0, kY1, ny);
  brot_grid g(kX0, kY0, kX1, kY1, nx, ny);
  int gen = 0;
  for (int G : {1, 2, 7, 96}) {
    while (gen < G) {
      scene_cycle(g);
      gen++;
    }
    SCOPED_TRACE(G);
    ASSERT_EQ(g.generations, G);
    int escaped = 0;
    for (int i = 0; i < nx; i++) {
      for (int j = 0; j < ny; j++) {
        const brotpt& p = g.points[i][j];
        ASSERT_TRUE(same_bits(p.c, cnum(xs[i], ys[j])));
        cnum last;
        const int expected = escape_time(p.c, G, &last);
        ASSERT_EQ(p.generation, expected) << "sample " << i << "," << j << " " << show(p.c);
        ASSERT_TRUE(same_bits(p.z, last)) << "sample " << i << "," << j << " " << show(p.z);
        escaped += expected < G;
      }
    }
    // By then the region holds both escaped and bounded orbits.
    if (G >= 7) {
      EXPECT_GT(escaped, 0);
      EXPECT_LT(escaped, nx * ny);
    }
  }
}

TEST(GridIterate, StopsAfterTheLastGeneration) {
  brot_grid g(kX0, kY0, kX1, kY1, 40, 30);
  for (int gen = 0; gen < 96; gen++)
    scene_cycle(g);
  ASSERT_EQ(g.generations, 96);
  ASSERT_EQ(g.x_pre, 0);
  int top = 0;
  for (const auto& row : g.points)
    for (const brotpt& p : row)
      top = std::max(top, p.generation);
  EXPECT_EQ(top, 96);

  const brot_grid done = g;
  g.preiterate(0.5);
  g.preiterate(1.0);
  EXPECT_EQ(g.x_pre, 0);
  EXPECT_TRUE(same_samples(g, done));
  for (int k = 0; k < 5; k++)
    g.iterate();
  EXPECT_EQ(g.generations, 96);
  EXPECT_EQ(g.x_pre, 0);
  EXPECT_TRUE(same_samples(g, done));
}

// One-sample grids at a chosen c: a sample is advanced only while |z| < 5.
TEST(GridIterate, ModulusFiveIsOutside) {
  const num below5 = std::nextafter(5.0f, 0.0f);
  const struct {
    cnum c;
    bool advances;
  } cases[] = {
      {{5.0f, 0.0f}, false},  {{3.0f, 4.0f}, false},  {{0.0f, -5.0f}, false},
      {{-4.0f, 3.0f}, false}, {{below5, 0.0f}, true}, {{-below5, 0.0f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.c));
    ASSERT_EQ(std::abs(c.c) < 5.0f, c.advances) << "modulus " << std::abs(c.c);
    brot_grid g(c.c.real(), c.c.imag(), c.c.real(), c.c.imag(), 1, 1);
    ASSERT_TRUE(same_bits(g.points[0][0].z, c.c));
    g.preiterate(1.0);
    EXPECT_EQ(g.points[0][0].nextZ != g.points[0][0].z, c.advances);
    g.iterate();
    EXPECT_EQ(g.generations, 1);
    EXPECT_EQ(g.points[0][0].generation, c.advances ? 1 : 0);
    EXPECT_EQ(same_bits(g.points[0][0].z, c.c), !c.advances);
  }
}

// Around the circle of radius 5 the grid decides "inside" exactly as the
// single-precision modulus does, in both operations: values a few units in the
// last place either side of the circle, in many directions, plus non-finite ones.
TEST(GridIterate, EscapeTestAgreesWithTheSinglePrecisionModulus) {
  std::vector<cnum> zs = {{3.0f, 4.0f}, {4.0f, -3.0f}, {5.0f, 0.0f}, {0.0f, 5.0f}};
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (cnum z : {cnum(nan, 0.0f), cnum(0.0f, nan), cnum(inf, 0.0f), cnum(-inf, nan)})
    zs.push_back(z);
  for (double r : {4.999, 4.9999995, 5.0, 5.0000005, 5.001}) {
    for (int k = 0; k < 360; k++) {
      const double t = k * (2 * M_PI / 360);
      const float re = float(r * std::cos(t)), im = float(r * std::sin(t));
      for (int dre = -2; dre <= 2; dre++) {
        float a = re;
        for (int n = 0; n < std::abs(dre); n++)
          a = std::nextafter(a, dre < 0 ? -inf : inf);
        zs.push_back(cnum(a, im));
      }
    }
  }
  int inside = 0;
  for (cnum z : zs)
    inside += std::abs(z) < 5.0f;
  ASSERT_GT(inside, 100);
  ASSERT_LT(inside, int(zs.size()) - 100);

  brot_grid pre(0.0f, 0.0f, 0.0f, 0.0f, 1, int(zs.size()));
  for (size_t j = 0; j < zs.size(); j++)
    pre.points[0][j].init(zs[j]);
  brot_grid commit = pre;
  pre.preiterate(1.0);
  commit.iterate();
  for (size_t j = 0; j < zs.size(); j++) {
    const bool in = std::abs(zs[j]) < 5.0f;
    SCOPED_TRACE(show(zs[j]) + " modulus " + std::to_string(std::abs(zs[j])));
    EXPECT_EQ(!same_bits(pre.points[0][j].nextZ, zs[j]), in);
    EXPECT_EQ(commit.points[0][j].generation, in ? 1 : 0);
  }
}

TEST(GridIterate, AllEscapedGridStillCountsGenerations) {
  brot_grid g(6.0f, 6.0f, 9.0f, 9.0f, 4, 3);
  const brot_grid fresh = g;
  for (int gen = 1; gen <= 100; gen++) {
    g.preiterate(0.5);
    EXPECT_EQ(g.x_pre, gen <= 96 ? 2 : 0);
    g.iterate();
    EXPECT_EQ(g.x_pre, 0);
    EXPECT_EQ(g.generations, std::min(gen, 96));
  }
  EXPECT_TRUE(same_samples(g, fresh));
}

TEST(GridShape, EmptyGridsCountGenerations) {
  for (auto [nx, ny] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    SCOPED_TRACE(std::to_string(nx) + "x" + std::to_string(ny));
    brot_grid g(kX0, kY0, kX1, kY1, nx, ny);
    EXPECT_EQ(g.points.size(), size_t(nx));
    for (const auto& row : g.points)
      EXPECT_TRUE(row.empty());
    for (int gen = 1; gen <= 100; gen++) {
      g.preiterate(1.0);
      EXPECT_EQ(g.x_pre, gen <= 96 ? nx : 0);
      g.iterate();
    }
    EXPECT_EQ(g.generations, 96);
    EXPECT_EQ(g.x_pre, 0);
  }
}

// A single row lies at x0 and a single sample at y0: the spacing, a division
// by zero, never reaches a coordinate.
TEST(GridShape, SingleRowAndSingleSample) {
  brot_grid row(kX0, kY0, kX1, kY1, 1, 4);
  ASSERT_EQ(row.points.size(), 1u);
  const std::vector<num> ys = running(kY0, kY1, 4);
  for (int j = 0; j < 4; j++)
    EXPECT_TRUE(same_bits(row.points[0][j].c, cnum(kX0, ys[j]))) << show(row.points[0][j].c);

  brot_grid col(kX0, kY0, kX1, kY1, 4, 1);
  const std::vector<num> xs = running(kX0, kX1, 4);
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(col.points[i].size(), 1u);
    EXPECT_TRUE(same_bits(col.points[i][0].c, cnum(xs[i], kY0))) << show(col.points[i][0].c);
  }

  brot_grid one(-0.5f, 0.25f, kX1, kY1, 1, 1);
  EXPECT_TRUE(same_bits(one.points[0][0].c, cnum(-0.5f, 0.25f)));
  scene_cycle(one);
  cnum last;
  EXPECT_EQ(one.points[0][0].generation, escape_time(cnum(-0.5f, 0.25f), 1, &last));
  EXPECT_TRUE(same_bits(one.points[0][0].z, last));
}

} // namespace
