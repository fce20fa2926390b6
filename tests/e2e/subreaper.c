/* Runs a command as a child subreaper, so that the grandchildren its child
 * leaves behind are reparented here and not to init, and prints how each
 * descendant ended: "PID exit STATUS" or "PID signal NUMBER", one line each,
 * as it ends. Ends when no descendant is left.
 *   subreaper COMMAND [ARGS...] */
#include <errno.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: subreaper COMMAND [ARGS...]\n");
    return 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    perror("subreaper: prctl");
    return 1;
  }
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execvp(argv[1], argv + 1);
    perror("subreaper: exec");
    _exit(127);
  }
  for (;;) {
    int status;
    pid_t pid = wait(&status);
    if (pid < 0) return errno == ECHILD ? 0 : 1;
    if (WIFSIGNALED(status))
      printf("%d signal %d\n", (int)pid, WTERMSIG(status));
    else
      printf("%d exit %d\n", (int)pid, WEXITSTATUS(status));
    fflush(stdout);
  }
}
