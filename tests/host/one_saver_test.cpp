// One saver per session: who stands down, the lock file's name for a
// Wayland display, and the lock itself, held by one holder at a time, with
// the mark of the last end by input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "one_saver.h"

TEST(OneSaver, ASaverStandsDownForAnotherOrForTheUsersReturn) {
  const long long now = 50000000;
  const struct {
    const char* what;
    bool claimed;
    long long last_ended;
    bool stands_down;
  } cases[] = {
      {"the first saver on the display", true, -1, false},
      {"a second saver on the display", false, -1, true},
      {"a second saver, the mark old", false, now - 3600000000LL, true},
      {"started as the last was ended by input", true, now, true},
      {"0.23 s after the last was ended by input", true, now - 230000, true},
      {"the bound's last microsecond", true, now - kStaleIdleMicros + 1, true},
      {"just past the bound: a real idle time", true, now - kStaleIdleMicros, false},
      {"an hour after the last was ended", true, now - 3600000000LL, false},
      {"a mark from the future (another boot): ignored", true, now + 1000000, false},
  };
  for (const auto& c : cases) {
    SaverClaim claim;
    claim.claimed = c.claimed;
    claim.last_ended = c.last_ended;
    EXPECT_EQ(saver_stands_down(claim, now), c.stands_down) << c.what;
  }
}

TEST(OneSaver, TheLockFileIsNamedAfterTheDisplay) {
  const struct {
    const char* runtime;
    const char* display;
    const char* path;
  } cases[] = {
      {"/run/user/1000", "wayland-1", "/run/user/1000/orbitane-saver-wayland-1.lock"},
      {"/run/user/1000", "/tmp/sock/wayland-9",
       "/run/user/1000/orbitane-saver-_tmp_sock_wayland-9.lock"},
      {nullptr, "wayland-1", ""},        // no runtime directory: no lock
      {"relative/dir", "wayland-1", ""}, // not a runtime directory
      {"/run/user/1000", nullptr, ""},
      {"/run/user/1000", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(saver_lock_path(c.runtime, c.display), c.path)
        << (c.runtime ? c.runtime : "(none)") << " " << (c.display ? c.display : "(none)");
}

TEST(OneSaver, ALockFileHasOneHolderAtATimeAndKeepsTheMark) {
  char dir[] = "/tmp/orbitane-lock-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string first = std::string(dir) + "/a.lock", second = std::string(dir) + "/b.lock";
  // Each call opens the file anew, so a second call in one process meets the
  // lock held as another process's would.
  SaverClaim claim = hold_lock_file(first);
  EXPECT_TRUE(claim.claimed);
  EXPECT_EQ(claim.last_ended, -1) << "a new file holds no mark";
  EXPECT_FALSE(hold_lock_file(first).claimed);
  // The mark goes into the file held last: the second display's.
  EXPECT_TRUE(hold_lock_file(second).claimed);
  mark_lock_file(1234567890123LL);
  FILE* f = fopen(second.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[32] = {};
  EXPECT_NE(fgets(text, sizeof text, f), nullptr);
  fclose(f);
  EXPECT_STREQ(text, "1234567890123\n");
  // A file that cannot be made claims nothing and stops nobody.
  EXPECT_TRUE(hold_lock_file(std::string(dir) + "/missing/c.lock").claimed);
  unlink(first.c_str());
  unlink(second.c_str());
  rmdir(dir);
}
