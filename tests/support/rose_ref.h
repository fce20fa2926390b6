// Independent re-implementation of how a rose picks its orbit, and a way to
// make the process-wide engine hand out chosen numbers. Shared by the rose's
// unit tests and the scene's tests, which check the constructors' draws
// against these.
#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "orbitane.h"
#include "reference.h"

namespace rose_ref {

// Single-precision modulus of a - b, widened to double.
inline double step_len(cnum a, cnum b) {
  volatile float dr = a.real() - b.real();
  volatile float di = a.imag() - b.imag();
  return double(std::hypot(float(dr), float(di)));
}

// The parameter a candidate (Ua, Ub) stands for.
inline cnum candidate(double Ua, double Ub) {
  return cnum(float(region_x0 + Ub * region_w), float(region_y0 + Ua * region_h));
}

enum class rule { none, too_long, crossing, too_soon };

struct verdict {
  int steps;            // whole steps of the accepted orbit; 0 when rejected
  rule rejected_by;     // the test that rejected it
  double longest;       // longest step seen before the verdict
  bool zero_product;    // some step had an imaginary-part product of exactly 0
  bool exact_half;      // some step was exactly 0.5 long
  int settle_step;      // step that fell under 0.01, 0 if none
  std::vector<cnum> zz; // the orbit as far as it was followed
};

// The acceptance rule: at least 12 whole steps, none longer than 0.5 and none
// across the real axis, before a step shorter than 0.01 or 128 steps.
inline verdict judge(cnum c) {
  verdict v{0, rule::none, 0.0, false, false, 0, {c}};
  for (int k = 1; k <= 127; k++) {
    cnum z = ref_step(v.zz.back(), c);
    cnum prev = v.zz.back();
    v.zz.push_back(z);
    double d = step_len(z, prev);
    if (d > v.longest) v.longest = d;
    if (d == 0.5) v.exact_half = true;
    if (d > 0.5) {
      v.rejected_by = rule::too_long;
      return v;
    }
    volatile float prod = prev.imag() * z.imag();
    if (prod < 0) {
      v.rejected_by = rule::crossing;
      return v;
    }
    if (prod == 0) v.zero_product = true;
    if (d < 0.01) {
      v.settle_step = k;
      if (k > 11)
        v.steps = k;
      else
        v.rejected_by = rule::too_soon;
      return v;
    }
  }
  v.steps = 128;
  return v;
}

struct search_result {
  cnum c;
  int steps;
  int attempts;
  int rejected[4]; // per rule
};

// The rose's search, drawing Ua then Ub per attempt from uni.
template <class Uniform> search_result search(Uniform& uni) {
  search_result r{cnum(0, 0), 0, 0, {0, 0, 0, 0}};
  for (;;) {
    r.attempts++;
    double Ua = uni();
    double Ub = uni();
    r.c = candidate(Ua, Ub);
    verdict v = judge(r.c);
    if (v.steps) {
      r.steps = v.steps;
      return r;
    }
    r.rejected[int(v.rejected_by)]++;
  }
}

// The engine output that a uniform draw on [0, 1) maps to u, u a multiple of 2^-32.
inline uint32_t output_for(double u) {
  return uint32_t(std::llround(u * 4294967296.0));
}

inline uint32_t untemper(uint32_t y) {
  y ^= y >> 18;
  y ^= (y << 15) & 0xefc60000u;
  uint32_t x = y;
  for (int i = 0; i < 5; i++)
    x = y ^ ((x << 7) & 0x9d2c5680u);
  y = x;
  x = y;
  for (int i = 0; i < 3; i++)
    x = y ^ (x >> 11);
  return x;
}

// Loads a state into the engine whose next outputs are `outputs` (at most
// 227). The first twist of a loaded state computes word j from words j, j + 1
// and j + 397; with words j and j + 1 zero it is word j + 397 itself. The
// caller checks that the engine really yields the outputs.
inline void load_outputs(boost::mt19937& eng, const std::vector<uint32_t>& outputs) {
  std::vector<uint32_t> state(624, 0);
  // Words past the crafted ones: some fixed non-zero filler so that the engine
  // keeps producing varied numbers afterwards.
  for (size_t j = 397 + outputs.size(); j < 624; j++)
    state[j] = uint32_t(j * 2654435761u);
  for (size_t k = 0; k < outputs.size(); k++)
    state[397 + k] = untemper(outputs[k]);
  std::ostringstream os;
  for (uint32_t w : state)
    os << w << ' ';
  std::istringstream is(os.str());
  is >> eng;
}

} // namespace rose_ref
