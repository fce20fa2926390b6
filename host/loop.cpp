// The frame loop.
//
// The loop blocks in one place: ppoll on the display's connection (and on
// the system bus with -on-battery pause, battery.h), until the next frame
// is due. Each turn reads what the display sent (the backend's
// handlers only note it on the outputs' records), ends the program when
// the saver's or -until-input's rule says the user's input has come
// (until_input.h), applies the burst once (outputs made or parked, new
// sizes, visibility), then draws the outputs whose frame is due
// (schedule.h decides which). Scenes made and frames drawn can take
// seconds, so the display is read again after each, and an end it brings
// comes at once, not after the next output's frame.
// Whatever shows an output again, exposes or reshapes it makes its next
// frame due at once: the screen must not show something else for a `delay`.
// The decisions themselves are pure functions (loop_rules.h, schedule.h,
// power.h); a turn (loop_turn) is apart from the wait, so that a test can
// drive turns against a backend of its own with a clock of its own.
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
#include "battery.h"
#include "clock.h"
#include "events.h"
#include "fps.h"
#include "host.h"
#include "loop.h"
#include "loop_rules.h"
#include "power.h"
#include "process.h"
#include "schedule.h"
#include "system_bus.h"
#include "until_input.h"

namespace {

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

void show_or_hide(Output& o, bool power_on) {
  bool visible = output_visible(o.viewable, o.obscured, o.parked, power_on);
  switch (show_step(o.visible, visible)) {
  case ShowStep::draw_now:
    draw_now(o);
    break;
  case ShowStep::give_back_heap:
    malloc_trim(0);
    break;
  case ShowStep::none:
    break;
  }
  o.visible = visible;
}

// What the backend applied, as the schedule sees it.
void take_notes(Host& h, Loop& loop) {
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    if (o.resized) {
      o.resized = false;
      draw_now(o);
      loop.trim_at = trim_after_reshape(loop.clock());
    }
    show_or_hide(o, loop.power.on && !loop.resting);
  }
}

void follow_power(Host& h, Loop& loop) {
  bool wanted = false;
  for (int i = 0; i < h.noutputs; ++i) {
    const Output& o = h.outputs[i];
    wanted = wanted || power_wanted(o.viewable, o.obscured, o.parked);
  }
  bool was_on = loop.power.on;
  power_check(loop.power, h.backend->power, loop.clock(), wanted);
  if (loop.power.on != was_on)
    for (int i = 0; i < h.noutputs; ++i)
      show_or_hide(h.outputs[i], loop.power.on && !loop.resting);
}

// Rests or wakes with what the system bus last said: a resting output is
// hidden (its last frame stays), and drawn at once when the rest ends.
void follow_battery(Host& h, Loop& loop) {
  bool shown = true;
  for (int i = 0; i < h.noutputs; ++i) {
    const Output& o = h.outputs[i];
    shown = shown && (o.parked || !o.visible || o.shown_at);
  }
  bool resting = battery_rests(h.settings.on_battery, loop.source, shown);
  if (resting == loop.resting) return;
  loop.resting = resting;
  if (rest_scenes) rest_scenes(resting);
  for (int i = 0; i < h.noutputs; ++i)
    show_or_hide(h.outputs[i], loop.power.on && !loop.resting);
}

void trim_when_due(Loop& loop) {
  TrimStep t = trim_step(loop.started, loop.trim_at, loop.clock());
  loop.trim_at = t.next;
  if (!t.trim_now) return;
  if (t.settled) mallopt(M_TRIM_THRESHOLD, kSettledTrimThreshold);
  malloc_trim(0);
}

// The saver (-overlay) and -until-input end at the user's input after the
// grace; the saver's grace begins once it is seen, and then stays.
void end_on_input(const Host& h, Loop& loop) {
  const Settings& s = h.settings;
  if (!s.overlay && !s.until_input) return;
  if (!loop.grace_from)
    loop.grace_from = s.overlay ? saver_shown_since(h.outputs, h.noutputs) : loop.started;
  if (!input_ends(loop.grace_from, h.input_at)) return;
  if (s.overlay && h.backend->mark_saver_ended) h.backend->mark_saver_ended(loop.clock());
  end_program(End::quit, "");
}

