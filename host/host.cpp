// The screensaver host: owns the process around a module.
//
// main() is one straight sequence: find the module and run its set-up, parse
// the command line, open the display, read the resources, make or adopt the
// window(s), initialise the module once per window, then loop forever. Each
// turn of the loop draws every window (and the FPS text when it is on),
// sleeps the module's pause in slices with events handled between them, and
// handles what is left. The process ends on a quit key, a window-manager
// close, SIGTERM/SIGINT, or the loss of the window or the X server; nothing
// is torn down, since the module keeps its state until exit.
//
// All of the host's state is in one object, `host`. Fatal start-up errors go
// through die(); X errors from calls that may fail for reasons outside our
// control are trapped around the call and turned into a message.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

#include "fps.h"
#include "host.h"
#include "quorvelshade.h"
#include "settings.h"

const char* progname = "orbitane";

namespace {

const long kSliceMicros = 100000; // longest sleep without looking at events and signals
// XOpenDisplay waits without limit for a server that accepts the connection
// but never answers; this is how long we let it try.
const int kConnectSeconds = 10;

// GLX protocol errors, as offsets from the extension's error base.
const int kGlxBadDrawable = 2, kGlxBadWindow = 12;

// GL draws into the canvas, a child of the window of the same size, and not
// into the window itself: the canvas changes size only when the host resizes
// it, and only to sizes the GL driver can draw (see lumatrove.cpp), however
// fast others resize the window. The root window is its own canvas: a child
// of the root would be a window of its own, and clients cannot resize the root.
struct HostWindow {
  Window window = 0;
  Window canvas = 0;
  void* closure = nullptr; // what the module's init returned for this window
  fps_state* fps = nullptr;
};

struct Host {
  struct quorvelshade_function_table* ft = nullptr;
  Settings settings;
  Display* dpy = nullptr;
  HostWindow windows[2];
  int nwindows = 0;
  bool foreign = false; // drawing into someone else's window (-root, -window-id)
  Atom wm_protocols = None, wm_delete_window = None;
  int glx_error_base = -1;
  XErrorHandler saved_handler = nullptr;
  int trapped_error = 0;
  // Set by SIGTERM/SIGINT; atomic because the connection watchdog reads it
  // from its own thread (a lock-free atomic is safe in a signal handler).
  std::atomic<int> stop{0};
};

Host host;

[[noreturn]] void quit(int status) {
  fflush(stdout);
  exit(status);
}

[[noreturn]] void window_gone(Window w) {
  fprintf(stderr, "%s: window 0x%lx was destroyed; exiting\n", progname, w);
  quit(0);
}

bool is_ours(Window w) {
  for (int i = 0; i < host.nwindows; ++i)
    if (host.windows[i].window == w || host.windows[i].canvas == w) return true;
  return false;
}

// A drawable error about a window we only borrowed means its owner destroyed
// it between our last look at the event queue and this request.
bool is_lost_window(const XErrorEvent* e) {
  bool core = e->error_code == BadWindow || e->error_code == BadDrawable;
  bool glx = host.glx_error_base >= 0 && (e->error_code == host.glx_error_base + kGlxBadDrawable ||
                                          e->error_code == host.glx_error_base + kGlxBadWindow);
  return host.foreign && ((core && is_ours(e->resourceid)) || glx);
}

int on_x_error(Display* dpy, XErrorEvent* e) {
  if (is_lost_window(e)) window_gone(host.windows[0].window);
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx)\n", progname, text,
          e->request_code, e->minor_code, e->resourceid);
  quit(1);
}

int on_x_io_error(Display* dpy) {
  fprintf(stderr, "%s: lost the connection to X display \"%s\"\n", progname, DisplayString(dpy));
  quit(1);
}

int on_trapped_error(Display*, XErrorEvent* e) {
  if (!host.trapped_error) host.trapped_error = e->error_code;
  return 0;
}

void on_signal(int) {
  host.stop = 1;
}

void check_stop() {
  if (host.stop) quit(0);
}

// Runs beside XOpenDisplay, which cannot be interrupted: Xlib retries its
// reads after a signal. Ends the process when the server has not answered in
// time or a stop was requested. _exit, since the main thread is still inside
// Xlib and nothing at all has been set up that needs tearing down.
struct ConnectWatchdog {
  const char* name;
  pthread_t thread;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t done_cond;
  bool done = false;

