// The process's signals and ends; see process.h.
//
// The handlers run inside signal context, so what they say is written with
// write(2) from text prepared beforehand. A crash is ours to explain only
// when the connection is gone or memory ran out; anything else is a real
// fault and gets the default action (a core).
#include "process.h"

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

#include "clock.h"

const char* progname = "orbitane";

namespace {

// Read by signal handlers, so plain and set before they can matter.
volatile sig_atomic_t watched_fd = -1;
volatile sig_atomic_t limit_armed = 0; // time_limit's alarm is set and not yet off
const char* lost_text = "lost the connection to the display";
char timeout_line[256];

// Signals that ask a program to stop, from a user, a locker or an idle
// timer: each ends orbitane at once with status 0, since it keeps nothing.
// A locker's reset (SIGUSR1, SIGHUP) thus gets a clean end it can restart
// from, not "killed by signal". SIGQUIT is taken as the request to stop it
// is from a keyboard (Ctrl-\); kill -ABRT still gives a core. The
// real-time signals, whose default would also end the program by the
// signal, are added at install time (SIGRTMIN is not a constant).
const int kStopSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1,  SIGUSR2,
                            SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};

// write(2) only: these run inside signal handlers.
void say(const char* text) {
  const char* parts[] = {progname, ": ", text, "\n"};
  for (const char* p : parts) {
    ssize_t ignored = write(STDERR_FILENO, p, strlen(p));
    (void)ignored;
  }
}

void on_stop_signal(int) {
  _exit(end_status(End::quit));
}

// The time limit is our own alarm, which the kernel sends (SI_KERNEL) while
// it is armed; a SIGALRM sent from outside is a stop signal like the others.
void on_alarm(int, siginfo_t* info, void*) {
  if (!limit_armed || !info || info->si_code != SI_KERNEL) _exit(end_status(End::quit));
  ssize_t ignored = write(STDERR_FILENO, timeout_line, strlen(timeout_line));
  (void)ignored;
  _exit(end_status(End::error));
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

// A crash signal another process sent (kill, sigqueue, tgkill) is no fault
// of ours, and whoever sent it asked for the default action. abort() inside
// the driver is a signal we send ourselves, and is still explained.
void on_fault(int sig, siginfo_t* info, void*) {
  bool sent_from_outside = info && info->si_code <= 0 && info->si_pid != getpid();
  if (sent_from_outside) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  if (connection_dead()) {
    say(lost_text);
    _exit(end_status(End::connection_lost));
  }
  if (near_memory_limit()) {
    say("out of memory");
    _exit(end_status(End::out_of_memory));
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_terminate() {
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    _exit(end_status(End::out_of_memory));
  } catch (...) {
  }
  say("internal error: an exception was not caught");
  abort();
}

} // namespace

int end_status(End why) {
  switch (why) {
  case End::quit:
  case End::output_gone:    // the owner of the window ended us on purpose
  case End::display_closed: // so did the compositor, or the lock screen that started us
    return 0;
  case End::connection_lost:
  case End::out_of_memory:
  case End::error:
    break;
  }
  return 1;
}

void quit(int status) {
  fflush(stdout);
  _exit(status);
}

void end_program(End why, const std::string& line) {
  if (!line.empty()) fprintf(stderr, "%s: %s\n", progname, line.c_str());
  quit(end_status(why));
}

void die(const char* format, ...) {
  char* text = nullptr;
  va_list args;
  va_start(args, format);
  int n = vasprintf(&text, format, args);
  va_end(args);
  if (n < 0) end_program(End::out_of_memory, "out of memory");
  end_program(End::error, text);
}

void install_process_handlers() {
  struct sigaction sa = {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_stop_signal;
  for (int sig : kStopSignals)
    sigaction(sig, &sa, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    sigaction(sig, &sa, nullptr);
  sa.sa_flags = SA_SIGINFO;
  sa.sa_sigaction = on_alarm;
  sigaction(SIGALRM, &sa, nullptr);
  sa.sa_sigaction = on_fault;
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    sigaction(sig, &sa, nullptr);
  // A write to a server that has gone then fails with EPIPE, which the
  // backend reports, instead of ending the program by the signal.
  signal(SIGPIPE, SIG_IGN);
  std::set_terminate(on_terminate);
}

void watch_connection(int fd, const char* lost_line) {
  lost_text = lost_line;
  watched_fd = fd;
}

// The server closed the connection (it died or dropped us): the kernel marks
// the socket hung up whatever data is still unread.
bool connection_dead() {
  if (watched_fd < 0) return false;
  pollfd p = {watched_fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

void time_limit(unsigned seconds, const std::string& line) {
  snprintf(timeout_line, sizeof timeout_line, "%s: %s\n", progname, line.c_str());
  limit_armed = 1;
  alarm(seconds);
}

void time_limit_off() {
  alarm(0);
  limit_armed = 0;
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
