// Preloaded into orbitane by the end-to-end scripts that need to know how
// frames were drawn: one line per presented frame (glXSwapBuffers) in the
// file FRAME_LOG names, "WHOLE WIDTH HEIGHT": WHOLE is 1 when the colour
// buffer was cleared since the last swap (a frame drawn from scratch) and 0
// when the frame was drawn over the last one; WIDTH x HEIGHT is the viewport
// it was drawn with. Lines are written with write(2) right after the swap.
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int cleared = 0;
static int out = -2; // -2: not opened yet

void glClear(GLbitfield mask) {
  static void (*real)(GLbitfield);
  if (!real) real = (void (*)(GLbitfield))dlsym(RTLD_NEXT, "glClear");
  if (mask & GL_COLOR_BUFFER_BIT) cleared = 1;
  real(mask);
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static void (*real)(Display*, GLXDrawable);
  if (!real) real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  real(dpy, drawable);
  if (out == -2) {
    const char* path = getenv("FRAME_LOG");
    out = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (out >= 0) {
    char line[64];
    int n = snprintf(line, sizeof line, "%d %d %d\n", cleared, viewport[2], viewport[3]);
    if (write(out, line, (size_t)n) < 0) out = -1;
  }
  cleared = 0;
}
