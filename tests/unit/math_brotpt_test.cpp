// Orbit point: construction, exponent, whole steps with and without
// pre-computation, sub-steps along the spiral, and the exactness of the
// single-precision arithmetic under the project's compiler flags.
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "orbitane_math.h"
#include "reference.h"

extern "C" {
// math_ref.c: C library complex log/quotient and complex power.
void orbit_ref_expo(float xr, float xi, float cr, float ci, float* er, float* ei);
void orbit_ref_cpow(float zr, float zi, float pr, float pi, float* vr, float* vi);
}

static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in float");
static_assert(sizeof(cnum) == 2 * sizeof(float), "cnum is two floats");
static_assert(sizeof(brotpt) == 7 * sizeof(cnum) + sizeof(int), "brotpt has no padding");

namespace {

cnum ref_expo(cnum x, cnum c) {
  float re, im;
  orbit_ref_expo(x.real(), x.imag(), c.real(), c.imag(), &re, &im);
  return cnum(re, im);
}

cnum ref_cpow(cnum z, cnum p) {
  float re, im;
  orbit_ref_cpow(z.real(), z.imag(), p.real(), p.imag(), &re, &im);
  return cnum(re, im);
}

// Bitwise equality: NaNs compare by their bits, -0 differs from +0.
bool same_bits(cnum a, cnum b) {
  return std::memcmp(&a, &b, sizeof(cnum)) == 0;
}
bool same_bits(const brotpt& a, const brotpt& b) {
  return std::memcmp(&a, &b, sizeof(brotpt)) == 0;
}

std::string show(cnum v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.9g, %.9g)", v.real(), v.imag());
  return buf;
}

#define EXPECT_SAME(a, b) EXPECT_TRUE(same_bits((a), (b))) << show(a) << " vs " << show(b)

// Start values across the scene's region and outside it, on and off the axes.
const std::vector<cnum> kStarts = {
    {0.3f, 0.2f},   {-0.75f, 0.1f}, {-2.1f, -1.2f}, {0.25f, 0.0f},   {-1.0f, 0.5f},
    {0.0f, -0.5f},  {2.0f, 3.0f},   {-0.1f, 0.65f}, {0.8f, 1.2f},    {-1.5f, 0.0f},
    {-0.5f, -0.5f}, {0.36f, 0.1f},  {1.0f, 1e-3f},  {-1.25f, 0.02f},
};

TEST(BrotptConstruct, DefaultIsAllZero) {
  brotpt p;
  const cnum zero(0.0f, 0.0f);
  for (cnum v : {p.z, p.z0, p.c, p.val, p.expo, p.nextZ, p.nextExpo})
    EXPECT_SAME(v, zero);
  EXPECT_EQ(p.generation, 0);
}

TEST(BrotptConstruct, OneValueStartsAtItsParameter) {
  for (cnum x : kStarts) {
    SCOPED_TRACE(show(x));
    brotpt p(x);
    for (cnum v : {p.z, p.z0, p.c, p.val, p.nextZ})
      EXPECT_SAME(v, x);
    EXPECT_EQ(p.generation, 0);
    EXPECT_SAME(p.expo, ref_expo(x, x));
    EXPECT_SAME(p.nextExpo, cnum(0.0f, 0.0f));
  }
}

TEST(BrotptConstruct, TwoValueStartsAtZUnderC) {
  const cnum c(-0.4f, 0.6f);
  for (cnum z : kStarts) {
    SCOPED_TRACE(show(z));
    brotpt p(z, c);
    for (cnum v : {p.z, p.z0, p.val, p.nextZ})
      EXPECT_SAME(v, z);
    EXPECT_SAME(p.c, c);
    EXPECT_EQ(p.generation, 0);
    EXPECT_SAME(p.expo, ref_expo(z, c));
    EXPECT_SAME(p.nextExpo, cnum(0.0f, 0.0f));
  }
}

TEST(BrotptConstruct, InitRestartsAndKeepsNextExpo) {
  for (cnum x : kStarts) {
    SCOPED_TRACE(show(x));
    brotpt p(cnum(0.1f, 0.1f));
    p.iterate();
    p.iterate();
    p.preiterate();
    const cnum stale = p.nextExpo;

    p.init(x);
    for (cnum v : {p.z, p.z0, p.c, p.val, p.nextZ})
      EXPECT_SAME(v, x);
    EXPECT_EQ(p.generation, 0);
    EXPECT_SAME(p.expo, ref_expo(x, x));
    EXPECT_SAME(p.nextExpo, stale);

    const cnum c(0.25f, -0.5f);
    p.init(x, c);
    for (cnum v : {p.z, p.z0, p.val, p.nextZ})
      EXPECT_SAME(v, x);
    EXPECT_SAME(p.c, c);
    EXPECT_EQ(p.generation, 0);
    EXPECT_SAME(p.expo, ref_expo(x, c));
    EXPECT_SAME(p.nextExpo, stale);
  }
}

