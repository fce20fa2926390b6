/* LD_PRELOAD shim that times the draw callback of the real program: from each
 * glXMakeCurrent to the glXSwapBuffers that follows it (the host's draw makes
 * the context current, draws, calls glFinish and swaps). One line per frame,
 * "SECONDS_SINCE_FIRST_FRAME MILLISECONDS", is written with write(2) after the
 * swap to the file named by ORBITANE_FRAME_TIMES_FILE. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static double frame_start = -1, first_frame = -1;
static int out = -2;

Bool glXMakeCurrent(Display* dpy, GLXDrawable drawable, GLXContext ctx) {
  static Bool (*real)(Display*, GLXDrawable, GLXContext);
  if (!real) real = (Bool(*)(Display*, GLXDrawable, GLXContext))dlsym(RTLD_NEXT, "glXMakeCurrent");
  frame_start = now();
  return real(dpy, drawable, ctx);
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static void (*real)(Display*, GLXDrawable);
  if (!real) real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
  real(dpy, drawable);
  double end = now();
  if (out == -2) {
    const char* path = getenv("ORBITANE_FRAME_TIMES_FILE");
    out = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  }
  if (out < 0 || frame_start < 0) return;
  if (first_frame < 0) first_frame = end;
  char line[64];
  int n = snprintf(line, sizeof line, "%.3f %.3f\n", end - first_frame, (end - frame_start) * 1e3);
  if (write(out, line, (size_t)n) < 0) out = -1;
  frame_start = -1;
}
