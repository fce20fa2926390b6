/* Reference computations for the orbit tests, written in C on purpose: they use
 * the C library's single-precision complex functions and C's own complex
 * operators, independently of how the C++ code under test reaches them. */
#include <complex.h>

/* x*x written out, one rounding per operation. */
static float complex square_ref(float complex x) {
  volatile float rr = crealf(x) * crealf(x);
  volatile float ii = cimagf(x) * cimagf(x);
  volatile float ri = crealf(x) * cimagf(x);
  volatile float ir = cimagf(x) * crealf(x);
  return CMPLXF(rr - ii, ri + ir);
}

/* Log(x*x + c) / Log(x) - 1 with clogf and C's complex quotient. */
void orbit_ref_expo(float xr, float xi, float cr, float ci, float* er, float* ei) {
  float complex x = CMPLXF(xr, xi);
  float complex w = square_ref(x) + CMPLXF(cr, ci);
  float complex q = clogf(w) / clogf(x);
  *er = crealf(q) - 1.0f;
  *ei = cimagf(q);
}

/* z raised to the complex power p with cpowf. */
void orbit_ref_cpow(float zr, float zi, float pr, float pi, float* vr, float* vi) {
  float complex v = cpowf(CMPLXF(zr, zi), CMPLXF(pr, pi));
  *vr = crealf(v);
  *vi = cimagf(v);
}