TEST(BrotptStep, PreiterateComputesAheadAndChangesNothingElse) {
  for (cnum x : kStarts) {
    SCOPED_TRACE(show(x));
    brotpt p(x);
    p.iterate();
    const brotpt before = p;
    p.preiterate();
    const cnum next = ref_step(before.z, before.c);
    EXPECT_SAME(p.nextZ, next);
    EXPECT_SAME(p.nextExpo, ref_expo(next, before.c));
    EXPECT_SAME(p.z, before.z);
    EXPECT_SAME(p.val, before.val);
    EXPECT_SAME(p.expo, before.expo);
    EXPECT_SAME(p.z0, before.z0);
    EXPECT_SAME(p.c, before.c);
    EXPECT_EQ(p.generation, before.generation);
  }
}

// Whole steps land exactly on z*z + c, however many times the step was
// computed ahead, and the exponent always belongs to the new z.
TEST(BrotptStep, IterateIsExactAndIndependentOfPrecomputation) {
  for (cnum x : kStarts) {
    SCOPED_TRACE(show(x));
    brotpt plain(x), once(x), twice(x);
    for (int step = 1; step <= 6; step++) {
      SCOPED_TRACE(step);
      const cnum prev = plain.z;
      once.preiterate();
      twice.preiterate();
      twice.preiterate();
      plain.iterate();
      once.iterate();
      twice.iterate();

      const cnum next = ref_step(prev, x);
      EXPECT_SAME(plain.z, next);
      EXPECT_SAME(plain.val, next);
      EXPECT_SAME(plain.nextZ, next);
      EXPECT_SAME(plain.expo, ref_expo(next, x));
      EXPECT_EQ(plain.generation, step);
      EXPECT_SAME(plain.z0, x);
      EXPECT_TRUE(same_bits(plain, once));
      EXPECT_TRUE(same_bits(plain, twice));
      if (!std::isfinite(std::abs(plain.z))) break;
    }
  }
}

// An exact fixed point in single precision (0 under c = 0) always looks not
// pre-computed; the step is recomputed with the same outcome.
TEST(BrotptStep, ExactFixedPointStepsInPlace) {
  brotpt p(cnum(0.0f, 0.0f), cnum(0.0f, 0.0f));
  p.preiterate();
  EXPECT_SAME(p.nextZ, p.z);
  p.iterate();
  p.iterate();
  EXPECT_SAME(p.z, cnum(0.0f, 0.0f));
  EXPECT_SAME(p.val, cnum(0.0f, 0.0f));
  EXPECT_EQ(p.generation, 2);
}

TEST(BrotptSubstep, TouchesOnlyValAndLeavesTheStepUnchanged) {
  for (cnum x : kStarts) {
    for (bool pre : {false, true}) {
      for (num frac : {0.0f, 0.25f, 0.5f, 1.0f / 60, 59.0f / 60, 1.0f}) {
        SCOPED_TRACE(show(x) + (pre ? " pre-computed" : "") + " frac " + std::to_string(frac));
        brotpt p(x);
        p.iterate();
        if (pre) p.preiterate();
        const brotpt before = p;
        p.subiterate(frac);
        brotpt masked = p;
        masked.val = before.val;
        EXPECT_TRUE(same_bits(masked, before));

        brotpt reference = before;
        p.iterate();
        reference.iterate();
        EXPECT_TRUE(same_bits(p, reference));
      }
    }
  }
}

