// The frame loop.
//
// The loop blocks in one place: ppoll on the display's connection, until the
// next frame is due. Each turn reads what the display sent (the backend's
// handlers only note it on the outputs' records), ends the program when
// -until-input's rule says the user's input has come (until_input.h),
// applies the burst once (outputs made or parked, new sizes, visibility),
// then draws the outputs whose frame is due (schedule.h decides which).
// Whatever shows an output again, exposes or reshapes it makes its next
// frame due at once: the screen must not show something else for a `delay`.
//
// The free heap is given back once start-up has settled and after reshapes,
// when the frames that left it behind are over; the C library keeps more of
// it at hand until then. All threads share one heap (heap_policy_start).
// Signals need no place in the loop: they end the program from their
// handler (process.cpp).
#include <algorithm>
#include <climits>
#include <malloc.h>
#include <poll.h>

#include "backend.h"
#include "clock.h"
#include "fps.h"
#include "host.h"
#include "power.h"
#include "process.h"
#include "schedule.h"
#include "until_input.h"

namespace {

// When the free heap is given back, besides when an output is hidden: every
// ten seconds through the first half minute, while the first seconds'
// larger frames (every snake with its full trail) give way to smaller ones;
// and once a burst of resizes is over, not after each one. Never per frame:
// the next frames fault back in what they need.
const long long kSettledMicros[] = {10000000, 20000000, 30000000};
const long long kAfterReshapeMicros = 2000000;
// How much free heap the C library may keep at its top before it hands it
// back by itself. The software driver allocates and frees its record of
// each frame; when a frame frees more than this at once, the top goes back
// and the next frame faults it in again. While every snake still has its
// full trail that record passes 16 MB at 400 x 300 to 800 x 600, and frames
// took 30-50 ms instead of 4-9 ms for the first 8 s; once settled it stays
// below 8 MB, and the smaller threshold keeps less memory.
const int kStartTrimThreshold = 32 << 20;
const int kSettledTrimThreshold = 8 << 20;

// The C library gives each thread that allocates while another holds the
// heap's lock a heap (arena) of its own, up to eight per core, each in 64 MB
// of address space cut from a 128 MB mapping. Under a limit on address space
// (ulimit -v) whether those mappings fit decided what was left for the
// driver, so some limits ran and larger ones were refused (350 MB ran,
// 375-525 MB did not). So every thread shares the one heap: ours allocate
// nothing per frame.
const int kMallocArenas = 1;

PowerWatch power;
long long started = 0;         // when the loop began
long long trim_at = LLONG_MAX; // when to give the free heap back next

void draw_now(Output& o) {
  o.damaged = true;
  o.next_frame = 0;
}

// An output may be drawn while it is viewable, not fully covered, not parked
// and on a display that is on. One that can no longer be seen gives back the
// heap the driver's frames left free.
void show_or_hide(Output& o) {
  bool visible = o.viewable && !o.obscured && !o.parked && power.on;
  if (visible && !o.visible) draw_now(o);
  if (!visible && o.visible) malloc_trim(0);
  o.visible = visible;
}

// What the backend applied, as the schedule sees it.
void take_notes() {
  for (int i = 0; i < host.noutputs; ++i) {
    Output& o = host.outputs[i];
    if (o.resized) {
      o.resized = false;
      draw_now(o);
      trim_at = monotonic_micros() + kAfterReshapeMicros;
    }
    show_or_hide(o);
  }
}

// The power state is asked only while some output could otherwise be seen.
void follow_power() {
  bool wanted = false;
  for (int i = 0; i < host.noutputs; ++i) {
    const Output& o = host.outputs[i];
    wanted = wanted || (o.viewable && !o.obscured && !o.parked);
  }
  bool was_on = power.on;
  power_check(power, host.backend->power, monotonic_micros(), wanted);
  if (power.on != was_on)
    for (int i = 0; i < host.noutputs; ++i)
      show_or_hide(host.outputs[i]);
}

void trim_when_due() {
  long long now = monotonic_micros();
  if (now < trim_at) return;
  trim_at = LLONG_MAX;
  for (long long after : kSettledMicros)
    if (started + after > now) {
      trim_at = started + after;
      break;
    }
  if (trim_at == LLONG_MAX) mallopt(M_TRIM_THRESHOLD, kSettledTrimThreshold);
  malloc_trim(0);
}

// Draws what is due; returns when the next frame may be due (LLONG_MAX: none).
long long present_due_frames() {
  const bool overlay = host.settings.fps;
  long long next = LLONG_MAX;
  for (int i = 0; i < host.noutputs; ++i) {
    Output& o = host.outputs[i];
    FrameFacts f;
    f.visible = o.visible;
    f.fits = o.fits;
    f.parked = o.parked;
    f.display_ready = o.display_ready;
    f.damaged = o.damaged;
    f.overlay_due = overlay && fps_due(o.fps);
    f.next_frame = o.next_frame;
    long long now = monotonic_micros();
    bool moved = frame_looked_at(f, now) && host.backend->scene_moved(o);
    FrameStep step = frame_step(f, now, moved);
    long long pause = 0;
    if (step == FrameStep::draw) {
      // Drawn over the last frame only where that is exact: the back buffer
      // survives a swap, nothing exposed, reshaped or hid the output since,
      // and no overlay was drawn over it.
      bool kept = o.keeps_frames && !o.damaged && !overlay;
      pause = host.backend->present(o, kept);
      o.damaged = false;
      now = monotonic_micros();
    }
    o.next_frame = next_frame_after(step, f, now, pause, host.settings.delay);
    if (frame_wakes_loop(step)) next = std::min(next, o.next_frame);
  }
  return next;
}

// The one place the program waits: for the display, or until `deadline`.
void wait_for_display(long long deadline) {
  timespec timeout, *t = nullptr;
  if (deadline != LLONG_MAX) {
    long long left = std::max(0LL, deadline - monotonic_micros());
    timeout = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    t = &timeout;
  }
  pollfd p = {host.backend->fd(), POLLIN, 0};
  ppoll(&p, 1, t, nullptr);
}

} // namespace

void heap_policy_start() {
  mallopt(M_ARENA_MAX, kMallocArenas);
}

void run() {
  const Backend& backend = *host.backend;
  mallopt(M_TRIM_THRESHOLD, kStartTrimThreshold);
  started = monotonic_micros();
  trim_at = started + kSettledMicros[0];
  for (;;) {
    backend.dispatch(host);
    if (host.settings.until_input && input_ends(started, host.input_at)) end_program(End::quit, "");
    backend.apply(host);
    take_notes();
    follow_power();
    trim_when_due();
    long long deadline = present_due_frames();
    if (!backend.ready_to_wait()) continue; // events came in while drawing
    wait_for_display(std::min({deadline, power_recheck_at(power), trim_at}));
  }
}