  explicit ConnectWatchdog(const char* display_name) : name(display_name) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC); // immune to changes of the date
    pthread_cond_init(&done_cond, &attr);
    pthread_condattr_destroy(&attr);
    if (pthread_create(&thread, nullptr, run, this) != 0) die("cannot start a thread");
  }
  ~ConnectWatchdog() {
    pthread_mutex_lock(&mutex);
    done = true;
    pthread_cond_signal(&done_cond);
    pthread_mutex_unlock(&mutex);
    pthread_join(thread, nullptr);
    pthread_cond_destroy(&done_cond);
  }

  static void* run(void* arg) {
    ConnectWatchdog* w = static_cast<ConnectWatchdog*>(arg);
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kConnectSeconds;
    pthread_mutex_lock(&w->mutex);
    while (!w->done) {
      // Wake every slice to honour a stop request promptly.
      timespec wake;
      clock_gettime(CLOCK_MONOTONIC, &wake);
      wake.tv_nsec += kSliceMicros * 1000;
      if (wake.tv_nsec >= 1000000000) {
        wake.tv_sec++;
        wake.tv_nsec -= 1000000000;
      }
      int rc = pthread_cond_timedwait(&w->done_cond, &w->mutex, &wake);
      if (w->done) break;
      if (host.stop) _exit(0);
      if (rc == ETIMEDOUT &&
          (wake.tv_sec > deadline.tv_sec ||
           (wake.tv_sec == deadline.tv_sec && wake.tv_nsec >= deadline.tv_nsec))) {
        fprintf(stderr, "%s: X display \"%s\" did not answer within %d seconds\n", progname,
                w->name, kConnectSeconds);
        _exit(1);
      }
    }
    pthread_mutex_unlock(&w->mutex);
    return nullptr;
  }
};

// ---- start-up steps, in the order main() runs them ----

void open_display() {
  const char* name =
      host.settings.display_name.empty() ? nullptr : host.settings.display_name.c_str();
  const char* env = getenv("DISPLAY");
  if (!name && (!env || !*env))
    die("cannot open display: DISPLAY is not set and no -display given");
  {
    ConnectWatchdog watchdog(XDisplayName(name));
    host.dpy = XOpenDisplay(name);
  }
  if (!host.dpy) die("cannot open display \"%s\"", XDisplayName(name));
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  int event_base;
  if (!glXQueryExtension(host.dpy, &host.glx_error_base, &event_base)) host.glx_error_base = -1;
  host.wm_protocols = XInternAtom(host.dpy, "WM_PROTOCOLS", False);
  host.wm_delete_window = XInternAtom(host.dpy, "WM_DELETE_WINDOW", False);
}

// Saver daemons (MATE's, Xfce's) run the command of a desktop entry, here
// "orbitane -root", with the window they want drawn in named by
// XSCREENSAVER_WINDOW. Unset or empty: 0, draw on the root as asked.
Window saver_window() {
  const char* text = getenv("XSCREENSAVER_WINDOW");
  if (!text || !*text) return 0;
  Window w = 0;
  if (!parse_window_id(text, w))
    die("XSCREENSAVER_WINDOW=\"%s\" is not a window id (decimal or 0x-hex)", text);
  return w;
}

// Starts at 1 x 1: the module's set-up sizes it once it knows what GL can draw.
Window make_canvas(Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(host.dpy, w, &a);
  if (w == a.root) return w;
  XSetWindowAttributes sa;
  sa.background_pixmap = None; // no flash of a background between frames
  Window canvas = XCreateWindow(host.dpy, w, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixmap, &sa);
  XMapWindow(host.dpy, canvas);
  return canvas;
}

void add_window(Window w) {
  host.windows[host.nwindows].window = w;
  host.windows[host.nwindows].canvas = make_canvas(w);
  host.windows[host.nwindows].fps = fps_new();
  host.nwindows++;
}

// A window of another client (or the root): only watch its size and its end.
// `source` says where the id came from, for the message when it is wrong.
void adopt_window(Window w, const char* source) {
  XWindowAttributes xgwa;
  x_trap_begin(host.dpy);
  Status ok = XGetWindowAttributes(host.dpy, w, &xgwa);
  if (x_trap_end(host.dpy) || !ok) die("%s 0x%lx (%lu): no such window", source, w, w);
  x_trap_begin(host.dpy);
  XSelectInput(host.dpy, w, StructureNotifyMask | ExposureMask);
  if (x_trap_end(host.dpy)) die("cannot watch window 0x%lx", w);
  host.foreign = true;
  add_window(w);
}

