// The frame loop's own decisions (loop.cpp), free of any display and of the
// clock, so that tables can check them: whether an output may be seen,
// what showing or hiding it sets off, when the display's power state is
// worth asking, whether a frame may be drawn over the last one, when the
// free heap is given back, and when the loop wakes. Which output is drawn
// when is schedule.h's.
#pragma once

#include <climits>

// An output may be drawn while it is viewable, not fully covered, not
// parked and on a display that is on.
bool output_visible(bool viewable, bool obscured, bool parked, bool power_on);

// What follows from an output's visibility changing.
enum class ShowStep {
  none,
  draw_now,       // shown again: the screen must not show something stale for a -delay
  give_back_heap, // can no longer be seen: the driver's frames left heap free
};
ShowStep show_step(bool was_visible, bool visible);

// Whether the display's power state is worth asking for this output: only
// the power state keeps it from being seen.
bool power_wanted(bool viewable, bool obscured, bool parked);

// Whether a frame may be drawn over the last one: the back buffer survives
// a swap, nothing exposed, reshaped or hid the output since, and no overlay
// text was drawn over it. Otherwise the frame is drawn whole.
bool frame_kept(bool keeps_frames, bool damaged, bool overlay);

// When the free heap is given back, besides when an output is hidden:
// every ten seconds through the first half minute, while the first
// seconds' larger frames give way to smaller ones, and once a burst of
// resizes is over, not after each one. Never per frame: the next frames
// fault back in what they need.
const long long kSettledMicros[] = {10000000, 20000000, 30000000};
const long long kAfterReshapeMicros = 2000000;

struct TrimStep {
  bool trim_now = false; // give the free heap back now
  long long next = 0;    // the next time to, LLONG_MAX: none planned
  bool settled = false;  // start-up is over: the C library may keep less at hand
};
// At `now`, with the loop started at `started` and the trim planned for `due`.
TrimStep trim_step(long long started, long long due, long long now);
// The trim planned once a resize noted at `now` is the last of its burst.
long long trim_after_reshape(long long now);

// When the loop must wake if the display sends nothing: the first of the
// outputs' deadlines, the power state's next question and the heap's trim.
long long loop_wakes_at(long long frames, long long power, long long trim);
