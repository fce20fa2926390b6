// Which output is drawn when: the loop's decisions, free of any display so
// that a table can check them.
//
// An output that is hidden (unmapped, covered, on a display that is off),
// parked, larger than GL can draw, or waiting for the display to ask for its
// next frame (a Wayland compositor asks only while the surface can be seen)
// is not drawn and sets no deadline: its
// scene keeps its own pace, so the picture is current when it shows again.
// One that may be drawn is looked at when its deadline has come; it is drawn
// when the frame would show something new (damaged: never drawn, exposed,
// reshaped or shown again; the overlay's text is due; the scene has moved),
// and then waits the pause the module returns (-delay). Otherwise it is asked
// again after -delay, but never sooner than kShortestRecheckMicros, so that
// -delay 0 does not spin on a scene that has not moved.
#pragma once

#include <climits>

const long long kShortestRecheckMicros = 10000;

// What the loop knows of one output at one moment.
struct FrameFacts {
  bool visible = false;      // viewable, not fully covered, display on
  bool fits = false;         // GL can draw at its size
  bool parked = false;       // kept for a monitor that went away
  bool display_ready = true; // the display asks for a frame (on Wayland: the frame callback)
  bool damaged = false;      // must be drawn whatever the scene did
  bool overlay_due = false;  // the frame-rate text would change
  long long next_frame = 0;  // no frame before this (monotonic microseconds)
};

enum class FrameStep {
  hidden,  // not drawn, no deadline (the display's events wake the loop)
  not_yet, // its deadline has not come
  draw,    // draw and present a frame now
  repeat,  // due, but the frame would repeat the one on screen
};

// Whether the output is to be looked at now; only then is its scene asked
// whether it moved (which takes the scene's lock).
bool frame_looked_at(const FrameFacts& f, long long now);
// The step for the output now; `scene_moved` matters only when looked at.
FrameStep frame_step(const FrameFacts& f, long long now, bool scene_moved);
// The output's next deadline after `step`: `pause` is what the module asked
// for after a frame drawn at `now`, `delay` the -delay setting. A hidden
// output keeps its deadline for when it can be drawn again.
long long next_frame_after(FrameStep step, const FrameFacts& f, long long now, long long pause,
                           long long delay);
// Whether the loop must wake for the output's deadline: not while hidden,
// when only the display's events (shown, exposed, a frame callback) matter.
bool frame_wakes_loop(FrameStep step);