// Our own top-level window on a GL visual, black from the moment it appears.
void create_window(int argc, char** argv, int index) {
  const Settings& s = host.settings;
  Display* dpy = host.dpy;
  Screen* screen = DefaultScreenOfDisplay(dpy);
  Visual* visual = host.ft->pick_visual_hook(screen);
  if (!visual || !host.ft->validate_visual_hook(screen, "gl", visual))
    die("no OpenGL visual (RGBA, double-buffered, with depth buffer) on screen %d",
        XScreenNumberOfScreen(screen));
  XVisualInfo want;
  want.visualid = XVisualIDFromVisual(visual);
  int n = 0;
  XVisualInfo* vi = XGetVisualInfo(dpy, VisualIDMask, &want, &n);
  if (!vi) die("visual 0x%lx vanished", want.visualid);
  int depth = vi->depth;
  XFree(vi);

  Window root = RootWindowOfScreen(screen);
  XSetWindowAttributes a;
  a.colormap = XCreateColormap(dpy, root, visual, AllocNone);
  XColor black = {};
  XAllocColor(dpy, a.colormap, &black);
  a.background_pixel = black.pixel;
  a.border_pixel = black.pixel;
  a.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask | ExposureMask;

  int x = s.x, y = s.y;
  if (s.geometry_flags & XNegative) x += WidthOfScreen(screen) - static_cast<int>(s.width);
  if (s.geometry_flags & YNegative) y += HeightOfScreen(screen) - static_cast<int>(s.height);
  if (index == 1) x += static_cast<int>(s.width); // side by side, so both can be seen
  Window w = XCreateWindow(dpy, root, x, y, s.width, s.height, 0, depth, InputOutput, visual,
                           CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);

  XSizeHints size = {};
  size.flags = PSize | ((s.geometry_flags & (XValue | YValue)) ? USPosition | PPosition : 0);
  size.x = x;
  size.y = y;
  size.width = static_cast<int>(s.width);
  size.height = static_cast<int>(s.height);
  XClassHint cls;
  std::string instance = s.instance, klass = host.ft->progclass;
  cls.res_name = &instance[0];
  cls.res_class = &klass[0];
  std::string title = index == 0 ? s.instance : s.instance + " (2)";
  char* title_p = &title[0];
  XTextProperty name;
  XStringListToTextProperty(&title_p, 1, &name);
  XSetWMProperties(dpy, w, &name, &name, argv, argc, &size, nullptr, &cls);
  XFree(name.value);
  XSetWMProtocols(dpy, w, &host.wm_delete_window, 1);
  XMapRaised(dpy, w);
  XClearWindow(dpy, w);
  add_window(w);
}

