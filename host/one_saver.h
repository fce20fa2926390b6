// One saver per session: a second -overlay on a display where one already
// runs ends at once, with status 0 and one line, and the first runs on.
//
// An idle daemon starts its command again whether or not the last one
// ended: without waiting for it (swayidle without -w) the second would
// cover the first. Waiting for it (swayidle -w) does not help either: input
// the saver let go by under its grace still counts as the user's activity,
// so the daemon sees the user idle again while the saver runs, and acts on
// that once the saver has ended, a fraction of a second after the user's
// input ended it. So a saver also stands down when the last saver on its
// display was ended by input just before it started: the user is back.
//
// The rule is here, once; each backend only gives the means to claim its
// display and to leave and read the mark of the last end by input
// (Backend::claim_saver, Backend::mark_saver_ended): a selection owned per
// screen and a property of the root window on X11, a lock file held (and
// written) on Wayland. The claim goes away with the process, however it ends.
#pragma once

#include <string>

// What the backend's claim found.
struct SaverClaim {
  bool claimed = true; // false: another process holds the display's saver
  long long last_ended =
      -1; // when the last saver here was ended by input (monotonic µs), -1: unknown
};

// How soon after a saver's end by input another may start: an idle
// daemon's stale idle comes within a second (0.23 s seen with swayidle -w
// on a loaded machine); a real one comes no sooner than the daemon's
// timeout after that input, which is seconds at the least.
const long long kStaleIdleMicros = 2000000;

// Whether a saver must stand down: its display has one already, or the
// user ended the last one just now (`now`: monotonic µs).
bool saver_stands_down(const SaverClaim& claim, long long now);

// The line said when it stands down.
extern const char* const kSaverStandsDown;

// Holds an exclusive lock on the file at `path` (made if missing) for the
// rest of the process, and reads the mark it holds; claimed false when
// another process holds it. A file that cannot be made or locked claims
// nothing, and stops nobody: the saver then runs as without the rule.
SaverClaim hold_lock_file(const std::string& path);
// Writes `ended` as the mark into the file hold_lock_file holds.
void mark_lock_file(long long ended);

// The lock file's name for a Wayland display named `display` (WAYLAND_DISPLAY:
// a socket's name, or an absolute path) in the runtime directory `runtime`;
// empty when either is unknown.
std::string saver_lock_path(const char* runtime, const char* display);
