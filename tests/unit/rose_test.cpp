// Roses: the search for a slowly settling orbit, the sampled and mirrored
// path, the colours, the window that grows and slides, and the reshape.
//
// The search draws from the process-wide engine. Tests either seed it and
// replay the same draws through an independent implementation of the
// acceptance rule (../support/rose_ref.h), or load it with a state whose next
// outputs are chosen, so that the constructor sees hand-picked candidates.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orbitane.h"
#include "rose_ref.h"

namespace {

using rose_ref::rule;

const rgba_rec kColor = {200, 100, 50, 7};

bool same_bits(cnum a, cnum b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same_bits(vertex_rec a, vertex_rec b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string show(cnum c) {
  char buf[64];
  snprintf(buf, sizeof buf, "(%.9g, %.9g)", c.real(), c.imag());
  return buf;
}

std::unique_ptr<BrotRose> make_rose() {
  rgba_rec color = kColor;
  return std::make_unique<BrotRose>(color);
}

std::unique_ptr<BrotRose> rose_from_seed(uint32_t seed) {
  generator.seed(seed);
  return make_rose();
}

// The first seed from 1 on whose rose has the given number of whole steps.
uint32_t seed_for_steps(int steps) {
  for (uint32_t seed = 1; seed < 20000; seed++) {
    boost::mt19937 eng(seed);
    boost::variate_generator<boost::mt19937&, boost::uniform_real<double>> uni(
        eng, boost::uniform_real<double>(0, 1));
    if (rose_ref::search(uni).steps == steps) return seed;
  }
  return 0;
}

// Engine outputs whose uniform draws (Ua, Ub) make the search try c.
bool outputs_for(cnum c, std::vector<uint32_t>& out) {
  const double two32 = 4294967296.0;
  long long ka = std::llround((double(c.imag()) - region_y0) / region_h * two32);
  long long kb = std::llround((double(c.real()) - region_x0) / region_w * two32);
  for (long long da = -16; da <= 16; da++) {
    for (long long db = -16; db <= 16; db++) {
      long long a = ka + da, b = kb + db;
      if (a < 0 || b < 0 || a >= (1LL << 32) || b >= (1LL << 32)) continue;
      if (same_bits(rose_ref::candidate(a / two32, b / two32), c)) {
        out.push_back(uint32_t(a));
        out.push_back(uint32_t(b));
        return true;
      }
    }
  }
  return false;
}

void expect_window_invariants(const BrotRose& r, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(r.draw_color_i + r.draw_count, r.atonce);
  ASSERT_GE(r.draw_color_i, 0);
  ASSERT_EQ(r.draw_count % 3, 0);
  ASSERT_GE(r.draw_count, 3);
  ASSERT_LE(r.draw_count, r.atonce);
  if (r.draw_count < r.atonce) {
    ASSERT_EQ(r.draw_sample_i, 0);
  } else {
    ASSERT_EQ(r.draw_sample_i % 3, 0);
    ASSERT_GE(r.draw_sample_i, 0);
    ASSERT_LT(r.draw_sample_i, 2 * r.nsample - r.atonce);
  }
  ASSERT_LE(r.draw_sample_i + r.draw_count, 2 * r.nsample);
}

void expect_mirrored(const BrotRose& r) {
  ASSERT_EQ(r.samples.size(), size_t(2 * r.nsample));
  for (int k = 0; k < 2 * r.nsample; k++)
    ASSERT_TRUE(same_bits(r.samples[k], r.samples[2 * r.nsample - 1 - k])) << "k = " << k;
}

// ---------------------------------------------------------------- search

TEST(RoseSearch, DrawsAndAcceptsLikeTheReferenceOverManySeeds) {
  int rejected[4] = {0, 0, 0, 0};
  int settled = 0, full = 0;
  for (uint32_t seed = 1; seed <= 300; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    generator.seed(seed);
    auto rose = make_rose();

    boost::mt19937 eng(seed);
    boost::variate_generator<boost::mt19937&, boost::uniform_real<double>> uni(
        eng, boost::uniform_real<double>(0, 1));
    rose_ref::search_result want = rose_ref::search(uni);

    ASSERT_TRUE(same_bits(rose->z0, want.c)) << show(rose->z0) << " vs " << show(want.c);
    ASSERT_EQ(rose->nsample, 9 * want.steps);
    ASSERT_EQ(rose->atonce, 9 * std::min(want.steps, 96));
    // Two draws per attempt and nothing else.
    ASSERT_TRUE(generator == eng) << "the constructor drew a different count of numbers";

    for (int k = 0; k < 4; k++)
      rejected[k] += want.rejected[k];
    (want.steps == 128 ? full : settled)++;
  }
  // The seeds exercised every rule of the search.
  EXPECT_GT(rejected[int(rule::too_long)], 0);
  EXPECT_GT(rejected[int(rule::crossing)], 0);
  EXPECT_GT(rejected[int(rule::too_soon)], 0);
  EXPECT_GT(settled, 0);
  EXPECT_GT(full, 0);
}

// Candidates chosen with the reference rule, fed to the constructor through
// the engine. The rose must keep the candidate at `accepted`, having rejected
// the ones before it.
struct boundary_case {
  const char* name;
  std::vector<cnum> candidates;
  size_t accepted;
  int steps;
};

TEST(RoseSearch, BoundariesOfTheAcceptanceRule) {
  const boundary_case cases[] = {
      // Found by scanning single-precision neighbours of an accepted orbit with
      // the reference rule: its second step is exactly 0.5 long.
      {"a step of exactly 0.5 is allowed", {cnum(-0.478477478f, 0.481999993f)}, 0, 89},
      // A real parameter: every imaginary part is 0, so every product is 0.
      {"a product of imaginary parts of exactly 0 is no crossing", {cnum(-0.6f, 0.0f)}, 0, 22},
      {"settling at step 11 is too soon, at step 12 it is accepted",
       {cnum(-0.106250003f, -0.433999985f), cnum(-0.115916669f, -0.44600001f)},
       1,
       12},
  };
  for (const boundary_case& bc : cases) {
    SCOPED_TRACE(bc.name);
    // The premises, by the reference rule.
    for (size_t i = 0; i < bc.candidates.size(); i++) {
      rose_ref::verdict v = rose_ref::judge(bc.candidates[i]);
      ASSERT_EQ(v.steps, i == bc.accepted ? bc.steps : 0) << show(bc.candidates[i]);
    }
    const rose_ref::verdict kept = rose_ref::judge(bc.candidates[bc.accepted]);
    if (std::string(bc.name).find("0.5") != std::string::npos) {
      ASSERT_TRUE(kept.exact_half);
    }
    if (std::string(bc.name).find("product") != std::string::npos) {
      ASSERT_TRUE(kept.zero_product);
    }
    if (bc.accepted > 0) {
      ASSERT_EQ(rose_ref::judge(bc.candidates[0]).rejected_by, rule::too_soon);
      ASSERT_EQ(rose_ref::judge(bc.candidates[0]).settle_step, 11);
    }

    std::vector<uint32_t> outputs;
    for (cnum c : bc.candidates)
      ASSERT_TRUE(outputs_for(c, outputs)) << show(c);
    rose_ref::load_outputs(generator, outputs);
    boost::mt19937 check = generator;
    for (uint32_t o : outputs)
      ASSERT_EQ(check(), o) << "engine state not loaded as expected";

    boost::mt19937 after = generator;
    after.discard(2 * (bc.accepted + 1));

    auto rose = make_rose();
    EXPECT_TRUE(same_bits(rose->z0, bc.candidates[bc.accepted]))
        << "kept " << show(rose->z0) << ", expected " << show(bc.candidates[bc.accepted]);
    EXPECT_EQ(rose->nsample, 9 * bc.steps);
    EXPECT_TRUE(generator == after);
  }
}

// ---------------------------------------------------------------- window

struct window_case {
  int steps;
  int nsample, atonce;
  int grow_moves; // moves until draw_count reaches atonce
  int positions;  // window positions per slide cycle
  int last_first; // first vertex of the last position
  int last_last;  // last vertex of the last position
};

TEST(RoseWindow, GrowsThenSlidesThroughEveryPosition) {
  const window_case cases[] = {
      {12, 108, 108, 35, 36, 105, 212},
      {128, 1152, 864, 287, 480, 1437, 2300},
  };
  for (const window_case& wc : cases) {
    SCOPED_TRACE("steps " + std::to_string(wc.steps));
    uint32_t seed = seed_for_steps(wc.steps);
    ASSERT_NE(seed, 0u);
    auto r = rose_from_seed(seed);
    ASSERT_EQ(r->nsample, wc.nsample);
    ASSERT_EQ(r->atonce, wc.atonce);
    ASSERT_EQ(r->samples.size(), size_t(2 * wc.nsample));
    ASSERT_EQ(r->colors.size(), size_t(wc.atonce));

    // Just built: the first three samples with the three brightest colours.
    EXPECT_EQ(r->draw_count, 3);
    EXPECT_EQ(r->draw_color_i, wc.atonce - 3);
    EXPECT_EQ(r->draw_sample_i, 0);

    for (int m = 1; m <= wc.grow_moves; m++) {
      r->move();
      ASSERT_EQ(r->draw_count, 3 + 3 * m);
      ASSERT_EQ(r->draw_sample_i, 0);
      expect_window_invariants(*r, "growing, move " + std::to_string(m));
    }
    EXPECT_EQ(r->draw_count, wc.atonce);
    EXPECT_EQ(r->draw_color_i, 0);

    std::vector<int> starts{int(r->draw_sample_i)};
    for (int m = 1; m < wc.positions; m++) {
      r->move();
      expect_window_invariants(*r, "sliding, move " + std::to_string(m));
      starts.push_back(int(r->draw_sample_i));
    }
    ASSERT_EQ(starts.size(), size_t(wc.positions));
    for (int p = 0; p < wc.positions; p++)
      ASSERT_EQ(starts[p], 3 * p);
    EXPECT_EQ(starts.back(), wc.last_first);
    EXPECT_EQ(starts.back() + r->draw_count - 1, wc.last_last);
    EXPECT_LT(wc.last_last, 2 * wc.nsample);

    r->move(); // past the last position: back to the start of the path
    EXPECT_EQ(r->draw_sample_i, 0);
    EXPECT_EQ(r->draw_count, wc.atonce);
  }
}

TEST(RoseWindow, InvariantsHoldBetweenMovesOverLongRuns) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto r = rose_from_seed(seed);
    expect_window_invariants(*r, "built");
    const int cycle = (r->atonce - 3) / 3 + (2 * r->nsample - r->atonce) / 3;
    for (int m = 1; m <= 3 * cycle + 7; m++) {
      r->move();
      expect_window_invariants(*r, "move " + std::to_string(m));
      if (HasFatalFailure()) return;
    }
    expect_mirrored(*r); // moves never touch the path
  }
}

// ---------------------------------------------------------------- path

TEST(RosePath, SampledNinePerStepAndMirrored) {
  std::vector<uint32_t> seeds{seed_for_steps(12), seed_for_steps(128)};
  for (uint32_t s = 1; s <= 10; s++)
    seeds.push_back(s);
  for (uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_NE(seed, 0u);
    auto r = rose_from_seed(seed);
    const int steps = r->nsample / 9;
    const int n2 = 2 * r->nsample;
    expect_mirrored(*r);

    rose_ref::verdict v = rose_ref::judge(r->z0);
    ASSERT_EQ(v.steps, steps);
    EXPECT_TRUE(same_bits(cnum(r->samples[0].x, r->samples[0].y), r->z0));
    EXPECT_TRUE(same_bits(r->samples[n2 - 1], r->samples[0]));
    // The sub-step at fraction 0 lands on the iterate within rounding.
    EXPECT_NEAR(r->samples[1].x, r->samples[0].x, 1e-5);
    EXPECT_NEAR(r->samples[1].y, r->samples[0].y, 1e-5);

    // Sample 9i is the whole iterate z_i, exactly; samples 9i+1 .. 9i+8 are
    // the orbit point's sub-steps at fractions 0, 1/9, .., 7/9 of step i.
    brotpt pt(r->z0);
    for (int i = 0; i < steps; i++) {
      ASSERT_TRUE(same_bits(cnum(r->samples[9 * i].x, r->samples[9 * i].y), v.zz[i]))
          << "step " << i;
      for (int j = 1; j <= 8; j++) {
        pt.subiterate(num((j - 1) / 9.0));
        vertex_rec want{pt.val.real(), pt.val.imag()};
        ASSERT_TRUE(same_bits(r->samples[9 * i + j], want)) << "step " << i << " sample " << j;
      }
      pt.iterate();
    }
  }
}

TEST(RoseColors, AlphaRisesTowardTheLastIndex) {
  struct back_alpha {
    int back;
    int alpha;
  };
  const back_alpha table[] = {{1, 229}, {2, 209}, {3, 192}, {4, 179},  {5, 169},  {6, 161},
                              {7, 154}, {8, 149}, {9, 144}, {10, 141}, {11, 138}, {18, 129}};
  for (int steps : {12, 128}) {
    SCOPED_TRACE("steps " + std::to_string(steps));
    uint32_t seed = seed_for_steps(steps);
    ASSERT_NE(seed, 0u);
    auto r = rose_from_seed(seed);
    const int n = r->atonce;
    for (const back_alpha& ba : table)
      EXPECT_EQ(r->colors[n - ba.back].a, ba.alpha) << ba.back;
    for (int back = 27; back <= n; back++)
      ASSERT_EQ(r->colors[n - back].a, 127) << back;
    for (int k = 1; k < n; k++)
      ASSERT_GE(r->colors[k].a, r->colors[k - 1].a) << k;
    for (const rgba_rec& c : r->colors) {
      ASSERT_EQ(c.r, kColor.r);
      ASSERT_EQ(c.g, kColor.g);
      ASSERT_EQ(c.b, kColor.b);
    }
  }
}

// ---------------------------------------------------------------- reshape

TEST(RoseReshape, FirstMapsTheRegionLaterOnesRescale) {
  auto r = rose_from_seed(7);
  ASSERT_GE(r->samples.size(), 3u);
  EXPECT_EQ(r->w, 0);
  EXPECT_EQ(r->h, 0);
  r->samples[0] = vertex_rec{0.0f, 0.0f};
  r->samples[1] = vertex_rec{-2.1f, -1.2f};
  r->samples[2] = vertex_rec{0.8f, 1.2f};
  const vertex_rec inside = r->samples[3];

  r->reshape(800, 600);
  EXPECT_EQ(r->w, 800);
  EXPECT_EQ(r->h, 600);
  EXPECT_NEAR(r->samples[0].x, 579.3103, 1e-3);
  EXPECT_FLOAT_EQ(r->samples[0].y, 300.0f);
  EXPECT_NEAR(r->samples[1].x, 0.0, 1e-3);
  EXPECT_NEAR(r->samples[1].y, 0.0, 1e-3);
  EXPECT_NEAR(r->samples[2].x, 800.0, 1e-3);
  EXPECT_NEAR(r->samples[2].y, 600.0, 1e-3);
  // A point inside the region lands inside the window.
  EXPECT_NEAR(r->samples[3].x, (inside.x + 2.1) * 800 / 2.9, 1e-3);
  EXPECT_NEAR(r->samples[3].y, (inside.y + 1.2) * 600 / 2.4, 1e-3);

  const std::vector<vertex_rec> at800 = r->samples;
  r->reshape(400, 300);
  for (size_t k = 0; k < at800.size(); k++) {
    ASSERT_EQ(r->samples[k].x, at800[k].x / 2) << k;
    ASSERT_EQ(r->samples[k].y, at800[k].y / 2) << k;
  }

  const std::vector<vertex_rec> at400 = r->samples;
  r->reshape(400, 300);
  for (size_t k = 0; k < at400.size(); k++)
    ASSERT_TRUE(same_bits(r->samples[k], at400[k])) << k;

  // Width and height scale independently.
  r->reshape(1200, 300);
  EXPECT_NEAR(r->samples[0].x, 3 * at400[0].x, 1e-3);
  EXPECT_EQ(r->samples[0].y, at400[0].y);
}

} // namespace
