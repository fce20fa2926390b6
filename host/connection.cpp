// The X connection, X errors, signals, and every way the program ends.
//
// orbitane keeps nothing: no file, no state between runs. So every end is
// immediate (_exit), from wherever the program is, including inside a frame
// the GL driver takes seconds to render or inside the driver's own set-up:
//   - SIGTERM and SIGINT end it with status 0 from the signal handler, and
//     so does the end of the parent process where the program follows it;
//   - the window we draw into destroyed: a line naming it, status 0;
//   - the X server lost: "lost the connection to the X server", status 1,
//     also when the driver crashes on the dead connection before Xlib notices;
//   - an allocation failure, also a std::bad_alloc from inside the driver:
//     "out of memory", status 1;
//   - any other fatal error: one line through die(), status 1.
// The connection's time limit is an alarm, not a thread: XOpenDisplay cannot
// be interrupted, and the handler ends the program from inside it.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host.h"
#include "quorvelshade.h"
#include "settings.h"

const char* progname = "orbitane";
Host host;

namespace {

// XOpenDisplay waits without limit for a server that accepts the connection
// but never answers; this is how long we let it try.
const unsigned kConnectSeconds = 10;
// GLX protocol errors, as offsets from the extension's error base.
const int kGlxBadDrawable = 2, kGlxBadWindow = 12;

// Read by signal handlers, so plain and set before they can matter.
volatile sig_atomic_t x_fd = -1;
char timeout_message[256];

bool trapping = false;
XErrorEvent trapped = {}; // the first error inside the trap; error_code 0: none

// write(2) only: these run inside signal handlers.
void say(const char* text) {
  const char* parts[] = {progname, ": ", text, "\n"};
  for (const char* p : parts) {
    ssize_t ignored = write(STDERR_FILENO, p, strlen(p));
    (void)ignored;
  }
}

void on_stop_signal(int) {
  _exit(0);
}

void on_alarm(int) {
  ssize_t ignored = write(STDERR_FILENO, timeout_message, strlen(timeout_message));
  (void)ignored;
  _exit(1);
}

// The server closed the connection (it died or dropped us): the kernel marks
// the socket hung up whatever data is still unread.
bool connection_dead() {
  if (x_fd < 0) return false;
  pollfd p = {x_fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

// Under an address-space limit (ulimit -v) the driver's C code may crash on
// a failed allocation instead of reporting it; within this much of the
// limit a crash is taken for one.
const unsigned long kNearLimitBytes = 64ul << 20;

unsigned long parse_ulong(const char* p) {
  unsigned long v = 0;
  while (*p >= '0' && *p <= '9')
    v = v * 10 + static_cast<unsigned long>(*p++ - '0');
  return v;
}

bool near_memory_limit() {
  rlimit lim;
  if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return false;
  int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return false;
  char buf[64] = {};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  unsigned long size = parse_ulong(buf) * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
  return size + kNearLimitBytes >= lim.rlim_cur;
}

// A crash: ours to explain only when the connection is gone or memory ran
// out; anything else is a real fault and gets the default action (a core).
// So does a crash signal another process sent (kill, sigqueue, tgkill): it
// is no fault of ours, and whoever sent it asked for that action. abort()
// inside the driver is a signal we send ourselves, and is still explained.
void on_fault(int sig, siginfo_t* info, void*) {
  bool sent_from_outside = info && info->si_code <= 0 && info->si_pid != getpid();
  if (sent_from_outside) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  if (connection_dead()) {
    say("lost the connection to the X server");
    _exit(1);
  }
  if (near_memory_limit()) {
    say("out of memory");
    _exit(1);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_terminate() {
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    _exit(1);
  } catch (...) {
  }
  say("internal error: an exception was not caught");
  abort();
}

int on_x_io_error(Display*) {
  say("lost the connection to the X server");
  _exit(1);
}

bool is_drawable_error(const XErrorEvent* e) {
  return e->error_code == BadWindow || e->error_code == BadDrawable;
}

bool is_glx_drawable_error(const XErrorEvent* e) {
  return host.glx_error_base >= 0 && (e->error_code == host.glx_error_base + kGlxBadDrawable ||
                                      e->error_code == host.glx_error_base + kGlxBadWindow);
}

// The window a GLX drawable error is about. The drawable is most often the
// canvas itself; where the driver made a GLX drawable of its own the error
// belongs to the drawable being drawn, and with one window there is no doubt.
Window glx_error_window(const XErrorEvent* e) {
  if (Window w = user_window_of(e->resourceid)) return w;
  if (Window w = user_window_of(glXGetCurrentDrawable())) return w;
  return host.nwindows == 1 ? host.windows[0].window : 0;
}

int on_x_error(Display* dpy, XErrorEvent* e) {
  if (trapping) {
    if (!trapped.error_code) trapped = *e;
    return 0;
  }
  // A drawable error about a window we draw into means someone destroyed it
  // between our last look at the event queue and this request.
  Window user = user_window_of(e->resourceid);
  if (is_drawable_error(e) && user) window_gone(user);
  if (is_glx_drawable_error(e))
    if (Window w = glx_error_window(e)) window_gone(w);
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  die("X error: %s (request %d.%d, resource 0x%lx)", text, e->request_code, e->minor_code,
      e->resourceid);
}

} // namespace

void quit(int status) {
  fflush(stdout);
  _exit(status);
}

void die(const char* format, ...) {
  fprintf(stderr, "%s: ", progname);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  quit(1);
}

void window_gone(Window w) {
  const HostWindow* hw = find_window(w);
  if (hw)
    fprintf(stderr, "%s: %s was destroyed; exiting\n", progname, hw->name.c_str());
  else
    fprintf(stderr, "%s: window 0x%lx was destroyed; exiting\n", progname, w);
  quit(0);
}

void install_process_handlers() {
  struct sigaction sa = {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_stop_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_alarm;
  sigaction(SIGALRM, &sa, nullptr);
  sa.sa_sigaction = on_fault;
  sa.sa_flags = SA_SIGINFO;
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    sigaction(sig, &sa, nullptr);
  // A write to a server that has gone then fails with EPIPE, which Xlib
  // hands to on_x_io_error, instead of ending the program by the signal.
  signal(SIGPIPE, SIG_IGN);
  std::set_terminate(on_terminate);
  // Global in Xlib, and in force before the connection exists, so that a
  // server lost while connecting gets our message and not Xlib's.
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
}

void open_display() {
  const std::string& given = host.settings.display_name;
  const char* name = given.empty() ? nullptr : given.c_str();
  const char* env = getenv("DISPLAY");
  if (!name && (!env || !*env))
    die("cannot open display: DISPLAY is not set and no -display given");
  std::string display = shown(XDisplayName(name));
  snprintf(timeout_message, sizeof timeout_message,
           "%s: X display \"%s\" did not answer within %u seconds\n", progname, display.c_str(),
           kConnectSeconds);
  alarm(kConnectSeconds);
  host.dpy = XOpenDisplay(name);
  alarm(0);
  if (!host.dpy) die("cannot open display \"%s\"", display.c_str());
  x_fd = ConnectionNumber(host.dpy);
  // Checked once, here, for every mode: without GLX no window can be drawn.
  int opcode, event_base;
  if (!XQueryExtension(host.dpy, "GLX", &opcode, &event_base, &host.glx_error_base))
    die("display %s has no GLX extension", shown(DisplayString(host.dpy)).c_str());
  host.wm_protocols = XInternAtom(host.dpy, "WM_PROTOCOLS", False);
  host.wm_delete_window = XInternAtom(host.dpy, "WM_DELETE_WINDOW", False);
}

void x_check_connection() {
  XSync(host.dpy, False); // a lost server calls on_x_io_error here
  if (connection_dead()) on_x_io_error(host.dpy);
}

void x_trap_begin() {
  // An inner trap would end the outer one early and lose its error.
  if (trapping) die("internal error: an X error trap inside another");
  XSync(host.dpy, False); // errors of earlier requests are not this call's
  trapping = true;
  trapped = XErrorEvent{};
}

int x_trap_end() {
  if (!trapping) die("internal error: an X error trap ended that was not begun");
  XSync(host.dpy, False);
  trapping = false;
  return trapped.error_code;
}

std::string x_trap_error_text() {
  if (!trapped.error_code) return "no X error";
  char text[256];
  XGetErrorText(host.dpy, trapped.error_code, text, sizeof text);
  char request[64];
  snprintf(request, sizeof request, " (request %d.%d)", trapped.request_code, trapped.minor_code);
  return text + std::string(request);
}

void follow_parent(pid_t parent) {
  // The kernel signals the death of the thread that forked us; a parent
  // already gone before the call would never be signalled, hence the check.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
    die("cannot follow the parent process: %s", strerror(errno));
  if (getppid() != parent) quit(0);
}

long long monotonic_micros() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}
