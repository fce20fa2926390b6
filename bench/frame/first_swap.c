/* LD_PRELOAD shim for measuring start-up: the first glXSwapBuffers of the
 * process is passed on, the X server is waited for (so the frame has been
 * presented), then the wall-clock time (CLOCK_REALTIME, seconds with
 * microseconds, as bash's $EPOCHREALTIME gives it) is written to the file
 * named by ORBITANE_FIRST_SWAP_FILE and the process exits with status 0. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  void (*real)(Display*, GLXDrawable) =
      (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
  real(dpy, drawable);
  XSync(dpy, False);
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  const char* path = getenv("ORBITANE_FIRST_SWAP_FILE");
  FILE* f = path ? fopen(path, "w") : NULL;
  if (f) {
    fprintf(f, "%lld.%06ld\n", (long long)ts.tv_sec, ts.tv_nsec / 1000);
    fclose(f);
  }
  _exit(0);
}
