// One saver per session; see one_saver.h.
#include "one_saver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const char* const kSaverStandsDown =
    "a saver already runs on this display, or was ended by input just now; exiting";

namespace {

int held_fd = -1; // the lock file, open (and locked) until the process ends

} // namespace

bool saver_stands_down(const SaverClaim& claim, long long now) {
  if (!claim.claimed) return true;
  return claim.last_ended >= 0 && now >= claim.last_ended &&
         now - claim.last_ended < kStaleIdleMicros;
}

SaverClaim hold_lock_file(const std::string& path) {
  SaverClaim claim;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return claim;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    claim.claimed = errno != EWOULDBLOCK;
    close(fd);
    return claim;
  }
  char text[32] = {};
  if (pread(fd, text, sizeof text - 1, 0) > 0) {
    char* end = nullptr;
    long long ended = strtoll(text, &end, 10);
    if (end != text && *end == '\n') claim.last_ended = ended;
  }
  held_fd = fd;
  return claim;
}

void mark_lock_file(long long ended) {
  if (held_fd < 0) return;
  char text[32];
  int n = snprintf(text, sizeof text, "%lld\n", ended);
  // A mark that cannot be written leaves none: the next saver runs.
  if (ftruncate(held_fd, 0) != 0) return;
  if (pwrite(held_fd, text, n, 0) != n) return;
}

std::string saver_lock_path(const char* runtime, const char* display) {
  if (!runtime || runtime[0] != '/' || !display || !*display) return "";
  std::string name = display;
  // An absolute socket path names the display too; its slashes cannot be in a file name.
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(runtime) + "/orbitane-saver-" + name + ".lock";
}
