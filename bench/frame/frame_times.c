/* LD_PRELOAD shim for the real program, or any GL program, of any build: it is
 * preloaded, not linked, so the same shim measures an older build too. Each
 * part is on only when its variable names a file.
 *
 * ORBITANE_FRAME_TIMES_FILE: one line per presented frame (glXSwapBuffers,
 *   or on Wayland eglSwapBuffers, or, where Mesa draws in software, the
 *   frame's read into a shared-memory buffer: glReadPixels as GL_BGRA,
 *   which nothing else in the program calls), "SECONDS_SINCE_FIRST_FRAME MILLISECONDS",
 *   the milliseconds from the glXMakeCurrent or eglMakeCurrent before it to
 *   the swap (the host's draw makes the context current, draws, on X calls
 *   glFinish, and swaps), 0 if there was none.
 * ORBITANE_UPLOADS_FILE: one line per texture upload (glTexImage2D,
 *   glTexSubImage2D) after the first frame, "SECONDS_SINCE_FIRST_FRAME WIDTH
 *   HEIGHT". The set-up's uploads come before the first frame and are left
 *   out; after it orbitane uploads its picture once per generation.
 * ORBITANE_MALLOC_INFO_FILE: on SIGUSR2, the next swap writes malloc_info()'s
 *   XML there (the heap's arenas, their free and used bytes). The swap is on
 *   the main thread outside malloc, where calling it is safe.
 *
 * Lines are written with write(2) after the swap or upload. */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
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
static int frames_out = -2, uploads_out = -2;
static volatile sig_atomic_t malloc_info_wanted = 0;

static int open_from(const char* variable) {
  const char* path = getenv(variable);
  return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
}

static void on_usr2(int sig) {
  (void)sig;
  malloc_info_wanted = 1;
}

/* Runs when the shim is loaded, before main: only sets up the signal when
 * asked to, so that the programs measured keep their default otherwise. */
__attribute__((constructor)) static void setup(void) {
  if (getenv("ORBITANE_MALLOC_INFO_FILE")) {
    struct sigaction sa = {0};
    sa.sa_handler = on_usr2;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &sa, NULL);
  }
}

static void write_malloc_info(void) {
  malloc_info_wanted = 0;
  const char* path = getenv("ORBITANE_MALLOC_INFO_FILE");
  FILE* f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  malloc_info(0, f);
  fclose(f);
}

Bool glXMakeCurrent(Display* dpy, GLXDrawable drawable, GLXContext ctx) {
  static Bool (*real)(Display*, GLXDrawable, GLXContext);
  if (!real) real = (Bool(*)(Display*, GLXDrawable, GLXContext))dlsym(RTLD_NEXT, "glXMakeCurrent");
  frame_start = now();
  return real(dpy, drawable, ctx);
}

/* A frame was presented: its line, and the heap's record if asked for. */
static void presented(void) {
  double end = now();
  if (malloc_info_wanted) write_malloc_info();
  if (frames_out == -2) frames_out = open_from("ORBITANE_FRAME_TIMES_FILE");
  if (first_frame < 0) first_frame = end;
  if (frames_out < 0) return;
  char line[64];
  double ms = frame_start < 0 ? 0 : (end - frame_start) * 1e3;
  int n = snprintf(line, sizeof line, "%.3f %.3f\n", end - first_frame, ms);
  if (write(frames_out, line, (size_t)n) < 0) frames_out = -1;
  frame_start = -1;
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static void (*real)(Display*, GLXDrawable);
  if (!real) real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
  real(dpy, drawable);
  presented();
}

EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
  static EGLBoolean (*real)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
  if (!real)
    real = (EGLBoolean(*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext))dlsym(RTLD_NEXT,
                                                                                "eglMakeCurrent");
  frame_start = now();
  return real(dpy, draw, read, ctx);
}

EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
  static EGLBoolean (*real)(EGLDisplay, EGLSurface);
  if (!real) real = (EGLBoolean(*)(EGLDisplay, EGLSurface))dlsym(RTLD_NEXT, "eglSwapBuffers");
  EGLBoolean done = real(dpy, surface);
  presented();
  return done;
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels) {
  static void (*real)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  if (!real)
    real = (void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))dlsym(RTLD_NEXT,
                                                                                  "glReadPixels");
  real(x, y, width, height, format, type, pixels);
  if (format == GL_BGRA) presented();
}

static void upload(int width, int height) {
  if (first_frame < 0) return;
  if (uploads_out == -2) uploads_out = open_from("ORBITANE_UPLOADS_FILE");
  if (uploads_out < 0) return;
  char line[64];
  int n = snprintf(line, sizeof line, "%.3f %d %d\n", now() - first_frame, width, height);
  if (write(uploads_out, line, (size_t)n) < 0) uploads_out = -1;
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  static void (*real)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  if (!real)
    real = (void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                     const void*))dlsym(RTLD_NEXT, "glTexImage2D");
  real(target, level, internalformat, width, height, border, format, type, pixels);
  if (pixels) upload(width, height); // without pixels it only allocates (the picture's copy)
}

void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                     GLsizei height, GLenum format, GLenum type, const void* pixels) {
  static void (*real)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  if (!real)
    real = (void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                     const void*))dlsym(RTLD_NEXT, "glTexSubImage2D");
  real(target, level, xoffset, yoffset, width, height, format, type, pixels);
  upload(width, height);
}