void install_signal_handlers() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// The module starts its worker threads during init; they inherit this mask,
// so SIGTERM/SIGINT always land on the main thread and cut its sleep short.
void init_windows() {
  sigset_t stops, old;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  XSync(host.dpy, False);
  // A module that runs out of memory while building its scene gets a message
  // and status 1 rather than an abort with a core dump.
  try {
    for (int i = 0; i < host.nwindows; ++i)
      host.windows[i].closure =
          host.ft->init_cb(host.dpy, host.windows[i].canvas, host.ft->setup_arg);
  } catch (const std::bad_alloc&) {
    die("out of memory");
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// ---- the frame loop ----

HostWindow* find_window(Window w) {
  for (int i = 0; i < host.nwindows; ++i)
    if (host.windows[i].window == w) return &host.windows[i];
  return nullptr;
}

// What a screensaver does with input nobody else wanted: quit keys end it,
// anything else but a lone modifier rings the bell.
void default_event(const XEvent& ev) {
  if (ev.type == ButtonPress) {
    XBell(host.dpy, 0);
  } else if (ev.type == KeyPress) {
    XKeyEvent key = ev.xkey;
    char chars[8];
    KeySym sym = NoSymbol;
    int n = XLookupString(&key, chars, sizeof chars, &sym, nullptr);
    if (IsModifierKey(sym)) return;
    bool ctrl_c =
        (n == 1 && chars[0] == 3) || ((sym == XK_c || sym == XK_C) && (key.state & ControlMask));
    if (sym == XK_q || sym == XK_Q || sym == XK_Escape || ctrl_c) quit(0);
    XBell(host.dpy, 0);
  }
}

void handle_event(XEvent& ev) {
  HostWindow* hw = find_window(ev.xany.window);
  if (!hw) return;
  switch (ev.type) {
  case ConfigureNotify:
    host.ft->reshape_cb(host.dpy, hw->canvas, hw->closure, ev.xconfigure.width,
                        ev.xconfigure.height);
    break;
  case DestroyNotify:
    if (ev.xdestroywindow.window == hw->window) window_gone(hw->window);
    break;
  case ClientMessage:
    if (ev.xclient.message_type == host.wm_protocols && ev.xclient.format == 32 &&
        static_cast<Atom>(ev.xclient.data.l[0]) == host.wm_delete_window)
      quit(0);
    break;
  default:
    if (!host.ft->event_cb || !host.ft->event_cb(host.dpy, hw->canvas, hw->closure, &ev))
      default_event(ev);
  }
}

void handle_pending_events() {
  while (XPending(host.dpy)) {
    XEvent ev;
    XNextEvent(host.dpy, &ev);
    handle_event(ev);
    check_stop();
  }
}

long long monotonic_micros() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// A signal interrupts the nanosleep, so a stop request waits for no slice.
void sleep_with_events(unsigned long micros) {
  long long deadline = monotonic_micros() + static_cast<long long>(micros);
  for (;;) {
    check_stop();
    long long left = deadline - monotonic_micros();
    if (left <= 0) return;
    long long slice = left < kSliceMicros ? left : kSliceMicros;
    timespec t = {static_cast<time_t>(slice / 1000000), static_cast<long>(slice % 1000000) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
    check_stop();
    handle_pending_events();
  }
}

[[noreturn]] void run() {
  for (;;) {
    unsigned long pause = 0;
    for (int i = 0; i < host.nwindows; ++i) {
      check_stop();
      HostWindow& hw = host.windows[i];
      unsigned long p = host.ft->draw_cb(host.dpy, hw.canvas, hw.closure);
      if (host.settings.fps && host.ft->fps_cb)
        host.ft->fps_cb(host.dpy, hw.canvas, hw.fps, hw.closure);
      if (i == 0 || p < pause) pause = p;
    }
    sleep_with_events(pause);
    handle_pending_events();
  }
}

} // namespace

void die(const char* format, ...) {
  fprintf(stderr, "%s: ", progname);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  quit(1);
}

const Settings& host_settings() {
  return host.settings;
}

void x_trap_begin(Display* dpy) {
  XSync(dpy, False); // errors of earlier requests are not this call's
  host.trapped_error = 0;
  host.saved_handler = XSetErrorHandler(on_trapped_error);
}

int x_trap_end(Display* dpy) {
  XSync(dpy, False);
  XSetErrorHandler(host.saved_handler);
  return host.trapped_error;
}

int main(int argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = strrchr(argv[0], '/');
    progname = slash ? slash + 1 : argv[0];
  }
  // From here on a stop request is remembered and honoured at the next
  // check, so SIGTERM always ends the program with status 0.
  install_signal_handlers();
  host.ft = quorvelshade_function_table;
  host.ft->setup_cb(host.ft, host.ft->setup_arg);

  std::string error;
  if (!settings_parse(host.settings, argc, argv, host.ft, error)) {
    fprintf(stderr, "%s: %s\n", progname, error.c_str());
    settings_usage(stderr, host.ft);
    return 1;
  }
  if (host.settings.help) {
    settings_usage(stdout, host.ft);
    return 0;
  }
  if (host.settings.version) {
    printf("orbitane %s\n", ORBITANE_VERSION);
    return 0;
  }

  // The software GL driver allocates and frees buffers of about 100 KB every
  // frame; by default the C library hands the top of the heap back to the
  // kernel each time and faults it in again on the next frame, which doubles
  // the frame time. Keep up to 64 MB of freed heap instead.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);

  open_display();
  bool usable = settings_load(host.settings, XResourceManagerString(host.dpy), host.ft, error);
  for (const std::string& w : host.settings.warnings)
    fprintf(stderr, "%s: %s\n", progname, w.c_str());
  if (!usable) die("%s", error.c_str());
  const Settings& s = host.settings;
  if (s.window_id)
    adopt_window(s.window_id, s.window_source.c_str());
  else if (s.root && saver_window())
    adopt_window(saver_window(), "XSCREENSAVER_WINDOW");
  else if (s.root)
    adopt_window(DefaultRootWindow(host.dpy), "root window");
  else
    for (int i = 0; i < (s.dual ? 2 : 1); ++i)
      create_window(argc, argv, i);

  check_stop();
  init_windows();
  run();
}
