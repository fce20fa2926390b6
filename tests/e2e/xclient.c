/* A stand-in for other X clients in the end-to-end tests. Windows and pixmaps
 * are made on the default screen of DISPLAY (":N.1" for screen 1), with that
 * screen's default visual and depth.
 *   xclient window WxH [input-only]
 *                        creates and maps a plain black window (an InputOnly
 *                        one with "input-only"), prints its id, and destroys it
 *                        (keeping the connection) on SIGTERM.
 *   xclient pixmap WxH   creates a pixmap, prints its id, and keeps it until
 *                        SIGTERM.
 *   xclient destroy ID   destroys window ID, whoever owns it; status 1 if
 *                        there is no such window.
 *   xclient destroy-next MS
 *                        prints "ready" once it watches the screen, waits for
 *                        the next top-level window to be mapped, destroys it
 *                        MS milliseconds later and prints its id.
 *   xclient delete ID    sends ID the window manager's WM_DELETE_WINDOW request.
 *   xclient reparent ID PARENT
 *                        makes window ID a child of window PARENT at 0,0, as a
 *                        reparenting window manager puts a window in its frame.
 *   xclient own SELECTION
 *                        takes ownership of SELECTION (e.g. _NET_WM_CM_S0, as a
 *                        compositing manager does), prints "ready" and keeps it
 *                        until SIGTERM.
 *   xclient resources T  sets the user's resources (RESOURCE_MANAGER) to T.
 *   xclient cursor       prints how many pixels of the cursor the pointer shows
 *                        now are not wholly transparent (0: an invisible cursor). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t done = 0;
static void on_term(int sig) {
  (void)sig;
  done = 1;
}

static int x_error = 0;
static int on_x_error(Display* dpy, XErrorEvent* e) {
  (void)dpy;
  x_error = e->error_code;
  return 0;
}

/* The scripts end the server under the helper's feet; that is no news. */
static int on_io_error(Display* dpy) {
  (void)dpy;
  _exit(1);
}

/* Prints the id for the script, then sleeps until SIGTERM. */
static void announce_and_wait(unsigned long id) {
  signal(SIGTERM, on_term);
  printf("0x%lx\n", id);
  fflush(stdout);
  while (!done)
    pause();
}

static int make_window(Display* dpy, const char* size, const char* kind) {
  unsigned w = 0, h = 0;
  if (sscanf(size, "%ux%u", &w, &h) != 2) return 2;
  Window win;
  if (kind && strcmp(kind, "input-only") == 0) {
    XSetWindowAttributes a;
    memset(&a, 0, sizeof a);
    win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0, InputOnly, CopyFromParent, 0,
                        &a);
  } else if (!kind) {
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0,
                              BlackPixel(dpy, DefaultScreen(dpy)));
  } else {
    return 2;
  }
  XStoreName(dpy, win, "xclient");
  XMapWindow(dpy, win);
  XSync(dpy, False);
  announce_and_wait(win);
  /* Destroy it ourselves and stay connected, so the window's end is a
     DestroyWindow request rather than a client going away. */
  XDestroyWindow(dpy, win);
  XSync(dpy, False);
  sleep(1);
  return 0;
}

static int make_pixmap(Display* dpy, const char* size) {
  unsigned w = 0, h = 0;
  if (sscanf(size, "%ux%u", &w, &h) != 2) return 2;
  Pixmap p = XCreatePixmap(dpy, DefaultRootWindow(dpy), w, h,
                           (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)));
  XSync(dpy, False);
  announce_and_wait(p);
  return 0;
}

static int destroy(Display* dpy, const char* id) {
  XDestroyWindow(dpy, strtoul(id, NULL, 0));
  XSync(dpy, False);
  if (x_error) fprintf(stderr, "xclient: cannot destroy %s (X error %d)\n", id, x_error);
  return x_error ? 1 : 0;
}

