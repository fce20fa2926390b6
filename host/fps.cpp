// The frames-per-second overlay.
//
// fps_compute() runs once per frame after the module has drawn: it counts the
// frame and, once a second, turns the count and the process's CPU time into
// the text. The glyphs are our own bitmap font (font.h), compiled into display
// lists in the context current at the first call (each window has its own
// state, so each context gets its own lists); nothing here asks the window
// system for anything, so every backend shows the same overlay. fps_draw()
// puts the text in the lower left corner under its own orthographic
// projection and restores all the GL state it touches, so the scene's next
// frame is unaffected.
#include "fps.h"

#include <GL/gl.h>
#include <sys/resource.h>

#include <cstdio>
#include <initializer_list>

#include "clock.h"
#include "font.h"

struct fps_state {
  GLuint font = 0; // the font's display lists; 0 before the first frame or when GL had none
  bool font_tried = false;
  // Start of the current one-second window in microseconds; -1 before the first frame.
  long long since = -1;
  double cpu_since = 0;
  int frames = 0;
  char text[64] = "FPS: --  CPU: --%";
};

namespace {

const long long kSecond = 1000000; // how often the text changes, in microseconds
const int kMargin = 10; // pixels from the text's box to the window's left and bottom edges

// User and system time of the whole process, worker threads included.
double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void draw_text(const fps_state* f, int x, int y, float grey) {
  glColor3f(grey, grey, grey);
  glRasterPos2i(x, y); // also latches the colour as the raster colour
  font_draw(f->font, f->text);
}

} // namespace

fps_state* fps_new() {
  return new fps_state();
}

void fps_free(fps_state* f) {
  delete f;
}

void fps_compute(fps_state* f) {
  if (!f->font_tried) {
    f->font_tried = true;
    f->font = font_make_lists();
  }
  const long long now = monotonic_micros();
  if (f->since < 0) {
    f->since = now;
    f->cpu_since = cpu_seconds();
    return;
  }
  f->frames++;
  if (now - f->since < kSecond) return;
  const double elapsed = double(now - f->since) / kSecond, cpu = cpu_seconds();
  snprintf(f->text, sizeof f->text, "FPS: %.1f  CPU: %.0f%%", f->frames / elapsed,
           100.0 * (cpu - f->cpu_since) / elapsed);
  f->frames = 0;
  f->since = now;
  f->cpu_since = cpu;
}

bool fps_due(const fps_state* f) {
  return f->since < 0 || monotonic_micros() - f->since >= kSecond;
}

void fps_draw(fps_state* f, int width, int height) {
  if (!f->font || width <= 0 || height <= 0) return;
  const int x = kMargin, y = kMargin + kFontDescent; // the baseline's left end

  glPushAttrib(GL_ALL_ATTRIB_BITS); // enables, colour, raster position, viewport
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, width, height);
  for (GLenum cap : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_FOG, GL_CULL_FACE})
    glDisable(cap);
  // A dark shadow one pixel off keeps the text readable on a bright picture.
  draw_text(f, x + 1, y - 1, 0.0f);
  draw_text(f, x, y, 1.0f);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib(); // also restores the matrix mode
}
