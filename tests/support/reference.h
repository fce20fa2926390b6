// Reference computations shared by the tests, written independently of the
// code under test.
#pragma once

#include "orbitane_math.h"

// One whole step z*z + c with one rounding per operation, whatever the
// compiler would like to fuse.
inline cnum ref_step(cnum z, cnum c) {
  volatile float rr = z.real() * z.real();
  volatile float ii = z.imag() * z.imag();
  volatile float ri = z.real() * z.imag();
  volatile float ir = z.imag() * z.real();
  volatile float re = rr - ii;
  volatile float im = ri + ir;
  volatile float re_c = re + c.real();
  volatile float im_c = im + c.imag();
  return cnum(re_c, im_c);
}
