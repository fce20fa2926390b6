// Orbit point and sample grid. Every operation is single precision, in the
// order written: the picture's escape times and the snakes' whole steps must be
// the same bits on every machine, which is why the build forbids contraction
// into fused multiply-adds.
#include "orbitane_math.h"

#include <pthread.h>

// The complex square written out, so that no library recovery path (NaN/inf
// handling in the generic complex product) can differ from the plain formula.
uint32_t process_seed(unsigned long long nanoseconds, unsigned long pid) {
  // splitmix64's finaliser: every input bit reaches every bit of the result.
  uint64_t x = uint64_t(nanoseconds) ^ (uint64_t(pid) * 0x9e3779b97f4a7c15u);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  x ^= x >> 31;
  return uint32_t(x ^ (x >> 32));
}

static inline cnum square(cnum x) {
  return cnum(x.real() * x.real() - x.imag() * x.imag(), x.real() * x.imag() + x.imag() * x.real());
}

brotpt::brotpt() : z(0), z0(0), c(0), val(0), expo(0), nextZ(0), nextExpo(0), generation(0) {}

brotpt::brotpt(cnum x) : expo(0), nextExpo(0), generation(0) {
  z = z0 = c = val = nextZ = x;
  expo = calcExpo(x);
}

brotpt::brotpt(cnum z_, cnum c_) : expo(0), nextExpo(0), generation(0) {
  z = z0 = val = nextZ = z_;
  c = c_;
  expo = calcExpo(z_);
}

void brotpt::init(cnum x) {
  generation = 0;
  z = z0 = c = val = nextZ = x;
  expo = calcExpo(x);
}

void brotpt::init(cnum z_, cnum c_) {
  generation = 0;
  c = c_;
  z = z0 = val = nextZ = z_;
  expo = calcExpo(z_);
}

// The exponent e with x^(1+e) = x*x + c on principal branches.
cnum brotpt::calcExpo(cnum x) const {
  cnum w = square(x) + c;
  cnum q = std::log(w) / std::log(x); // clogf, and the C library's complex quotient
  return cnum(q.real() - 1.0f, q.imag());
}

void brotpt::preiterate() {
  nextZ = square(z) + c;
  nextExpo = calcExpo(nextZ);
}

void brotpt::iterate() {
  if (z == nextZ) preiterate(); // not pre-computed (or an exact fixed point: same result)
  generation += 1;
  z = nextZ;
  val = nextZ;
  expo = nextExpo;
}

void brotpt::subiterate(num frac) {
  cnum p(expo.real() * frac + 1.0f, frac * expo.imag());
  val = std::pow(z, p); // cpowf
}

// |z| < 5 exactly as the single-precision modulus decides it, without the cost
// of cabsf for the clear cases. The squares of floats are exact in double and
// their sum is rounded once, so outside a thin band around 25 the comparison
// cannot come out differently from cabsf's (whose error is below a unit in the
// last place of 5); inside the band, and for NaN, cabsf itself decides.
static inline bool inside_escape_radius(cnum z) {
  double re = z.real(), im = z.imag();
  double d = re * re + im * im;
  if (d < 24.99) return true;
  if (d > 25.01) return false;
  return std::abs(z) < escape_radius;
}

namespace {

// Rows [i0, i1) of a grid whose row vectors already have room for ny samples;
// xs holds every row's real part.
struct row_range {
  brot_grid* grid;
  const num* xs;
  int i0, i1;
};

void build_rows(const row_range& r) {
  brot_grid& g = *r.grid;
  num dy = (g.y1 - g.y0) / num(g.ny - 1);
  for (int i = r.i0; i < r.i1; i++) {
    num y = g.y0;
    std::vector<brotpt>& row = g.points[i];
    row.resize(g.ny > 0 ? g.ny : 0);
    for (int j = 0; j < g.ny; j++) {
      row[j].init(cnum(r.xs[i], y));
      y = y + dy;
    }
  }
}

void* build_rows_thread(void* arg) {
  build_rows(*static_cast<row_range*>(arg));
  return nullptr;
}

} // namespace

brot_grid::brot_grid(num x0_, num y0_, num x1_, num y1_, int nx_, int ny_)
    : x0(x0_), y0(y0_), x1(x1_), y1(y1_), nx(nx_), ny(ny_), points(nx_ > 0 ? nx_ : 0), x_pre(0),
      generations(0) {
  // Running sums, not index * spacing: this is what places every sample.
  std::vector<num> xs(points.size());
  num dx = (x1 - x0) / num(nx - 1);
  num x = x0;
  for (int i = 0; i < nx; i++) {
    xs[i] = x;
    if (i + 1 < nx) x = x + dx;
  }
  // Every sample depends only on its row's real part and its own running sum
  // along the row, so rows can be built in any order and on any thread with
  // the same bits. A large grid (the scene's takes tens of milliseconds, most
  // of it the first touch of its memory and two complex logarithms per
  // sample) gets its upper half built by a helper thread meanwhile. The
  // memory is reserved here, so all of it comes from this thread's heap.
  for (std::vector<brotpt>& row : points)
    row.reserve(ny > 0 ? ny : 0);
  row_range all = {this, xs.data(), 0, nx > 0 ? nx : 0};
  if (size_t(all.i1) * size_t(ny > 0 ? ny : 0) < 100000) {
    build_rows(all);
    return;
  }
  row_range lower = {this, xs.data(), 0, all.i1 / 2};
  row_range upper = {this, xs.data(), all.i1 / 2, all.i1};
  pthread_t helper;
  if (pthread_create(&helper, nullptr, build_rows_thread, &upper) != 0) {
    build_rows(all); // no thread to be had: all rows here
    return;
  }
  build_rows(lower);
  pthread_join(helper, nullptr);
}

void brot_grid::preiterate(double frac) {
  if (generations == generation_limit) return;
  if (x_pre == nx) return;
  while (frac > double(x_pre) / double(nx)) {
    for (brotpt& p : points[x_pre])
      if (inside_escape_radius(p.z)) p.preiterate();
    x_pre += 1;
    if (x_pre == nx) return;
  }
}

void brot_grid::iterate() {
  if (generations == generation_limit) return;
  generations += 1;
  for (std::vector<brotpt>& row : points)
    for (brotpt& p : row)
      if (inside_escape_radius(p.z)) p.iterate();
  x_pre = 0;
}