// Between the steps of a turn that take long (a scene made, a frame drawn:
// seconds each on a loaded machine, the first ones most), what the display
// sent meanwhile is read, so that an end it brings (the user's input after
// the grace, the window destroyed, the connection closed) comes at once
// instead of after the other outputs' frames. Whatever else it noted is
// applied by another turn before the loop waits.
void read_between_steps(Host& h, Loop& loop) {
  // Asked first, since dispatch reads everything and says nothing: events
  // already queued by the display's library, or waiting on the connection.
  bool sent = !h.backend->ready_to_wait();
  pollfd p = {h.backend->fd(), POLLIN, 0};
  sent = sent || poll(&p, 1, 0) > 0;
  h.backend->dispatch(h); // also completes a read ready_to_wait prepared
  end_on_input(h, loop);
  loop.read_between = loop.read_between || sent;
}

int scenes_made(const Host& h) {
  int n = 0;
  for (int i = 0; i < h.noutputs; ++i)
    n += h.outputs[i].has_scene;
  return n;
}

// Draws what is due; returns when the next frame may be due (LLONG_MAX: none).
long long present_due_frames(Host& h, Loop& loop) {
  const bool overlay = h.settings.fps;
  long long next = LLONG_MAX;
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    // A place that came during this turn's reads gets its scene next turn.
    if (!o.has_scene) continue;
    FrameFacts f;
    f.visible = o.visible;
    f.fits = o.fits;
    f.parked = o.parked;
    f.display_ready = o.display_ready;
    f.damaged = o.damaged;
    f.overlay_due = overlay && fps_due(o.fps);
    f.next_frame = o.next_frame;
    long long now = loop.clock();
    bool moved = frame_looked_at(f, now) && h.backend->scene_moved(o);
    FrameStep step = frame_step(f, now, moved);
    long long pause = 0;
    if (step == FrameStep::draw) {
      pause = h.backend->present(o, frame_kept(o.keeps_frames, o.damaged, overlay));
      o.damaged = false;
      now = loop.clock();
    }
    o.next_frame = next_frame_after(step, f, now, pause, h.settings.delay);
    if (frame_wakes_loop(step)) next = std::min(next, o.next_frame);
    if (step == FrameStep::draw) read_between_steps(h, loop);
  }
  return next;
}

// The one place the program waits: for the display, or until `deadline`.
void wait_for_display(const Host& h, long long deadline) {
  timespec timeout, *t = nullptr;
  if (deadline != LLONG_MAX) {
    long long left = std::max(0LL, deadline - monotonic_micros());
    timeout = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    t = &timeout;
  }
  // The system bus, when there is one, is waited on in the same call.
  pollfd p[2] = {{h.backend->fd(), POLLIN, 0}, {bus_fd(), bus_events(), 0}};
  ppoll(p, p[1].fd >= 0 ? 2 : 1, t, nullptr);
}

} // namespace

void (*rest_scenes)(bool resting) = nullptr;

void heap_policy_start() {
  mallopt(M_ARENA_MAX, kMallocArenas);
}

void loop_start(Loop& loop) {
  mallopt(M_TRIM_THRESHOLD, kStartTrimThreshold);
  loop.started = loop.clock();
  loop.trim_at = loop.started + kSettledMicros[0];
}

LoopTurn loop_turn(Host& h, Loop& loop) {
  const Backend& backend = *h.backend;
  loop.read_between = false;
  backend.dispatch(h);
  end_on_input(h, loop);
  int scenes = scenes_made(h);
  backend.apply(h);
  make_scenes(h);
  if (scenes_made(h) != scenes) read_between_steps(h, loop);
  take_notes(h, loop);
  follow_power(h, loop);
  follow_battery(h, loop);
  trim_when_due(loop);
  long long frames = present_due_frames(h, loop);
  LoopTurn turn;
  // Else events came in while drawing, or were read between steps and not yet applied.
  turn.wait = backend.ready_to_wait() && !loop.read_between;
  turn.wake_at = loop_wakes_at(frames, power_recheck_at(loop.power), loop.trim_at);
  return turn;
}

void run(Host& h) {
  Loop loop;
  loop_start(loop);
  if (h.settings.on_battery == OnBattery::pause) bus_open(loop.source);
  for (;;) {
    bus_read(loop.source); // notes only; the turn applies it
    LoopTurn turn = loop_turn(h, loop);
    if (turn.wait) wait_for_display(h, turn.wake_at);
  }
}
