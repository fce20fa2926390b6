/* LD_PRELOAD shim that logs every step of the scene's worker thread, for
 * the real program of any build: the worker takes the scene's mutex once a
 * step, and nothing else on that thread calls pthread_mutex_lock. The thread
 * is known by the name it gives itself, "orbitane-worker", as it names
 * itself before its first step.
 *
 * ORBITANE_WORKER_STEPS_FILE: one line per step, "SECONDS" on the monotonic
 *   clock, written with write(2) before the lock is taken. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char worker_name[] = "orbitane-worker";
static __thread int on_worker = 0;
static int steps_out = -1;
static pthread_once_t opened = PTHREAD_ONCE_INIT;

static void open_log(void) {
  const char* path = getenv("ORBITANE_WORKER_STEPS_FILE");
  if (path) steps_out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
}

typedef int (*setname_fn)(pthread_t, const char*);
typedef int (*lock_fn)(pthread_mutex_t*);

int pthread_setname_np(pthread_t thread, const char* name) {
  static setname_fn real = NULL;
  if (!real) real = (setname_fn)dlsym(RTLD_NEXT, "pthread_setname_np");
  if (pthread_equal(thread, pthread_self()) && strcmp(name, worker_name) == 0) on_worker = 1;
  return real(thread, name);
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  static lock_fn real = NULL;
  if (!real) real = (lock_fn)dlsym(RTLD_NEXT, "pthread_mutex_lock");
  if (on_worker) {
    pthread_once(&opened, open_log); /* one log for every scene's worker (-dual) */
    if (steps_out >= 0) {
      struct timespec ts;
      char line[32];
      clock_gettime(CLOCK_MONOTONIC, &ts);
      const int n = snprintf(line, sizeof line, "%.3f\n", ts.tv_sec + ts.tv_nsec / 1e9);
      if (write(steps_out, line, (size_t)n) < 0) {
        /* nothing to be done: the count comes out short, and shows it */
      }
    }
  }
  return real(m);
}
