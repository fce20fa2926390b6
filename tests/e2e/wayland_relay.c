/* Hands a program a Wayland connection through WAYLAND_SOCKET, as a lock
 * screen hands its background program one, and closes it from this side on
 * request, as the lock screen does when it unlocks.
 *   wayland_relay PIDFILE PROGRAM [ARGS...]
 * Connects to the compositor named by WAYLAND_DISPLAY (in XDG_RUNTIME_DIR,
 * or a path), makes a socket pair, and forks: the child relays bytes and
 * file descriptors between its end of the pair and the compositor until
 * either side closes, or until SIGTERM, when it closes both; the parent
 * writes the child's pid to PIDFILE and becomes PROGRAM (so the caller's pid
 * is the program's) with WAYLAND_SOCKET naming its end and no
 * WAYLAND_DISPLAY. The compositor is real: only the socket's other side is
 * ours to close. */
#define _GNU_SOURCE /* ppoll */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/* libwayland sends at most this many descriptors with one chunk of bytes. */
enum { kMaxFds = 28 };

static volatile sig_atomic_t stop;

static void on_term(int sig) {
  (void)sig;
  stop = 1;
}

static int connect_compositor(void) {
  const char* name = getenv("WAYLAND_DISPLAY");
  const char* dir = getenv("XDG_RUNTIME_DIR");
  struct sockaddr_un addr = {.sun_family = AF_UNIX};
  if (!name || !*name) name = "wayland-0";
  int n = name[0] == '/'
              ? snprintf(addr.sun_path, sizeof addr.sun_path, "%s", name)
              : snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", dir ? dir : "", name);
  if (n < 0 || (size_t)n >= sizeof addr.sun_path) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) return -1;
  return fd;
}

/* Moves one chunk from `from` to `to`, with the descriptors that came with
 * it (sent with its first byte, so they never arrive after the message that
 * needs them). False when either side has closed. */
static int pass(int from, int to) {
  char bytes[4096];
  char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  struct iovec iov = {bytes, sizeof bytes};
  struct msghdr in = {.msg_iov = &iov, .msg_iovlen = 1};
  in.msg_control = control;
  in.msg_controllen = sizeof control;
  ssize_t n = recvmsg(from, &in, MSG_CMSG_CLOEXEC);
  if (n < 0 && errno == EINTR) return 1;
  if (n <= 0) return 0;
  if (in.msg_flags & MSG_CTRUNC) {
    fprintf(stderr, "wayland_relay: descriptors lost\n");
    return 0;
  }
  int fds[kMaxFds], nfds = 0;
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&in); c; c = CMSG_NXTHDR(&in, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int k = (int)((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    memcpy(fds + nfds, CMSG_DATA(c), sizeof(int) * (size_t)k);
    nfds += k;
  }
  ssize_t sent = 0;
  int ok = 1;
  while (ok && sent < n) {
    struct iovec rest = {bytes + sent, (size_t)(n - sent)};
    struct msghdr out = {.msg_iov = &rest, .msg_iovlen = 1};
    if (sent == 0 && nfds > 0) {
      out.msg_control = control;
      out.msg_controllen = CMSG_SPACE(sizeof(int) * (size_t)nfds);
      struct cmsghdr* c = CMSG_FIRSTHDR(&out);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * (size_t)nfds);
      memcpy(CMSG_DATA(c), fds, sizeof(int) * (size_t)nfds);
    }
    ssize_t m = sendmsg(to, &out, MSG_NOSIGNAL);
    if (m > 0)
      sent += m;
    else if (m < 0 && errno != EINTR)
      ok = 0;
  }
  for (int i = 0; i < nfds; i++)
    close(fds[i]);
  return ok;
}

/* SIGTERM is blocked but while waiting, so that one sent between the check
 * and the wait is not lost. */
static int relay(int client, int server, const sigset_t* waiting) {
  struct pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  while (!stop) {
    if (ppoll(p, 2, NULL, waiting) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[0].revents && !pass(client, server)) break;
    if (p[1].revents && !pass(server, client)) break;
  }
  close(client);
  close(server);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: wayland_relay PIDFILE PROGRAM [ARGS...]\n");
    return 2;
  }
  int server = connect_compositor();
  if (server < 0) {
    perror("wayland_relay: cannot connect to the compositor");
    return 1;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
  /* Caught and blocked before the fork, so that a SIGTERM sent as soon as
   * the pid is known is never lost. */
  struct sigaction sa = {0};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, NULL);
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &before);
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(pair[0]);
    return relay(pair[1], server, &before);
  }
  close(pair[1]);
  close(server);
  FILE* f = fopen(argv[1], "w");
  if (!f || fprintf(f, "%d\n", (int)child) < 0 || fclose(f) != 0) return 1;
  /* The program gets the default action and mask back (exec keeps the mask). */
  signal(SIGTERM, SIG_DFL);
  sigprocmask(SIG_SETMASK, &before, NULL);
  char fd[16];
  snprintf(fd, sizeof fd, "%d", pair[0]);
  setenv("WAYLAND_SOCKET", fd, 1);
  unsetenv("WAYLAND_DISPLAY");
  execvp(argv[2], argv + 2);
  perror("wayland_relay: exec");
  return 127;
}
