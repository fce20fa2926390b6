// Orbit point and sample grid. Every operation is single precision, in the
// order written: the picture's escape times and the snakes' whole steps must be
// the same bits on every machine, which is why the build forbids contraction
// into fused multiply-adds.
#include "orbitane_math.h"

// The complex square written out, so that no library recovery path (NaN/inf
// handling in the generic complex product) can differ from the plain formula.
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

brot_grid::brot_grid(num x0_, num y0_, num x1_, num y1_, int nx_, int ny_)
    : x0(x0_), y0(y0_), x1(x1_), y1(y1_), nx(nx_), ny(ny_), points(nx_ > 0 ? nx_ : 0), x_pre(0),
      generations(0) {
  // Running sums, not index * spacing: this is what places every sample.
  num dx = (x1 - x0) / num(nx - 1);
  num x = x0;
  for (int i = 0; i < nx; i++) {
    num dy = (y1 - y0) / num(ny - 1);
    num y = y0;
    std::vector<brotpt>& row = points[i];
    row.resize(ny > 0 ? ny : 0);
    for (int j = 0; j < ny; j++) {
      row[j].init(cnum(x, y));
      y = y + dy;
    }
    if (i + 1 < nx) x = x + dx;
  }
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
