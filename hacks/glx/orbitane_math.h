// Orbit mathematics: one orbit of z -> z^2 + c in single precision (brotpt),
// and the grid of sample orbits behind the escape-time picture (brot_grid).
//
// Whole steps are always exactly z*z + c; sub-steps follow a logarithmic
// spiral from one iterate to the next and only decorate the path, so rounding
// in them never accumulates along an orbit. A step can be computed ahead
// (preiterate) and committed later (iterate), which lets owners of many points
// spread the expensive logarithms over time.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/uniform_real.hpp>
#include <boost/random/variate_generator.hpp>

typedef float num;
typedef std::complex<num> cnum;

constexpr double pi = 3.141592653589793;

// A sample is advanced, and a snake kept, only while |z| < 5.
constexpr num escape_radius = 5.0f;
// A grid sample's generation lies in 0 .. 96.
constexpr int generation_limit = 96;

class brotpt {
public:
  cnum z;         // current whole iterate
  cnum z0;        // start value, never changed after init
  cnum c;         // parameter of the map
  cnum val;       // position to show: z, or a point on the spiral to the next iterate
  cnum expo;      // calcExpo(z)
  cnum nextZ;     // z*z + c once pre-computed; equal to z while not
  cnum nextExpo;  // calcExpo(nextZ), valid once pre-computed
  int generation; // whole steps since construction or init

  brotpt();
  explicit brotpt(cnum x);
  brotpt(cnum z_, cnum c_);
  void init(cnum x);
  void init(cnum z_, cnum c_);

  cnum calcExpo(cnum nextZ) const;
  void preiterate();
  void iterate();
  void subiterate(num frac);
};

class brot_grid {
public:
  num x0, y0, x1, y1;
  int nx, ny;
  std::vector<std::vector<brotpt>> points; // points[i][j]: row i along re, sample j along im
  int x_pre;                               // leading rows pre-computed in this generation
  int generations;                         // 0 .. generation_limit

  brot_grid(num x0_, num y0_, num x1_, num y1_, int nx_, int ny_);
  void preiterate(double frac);
  void iterate();
};

// The process-wide random sources; used only on the main thread.
typedef boost::mt19937 base_generator_type;
typedef boost::variate_generator<base_generator_type&, boost::uniform_real<double>> uni_gen_type;
typedef boost::variate_generator<base_generator_type&, boost::normal_distribution<double>>
    norm_gen_type;

extern base_generator_type generator;
extern uni_gen_type uni_gen;
extern norm_gen_type norm_gen;

// The engine's seed when none is given: a clock in nanoseconds and the
// process id, mixed so that processes started in the same second (one saver
// per monitor) or a nanosecond apart draw scenes of their own.
uint32_t process_seed(unsigned long long nanoseconds, unsigned long pid);