/* The window of another client, caught as soon as the server maps it: a
   script polling for it would see it far later than its owner's next
   requests, so the early moments of a start-up could not be reached. Mapped,
   not created: a program may make unmapped windows of its own for other
   purposes first, but the one the user sees is mapped. */
static int destroy_next(Display* dpy, const char* ms_text) {
  long ms = strtol(ms_text, NULL, 10);
  if (ms < 0) return 2;
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  printf("ready\n");
  fflush(stdout);
  XEvent ev;
  do
    XNextEvent(dpy, &ev);
  while (ev.type != MapNotify);
  Window w = ev.xmap.window;
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  printf("0x%lx\n", w);
  fflush(stdout);
  return x_error ? 1 : 0;
}

static int send_delete(Display* dpy, const char* id) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = strtoul(id, NULL, 0);
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
  XSync(dpy, False);
  return 0;
}

static int reparent(Display* dpy, const char* id, const char* parent) {
  XReparentWindow(dpy, strtoul(id, NULL, 0), strtoul(parent, NULL, 0), 0, 0);
  XSync(dpy, False);
  if (x_error) fprintf(stderr, "xclient: cannot reparent %s (X error %d)\n", id, x_error);
  return x_error ? 1 : 0;
}

static int own_selection(Display* dpy, const char* name) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  Atom selection = XInternAtom(dpy, name, False);
  XSetSelectionOwner(dpy, selection, w, CurrentTime);
  XSync(dpy, False);
  if (XGetSelectionOwner(dpy, selection) != w) return 1;
  signal(SIGTERM, on_term);
  printf("ready\n");
  fflush(stdout);
  while (!done)
    pause();
  return 0;
}

static int set_resources(Display* dpy, const char* text) {
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "RESOURCE_MANAGER", False),
                  XA_STRING, 8, PropModeReplace, (const unsigned char*)text, (int)strlen(text));
  XSync(dpy, False);
  return 0;
}

static int cursor_pixels(Display* dpy) {
  int event_base, error_base;
  if (!XFixesQueryExtension(dpy, &event_base, &error_base)) return 1;
  XFixesCursorImage* image = XFixesGetCursorImage(dpy);
  if (!image) return 1;
  long shown = 0;
  for (long i = 0; i < (long)image->width * image->height; ++i)
    if (image->pixels[i] >> 24) shown++; /* ARGB: any alpha */
  printf("%ld\n", shown);
  XFree(image);
  return 0;
}

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (dpy && argc == 2 && strcmp(argv[1], "cursor") == 0) return cursor_pixels(dpy);
  if (!dpy || argc < 3 || argc > 4) {
    fprintf(stderr, "usage: xclient window WxH [input-only] | pixmap WxH | destroy ID | "
                    "destroy-next MS | delete ID | reparent ID PARENT | own SELECTION | "
                    "resources TEXT | cursor (with DISPLAY set)\n");
    return 2;
  }
  XSetIOErrorHandler(on_io_error);
  /* Errors are counted, not fatal: a window may be gone before its owner
     destroys it, which is what some tests are about. */
  XSetErrorHandler(on_x_error);
  const char* cmd = argv[1];
  if (strcmp(cmd, "window") == 0) return make_window(dpy, argv[2], argc == 4 ? argv[3] : NULL);
  if (strcmp(cmd, "reparent") == 0 && argc == 4) return reparent(dpy, argv[2], argv[3]);
  if (argc != 3) return 2;
  if (strcmp(cmd, "pixmap") == 0) return make_pixmap(dpy, argv[2]);
  if (strcmp(cmd, "destroy") == 0) return destroy(dpy, argv[2]);
  if (strcmp(cmd, "destroy-next") == 0) return destroy_next(dpy, argv[2]);
  if (strcmp(cmd, "delete") == 0) return send_delete(dpy, argv[2]);
  if (strcmp(cmd, "resources") == 0) return set_resources(dpy, argv[2]);
  if (strcmp(cmd, "own") == 0) return own_selection(dpy, argv[2]);
  return 2;
}