// val = z^(1 + frac*expo) through cpowf, and in exact terms a point of the
// spiral exp((1-frac) Log z + frac Log(z*z + c)).
TEST(BrotptSubstep, FollowsTheSpiralBetweenIterates) {
  double worst = 0;
  for (cnum x : kStarts) {
    brotpt p(x);
    for (int step = 0; step < 3 && std::abs(p.z) < 5; step++, p.iterate()) {
      if (p.z == cnum(1.0f, 0.0f)) continue;
      const std::complex<double> z(p.z.real(), p.z.imag());
      const std::complex<double> next = z * z + std::complex<double>(x.real(), x.imag());
      for (num frac : {0.0f, 0.1f, 0.5f, 0.9f, 59.0f / 60, 1.0f}) {
        SCOPED_TRACE(show(p.z) + " frac " + std::to_string(frac));
        p.subiterate(frac);
        const cnum pw(p.expo.real() * frac + 1.0f, frac * p.expo.imag());
        EXPECT_SAME(p.val, ref_cpow(p.z, pw));

        const std::complex<double> spiral =
            std::exp((1.0 - frac) * std::log(z) + double(frac) * std::log(next));
        const double scale = std::max(1.0, std::abs(spiral));
        const double err = std::abs(std::complex<double>(p.val.real(), p.val.imag()) - spiral);
        EXPECT_LE(err, 4e-6 * scale) << show(p.val);
        worst = std::max(worst, err / scale);
      }
    }
  }
  RecordProperty("worst_relative_error", ::testing::PrintToString(worst));
}

// z = -1 + 0.5i and z*z + c = -0.25 - 0.5i lie on either side of the negative
// real axis: the sub-steps swing round through the right half-plane.
TEST(BrotptSubstep, SpiralGoesRoundTheNegativeRealAxis) {
  const cnum x(-1.0f, 0.5f);
  brotpt p(x);
  p.subiterate(0.5f);
  EXPECT_NEAR(p.val.real(), 0.75f, 1e-5f);
  EXPECT_NEAR(p.val.imag(), 0.25f, 1e-5f);

  cnum prev = p.z;
  for (int k = 0; k <= 240; k++) {
    const num frac = k / 240.0f;
    p.subiterate(frac);
    SCOPED_TRACE("frac " + std::to_string(frac) + " val " + show(p.val));
    EXPECT_GE(std::abs(p.val - cnum(-1.0f, 0.0f)), 0.5f - 1e-5f);
    // Crossing the real axis happens only on its positive side.
    if ((prev.imag() > 0) != (p.val.imag() > 0)) {
      EXPECT_GT(p.val.real(), 0.0f);
    }
    prev = p.val;
  }
  EXPECT_NEAR(prev.real(), -0.25f, 1e-5f);
  EXPECT_NEAR(prev.imag(), -0.5f, 1e-5f);
}

// Log 1 = 0: the exponent and every sub-step are not finite, the whole step
// is unaffected.
TEST(BrotptSubstep, AtOneOnlyTheWholeStepIsFinite) {
  brotpt p(cnum(1.0f, 0.0f));
  EXPECT_FALSE(std::isfinite(p.expo.real()) && std::isfinite(p.expo.imag()));
  for (num frac : {0.0f, 0.5f, 1.0f}) {
    p.subiterate(frac);
    EXPECT_FALSE(std::isfinite(p.val.real()) && std::isfinite(p.val.imag())) << show(p.val);
  }
  p.iterate();
  EXPECT_SAME(p.z, cnum(2.0f, 0.0f));
  EXPECT_SAME(p.val, cnum(2.0f, 0.0f));
  EXPECT_EQ(p.generation, 1);
}

// Values whose step would come out different if a product were fused into the
// following sum (in either order): the build must not contract.
TEST(BrotptArithmetic, StepIsNotFused) {
  const float e = std::ldexp(1.0f, -12);
  const std::vector<std::pair<cnum, cnum>> cases = {
      {{1 + e, 1 + e}, {0.0f, 0.0f}},    {{0.3f, 0.2f}, {0.0f, 0.0f}},
      {{-0.7f, 1.0f / 3}, {0.0f, 0.0f}}, {{-1.3f, 0.7f}, {0.3f, -0.2f}},
      {{1.1f, -0.7f}, {-0.1f, 0.05f}},
  };
  for (const auto& [z, c] : cases) {
    SCOPED_TRACE(show(z) + " c " + show(c));
    const float rr = z.real() * z.real(), ii = z.imag() * z.imag(), ri = z.real() * z.imag();
    const cnum exact = ref_step(z, c);
    const cnum fused[] = {
        {std::fma(z.real(), z.real(), -ii) + c.real(), exact.imag()},
        {std::fma(-z.imag(), z.imag(), rr) + c.real(), exact.imag()},
        {exact.real(), std::fma(z.real(), z.imag(), ri) + c.imag()},
    };
    bool discriminates = false;
    for (cnum f : fused)
      discriminates = discriminates || !same_bits(f, exact);
    ASSERT_TRUE(discriminates) << "no fused form differs for this case";

    brotpt p(z, c);
    p.iterate();
    EXPECT_SAME(p.z, exact);
  }
}

} // namespace
