/* A stand-in for other X clients in the end-to-end tests.
 *   xclient window WxH   creates and maps a plain black window, prints its id,
 *                        and destroys it (keeping the connection) on SIGTERM.
 *   xclient delete ID    sends ID the window manager's WM_DELETE_WINDOW request.
 *   xclient resources T  sets the user's resources (RESOURCE_MANAGER) to T. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static volatile sig_atomic_t done = 0;
static void on_term(int sig) {
  (void)sig;
  done = 1;
}

static int make_window(Display* dpy, const char* size) {
  unsigned w = 0, h = 0;
  if (sscanf(size, "%ux%u", &w, &h) != 2) return 2;
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0,
                                   BlackPixel(dpy, DefaultScreen(dpy)));
  XStoreName(dpy, win, "xclient");
  XMapWindow(dpy, win);
  XSync(dpy, False);
  signal(SIGTERM, on_term);
  printf("0x%lx\n", win);
  fflush(stdout);
  while (!done)
    pause();
  /* Destroy it ourselves and stay connected, so the window's end is a
     DestroyWindow request rather than a client going away. */
  XDestroyWindow(dpy, win);
  XSync(dpy, False);
  sleep(1);
  return 0;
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

static int set_resources(Display* dpy, const char* text) {
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "RESOURCE_MANAGER", False),
                  XA_STRING, 8, PropModeReplace, (const unsigned char*)text, (int)strlen(text));
  XSync(dpy, False);
  return 0;
}

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy || argc != 3) {
    fprintf(stderr, "usage: xclient window WxH | delete ID | resources TEXT (with DISPLAY set)\n");
    return 2;
  }
  if (strcmp(argv[1], "window") == 0) return make_window(dpy, argv[2]);
  if (strcmp(argv[1], "delete") == 0) return send_delete(dpy, argv[2]);
  if (strcmp(argv[1], "resources") == 0) return set_resources(dpy, argv[2]);
  return 2;
}
