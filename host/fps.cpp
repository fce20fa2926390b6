// The frames-per-second overlay.
//
// fps_compute() runs once per frame after the module has drawn: it counts the
// frame and, once a second, turns the count and the process's CPU time into
// the text. The font is the server's "fixed", turned into display lists with
// glXUseXFont in the context current at the first call (each window has its
// own state, so each context gets its own lists). fps_draw() puts the text in
// the lower left corner under its own orthographic projection and restores
// all the GL state it touches, so the scene's next frame is unaffected.
#include "fps.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "process.h"

struct fps_state {
  XFontStruct* font = nullptr;
  bool font_tried = false;
  GLuint list_base = 0;
  double since = -1; // start of the current one-second window; -1 before the first frame
  double cpu_since = 0;
  int frames = 0;
  char text[64] = "FPS: --  CPU: --%";
};

namespace {

const int kFirstChar = 32, kCharCount = 95; // printable ASCII

double wall_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// User and system time of the whole process, worker threads included.
double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void load_font(fps_state* f, Display* dpy) {
  f->font_tried = true;
  f->font = XLoadQueryFont(dpy, "fixed");
  if (!f->font) {
    fprintf(stderr, "%s: no \"fixed\" font on this display; no FPS text\n", progname);
    return;
  }
  f->list_base = glGenLists(kCharCount);
  glXUseXFont(f->font->fid, kFirstChar, kCharCount, f->list_base);
  // Mesa flags GL_OUT_OF_MEMORY for glyphs without pixels (the space) although
  // the lists come out right; don't leave that error pending in the frame.
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Blank glyphs come out of glXUseXFont without an advance on some servers,
// so spaces move the raster position by hand ("fixed" is monospaced).
void draw_text(const fps_state* f, int x, int y, float grey) {
  glColor3f(grey, grey, grey);
  glRasterPos2i(x, y);
  for (const char* c = f->text; *c; ++c) {
    if (*c == ' ')
      glBitmap(0, 0, 0, 0, static_cast<GLfloat>(f->font->max_bounds.width), 0, nullptr);
    else if (*c >= kFirstChar && *c < kFirstChar + kCharCount)
      glCallList(f->list_base + static_cast<GLuint>(*c - kFirstChar));
  }
}

} // namespace

fps_state* fps_new() {
  return new fps_state();
}

void fps_compute(fps_state* f, Display* dpy) {
  if (!f->font_tried) load_font(f, dpy);
  double now = wall_seconds();
  if (f->since < 0) {
    f->since = now;
    f->cpu_since = cpu_seconds();
    return;
  }
  f->frames++;
  double elapsed = now - f->since;
  if (elapsed < 1.0) return;
  double cpu = cpu_seconds();
  snprintf(f->text, sizeof f->text, "FPS: %.1f  CPU: %.0f%%", f->frames / elapsed,
           100.0 * (cpu - f->cpu_since) / elapsed);
  f->frames = 0;
  f->since = now;
  f->cpu_since = cpu;
}

bool fps_due(const fps_state* f) {
  return f->since < 0 || wall_seconds() - f->since >= 1.0;
}

void fps_draw(fps_state* f, int width, int height) {
  if (!f->font || width <= 0 || height <= 0) return;
  int x = 10, y = 10 + f->font->descent;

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
