// The portable layer: the GL state every frame starts from, and the projection
// and default eye of every reshape. The eye looks straight down -z at the
// window-sized rectangle [0, w] x [0, h] of the plane z = 0, so the scene draws
// in pixel units; the field of view leaves a small margin around it.
#include "scrnsave_common.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

#include "orbitane.h"

extern "C" int scrnsave_init(whatever_configuration* bp, int width, int height) {
  return orbitane_init(bp, width, height);
}

extern "C" void scrnsave_draw(whatever_configuration* bp) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  // A kept frame is cleared by the scene, and only if it is drawn whole.
  if (!bp->back_kept) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  orbitane_draw(bp);
  glPopMatrix();
}

extern "C" int scrnsave_changed(whatever_configuration* bp) {
  return orbitane_changed(bp);
}

extern "C" void scrnsave_seed(unsigned long seed) {
  generator.seed(static_cast<uint32_t>(seed));
  norm_gen.distribution().reset(); // no value from the old seed kept for the next draw
}

extern "C" void scrnsave_reshape(whatever_configuration* bp, int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float h = float(height);
  float D = 3 * h;
  if (bp->is3d) {
    // A plane at z = zrad_extra spans exactly the window's height. The sum is
    // exact integer arithmetic, wide enough for the largest X window.
    long long sum = (long long)width * width + 2LL * height * height;
    double zrad_extra = 0.4 * std::sqrt(double(sum)) - 0.5 * height;
    double fovy = std::atan(height / (2 * (D - zrad_extra))) * 114.59165581759555;
    float aspect = 1 / (h / width);
    gluPerspective(fovy, aspect, 1, 10000000);
  } else {
    glOrtho(0, width, 0, height, -1, 1);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (bp->is3d)
    gluLookAt(0.5 * width, 0.5 * height, D, 0.5 * width, 0.5 * height, -0.5 * height, 0, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  orbitane_reshape(bp, width, height);
}
