// Preloaded into orbitane by the end-to-end scripts that replay the run's
// random numbers: time() answers the second given in FIXED_TIME, so a script
// knows the seed of the run exactly instead of guessing it among the seconds
// around the start (a wrong guess can look right when a rose's colour is
// close to the picture's). Only time() is replaced; the worker's pacing and
// the frame clock use other clocks and run as usual.
#include <stdlib.h>
#include <time.h>

time_t time(time_t* out) {
  const char* fixed = getenv("FIXED_TIME");
  time_t now;
  if (fixed && *fixed) {
    now = (time_t)strtoll(fixed, NULL, 10);
  } else {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now = ts.tv_sec;
  }
  if (out) *out = now;
  return now;
}
