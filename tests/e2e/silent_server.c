/* A stand-in for an X server that accepts connections and never answers, as a
 * hung server or a wrong port does.
 *   silent_server unix   listens on the abstract socket of a free display
 *                        number (the one Xlib tries first for ":N")
 *   silent_server tcp    listens on 127.0.0.1, port 6000 + N ("127.0.0.1:N")
 * Prints N once it listens, then holds every connection open, saying nothing,
 * until it is killed. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static int listen_unix(int n) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un a;
  memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  /* Abstract name: a leading NUL, nothing in the file system. */
  int len = snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "/tmp/.X11-unix/X%d", n);
  socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + len);
  if (s < 0 || bind(s, (struct sockaddr*)&a, size) != 0 || listen(s, 16) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  return s;
}

static int listen_tcp(int n) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)(6000 + n));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || bind(s, (struct sockaddr*)&a, sizeof a) != 0 || listen(s, 16) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  return s;
}

int main(int argc, char** argv) {
  if (argc != 2 || (strcmp(argv[1], "unix") && strcmp(argv[1], "tcp"))) {
    fprintf(stderr, "usage: silent_server unix|tcp\n");
    return 2;
  }
  int tcp = strcmp(argv[1], "tcp") == 0, s = -1, n;
  for (n = 600; n < 700 && s < 0; n++)
    s = tcp ? listen_tcp(n) : listen_unix(n);
  if (s < 0) {
    perror("silent_server: no free display number in 600..699");
    return 1;
  }
  printf("%d\n", n - 1);
  fflush(stdout);
  for (;;)
    if (accept(s, NULL, NULL) < 0) sleep(1); /* accepted sockets stay open, unread */
}
