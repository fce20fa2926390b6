// Memory stays flat in a long run. A scene is driven in-process through more
// than 3,000 worker steps, past the grid's last generation (96 generations of
// 30 steps: 2,880), with a frame drawn after every step, as the real program
// interleaves them. Once the snakes' trails are full (30 steps of two
// sub-steps fill the 60 places), nothing the scene does may take more
// memory: trails are reused in place, escaped snakes are freed, the picture
// is repainted into one buffer and uploaded into one texture.
//
// The worker thread is not started (shaped is set before the first reshape),
// so the steps run here, unpaced and in order with the draws.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// From AddressSanitizer's run-time library (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <gtest/gtest.h>

#include "scene_fixture.h"

namespace {

const int kTrailsFull = 100; // well past the 30 steps that fill every trail
// Resident memory takes longer to settle: in the full GL test binary it grew
// once by about 1 MB between steps 100 and 200 (the driver's and the
// allocator's pages touched for the first time around the early commits),
// then not at all up to step 3,100. A leak grows with the steps, so it still
// shows over the 2,800 steps from here.
const int kSettled = 300;
const int kLastStep = 3100;
static_assert(kLastStep > generation_limit * cycle_steps, "past the last generation's commit");
const int kDrawEvery = 1; // a frame after every step

// Bytes the program's heap hands out right now: what a leak makes grow. With
// AddressSanitizer its allocator counts them (freed blocks waiting in its
// quarantine are not counted); otherwise glibc's malloc does.
long long heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd); // large blocks are mapped on their own
#endif
}

// Anonymous resident memory in bytes (RssAnon in /proc/self/status): what
// heaps and mappings hold. Pages of shared libraries are left out: the GL
// driver's code is faulted in as new paths of it run, which is no growth of
// ours.
long long resident_bytes() {
  FILE* f = fopen("/proc/self/status", "r");
  long long kb = -1;
  char line[256];
  while (f && fgets(line, sizeof line, f))
    if (std::sscanf(line, "RssAnon: %lld kB", &kb) == 1) break;
  if (f) fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

class MemoryTest : public SceneTest {};

TEST_F(MemoryTest, FlatThroughTheLastGenerationAndBeyond) {
  ProgramScreen program = screen(20240607u);
  wh_data* scene = program.scene.get();

  long long heap_full = 0, rss_settled = 0;
  size_t snakes_at_full = 0;
  for (int step = 1; step <= kLastStep; ++step) {
    scene->move_on_thread();
    if (step % kDrawEvery == 0) {
      scene->move_before_draw();
      scene->draw();
      gl->swap();
    }
    if (step == kTrailsFull) {
      heap_full = heap_in_use();
      snakes_at_full = scene->snakes.size();
    }
    if (step == kSettled) rss_settled = resident_bytes();
  }
  glFinish();
  ASSERT_EQ(GlContext::take_error(), static_cast<GLenum>(GL_NO_ERROR));
  const long long heap_end = heap_in_use();
  const long long rss_end = resident_bytes();

  // The run really went where the claim is about: every generation was
  // committed, and snakes escaped and were freed along the way.
  EXPECT_EQ(scene->iter, kLastStep);
  EXPECT_LT(scene->snakes.size(), snakes_at_full) << "no snake escaped between the measurements";
  for (BrotSnake* snake : scene->snakes)
    EXPECT_EQ(snake->line.size(), 60u);

  // The heap: escaped snakes gave memory back, and nothing else may have
  // taken any. 64 KB covers the allocator's own bookkeeping (a free list
  // reshuffled), far below one leaked picture (1.4 MB) or 3,000 leaked steps
  // of even 32 bytes (96 KB).
  ASSERT_GT(heap_full, 0);
  EXPECT_LE(heap_end, heap_full + 64 * 1024)
      << "heap in use grew from " << heap_full << " to " << heap_end << " bytes";

  // Anonymous resident memory also holds what the GL driver maps for itself
  // outside the heap; now and then it maps a buffer of about 1 MB more
  // (seen once in eight runs, with the heap flat). 4 MB allows that, while a
  // picture leaked per commit (1.4 MB, 93 commits between the measurements)
  // or 2 KB leaked per step could not hide in it.
  // Under AddressSanitizer resident memory also holds freed blocks in its
  // quarantine (up to 256 MB by design), so there only the heap tells.
  ASSERT_GT(rss_settled, 0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(rss_end, rss_settled + 4 * 1024 * 1024)
      << "resident memory grew from " << rss_settled << " to " << rss_end << " bytes";
#endif
  std::printf("heap %lld -> %lld bytes, resident %lld -> %lld bytes, snakes %zu -> %zu\n",
              heap_full, heap_end, rss_settled, rss_end, snakes_at_full, scene->snakes.size());
}

} // namespace
