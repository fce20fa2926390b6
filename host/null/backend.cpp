// The null backend: outputs in memory, frames counted (null_backend.h).
// Like a real backend its dispatch only notes on the records and its apply
// carries the notes out; it uses the Host it is given and no other.
#include "null_backend.h"

#include <cstdio>

#include "events.h"
#include "fps.h"
#include "host.h"
#include "loop.h"

NullDisplay null_display;

void null_send(const NullReport& report) {
  null_display.queued.push_back(report);
}

void null_forget(Host& h) {
  for (int i = 0; i < h.noutputs; ++i) {
    delete h.outputs[i].backend;
    fps_free(h.outputs[i].fps);
  }
  h = Host();
}

NullOutput& null_of(Output& o) {
  return *static_cast<NullOutput*>(o.backend);
}

namespace {

const char* open(const Settings&) {
  return nullptr;
}

void start(Host&) {}

void add(Host& h, int width, int height) {
  Output& o = add_output(h, "output " + std::to_string(h.noutputs + 1));
  NullOutput* n = new NullOutput();
  o.backend = n;
  o.viewable = true;
  o.keeps_frames = null_display.keeps_frames;
  n->note_size = true;
  n->new_width = width;
  n->new_height = height;
}

// The display's handlers: each report is only noted.
void dispatch(Host& h) {
  for (const NullReport& r : null_display.queued) {
    if (r.event == NullEvent::added) {
      add(h, r.width, r.height);
      continue;
    }
    if (r.event == NullEvent::input) {
      h.input_at = null_display.clock();
      continue;
    }
    Output& o = h.outputs[r.output];
    NullOutput& n = null_of(o);
    switch (r.event) {
    case NullEvent::resized:
      n.note_size = true;
      n.new_width = r.width;
      n.new_height = r.height;
      break;
    case NullEvent::shown:
    case NullEvent::hidden:
      n.note_viewable = r.event == NullEvent::shown;
      break;
    case NullEvent::covered:
    case NullEvent::uncovered:
      n.note_obscured = r.event == NullEvent::covered;
      break;
    case NullEvent::exposed:
      n.note_exposed = true;
      break;
    case NullEvent::gone:
      n.note_parked = true;
      break;
    case NullEvent::frame_wanted:
      o.display_ready = true;
      // The answer to a frame: the display shows it.
      if (n.frames && !o.shown_at) o.shown_at = null_display.clock();
      break;
    default:
      break;
    }
  }
  null_display.queued.clear();
}

// Reports what dispatch noted to the core (events.h), as a real backend does.
void apply(Host& h) {
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    NullOutput& n = null_of(o);
    if (n.note_size) {
      output_resized(o, n.new_width, n.new_height, 1);
      o.fits = o.width <= null_display.largest && o.height <= null_display.largest;
    }
    if (n.note_viewable >= 0) output_viewable(o, n.note_viewable);
    if (n.note_obscured >= 0) output_covered(o, n.note_obscured);
    if (n.note_exposed) output_exposed(o);
    if (n.note_parked) output_parked(o);
    n.note_size = n.note_exposed = n.note_parked = false;
    n.note_viewable = n.note_obscured = -1;
  }
}

void make_scene(Output& o) {
  ++null_of(o).scenes;
}

bool scene_moved(Output& o) {
  return null_of(o).moved;
}

long long present(Output& o, bool kept) {
  NullOutput& n = null_of(o);
  ++n.frames;
  if (kept) ++n.kept_frames;
  if (null_display.say_frames) fprintf(stderr, "frame of %s\n", o.name.c_str());
  NullDisplay& d = null_display;
  d.queued.insert(d.queued.end(), d.during_frame.begin(), d.during_frame.end());
  d.during_frame.clear();
  // Without frame callbacks a frame is shown as it is presented.
  if (null_display.frame_callbacks)
    o.display_ready = false;
  else if (!o.shown_at)
    o.shown_at = null_display.clock();
  return null_display.pause;
}

PowerAnswer power() {
  ++null_display.power_questions;
  return null_display.power;
}

bool ready_to_wait() {
  return !null_display.busy;
}

// No descriptor: ppoll skips a negative one, so the loop only sleeps.
int fd() {
  return -1;
}

} // namespace

const Backend null_backend = {
    .open = open,
    .start = start,
    .dispatch = dispatch,
    .apply = apply,
    .make_scene = make_scene,
    .scene_moved = scene_moved,
    .present = present,
    .power = power,
    .ready_to_wait = ready_to_wait,
    .fd = fd,
};
