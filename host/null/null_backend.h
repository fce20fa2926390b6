// A backend with no display: its outputs are records in memory and its
// frames are counted, so that tests drive the real frame loop (loop.h)
// without any display. What a display would report (an output added,
// resized, shown, hidden, covered, exposed, parked, a frame wanted, the
// user's input) is queued with null_send; dispatch notes it on the records
// as a display's handlers would, and apply carries the notes out. The test
// reads back what the loop did: frames drawn whole or kept, scenes made,
// power questions.
//
// It is linked into tests only: a user has no use for a saver that draws
// nowhere, so no option chooses it.
#pragma once

#include <string>
#include <vector>

#include "backend.h"
#include "output.h"

struct Host;

struct NullOutput : BackendOutput {
  int frames = 0;      // presented
  int kept_frames = 0; // of which drawn over the last one
  int scenes = 0;      // scenes made for it
  bool moved = true;   // what scene_moved answers
  // Noted by dispatch, carried out by apply.
  bool note_size = false;
  int new_width = 0, new_height = 0;
  int note_viewable = -1, note_obscured = -1; // -1: nothing noted
  bool note_exposed = false, note_parked = false;
};

enum class NullEvent {
  added,        // an output at width x height, shown
  resized,      // to width x height
  shown,        // mapped
  hidden,       // unmapped
  covered,      // fully covered by other windows
  uncovered,    // partly seen again
  exposed,      // its contents were lost
  gone,         // went away: parked, its scene kept for later
  frame_wanted, // the display asks for the next frame
  input,        // a key, click or motion of the user
};

struct NullReport {
  NullEvent event;
  int output = 0; // index in the host's outputs (not for added, input)
  int width = 0, height = 0;
};

// The display's side, as the test sets it and reads it back.
struct NullDisplay {
  std::vector<NullReport> queued; // sent, not yet dispatched
  PowerAnswer power = PowerAnswer::on;
  int power_questions = 0;
  long long pause = 30000;              // what the module asks for after a frame, microseconds
  bool keeps_frames = true;             // the back buffer survives a swap
  int largest = 16384;                  // the largest side GL draws
  bool frame_callbacks = false;         // the display asks for each frame (as Wayland does)
  bool busy = false;                    // events arrive while the next frames are drawn
  std::vector<NullReport> during_frame; // reported while the next frame is drawn
  bool say_frames = false;        // each frame is said on stderr, for tests whose program ends
  long long (*clock)() = nullptr; // when input comes, for -until-input
};

extern NullDisplay null_display;
extern const Backend null_backend;

// Queues what the display reports.
void null_send(const NullReport& report);
// Gives back what the outputs of `h` hold (their parts, their overlays'
// counters) and empties it, for the next test.
void null_forget(Host& h);
// The null backend's part of an output.
NullOutput& null_of(Output& o);
