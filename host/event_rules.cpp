// The core's decisions about what a backend reports, free of any display
// and of the program around them, so that a table checks them
// (tests/host/events_test.cpp): see events.h.
#include "backend.h"
#include "events.h"

Role role_of(const Settings& s, bool handed_over) {
  if (s.overlay) return Role::saver;
  if (s.window_id) return Role::borrowed;
  if (s.root || handed_over) return Role::wallpaper;
  return Role::window;
}

bool is_modifier_keysym(unsigned keysym) {
  const unsigned kShiftL = 0xffe1,
                 kHyperR = 0xffee; // Shift, Control, Caps, Meta, Alt, Super, Hyper
  const unsigned kIsoLock = 0xfe01, kIsoLevel5Lock = 0xfe13; // the ISO level and group keys
  const unsigned kModeSwitch = 0xff7e, kNumLock = 0xff7f;
  return (keysym >= kShiftL && keysym <= kHyperR) ||
         (keysym >= kIsoLock && keysym <= kIsoLevel5Lock) || keysym == kModeSwitch ||
         keysym == kNumLock;
}

InputAnswer key_answer(unsigned keysym, unsigned modifiers, Role role) {
  if (role != Role::window || is_modifier_keysym(keysym)) return InputAnswer::ignore;
  bool ctrl_c = (keysym == kKeysymC || keysym == kKeysymUpperC) && (modifiers & kControlMask);
  if (keysym == kKeysymQ || keysym == kKeysymUpperQ || keysym == kKeysymEscape || ctrl_c)
    return InputAnswer::quit;
  return InputAnswer::bell;
}

InputAnswer button_answer(Role role) {
  return role == Role::window ? InputAnswer::bell : InputAnswer::ignore;
}

std::string window_title(const Settings& s, int index) {
  std::string title = clean_title(s.title.empty() ? s.instance : s.title);
  if (index == 1) title += " (2)"; // -dual's second window
  return title;
}

void make_scenes(Host& h) {
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    if (o.has_scene || o.parked || !o.sized) continue;
    h.backend->make_scene(o);
    o.has_scene = true;
    draw_now(o);
  }
}

void draw_now(Output& o) {
  o.damaged = true;
  o.next_frame = 0;
}

void output_resized(Output& o, int width, int height, int scale) {
  o.scale = scale;
  if (width != o.width || height != o.height || !o.sized) {
    o.width = width;
    o.height = height;
    o.resized = true;
  }
  o.sized = true;
}

void output_viewable(Output& o, bool viewable) {
  o.viewable = viewable;
}

void output_covered(Output& o, bool fully) {
  o.obscured = fully;
  // Uncovered, wholly or in part: the newly seen part needs a frame.
  if (!fully) draw_now(o);
}

void output_exposed(Output& o) {
  draw_now(o);
}

void frame_wanted(Output& o) {
  o.display_ready = true;
}

void output_parked(Output& o) {
  o.parked = true;
  o.sized = false; // the next place reports its own size, which reshapes the scene
  // No frame callback will come for a surface that is gone; the next place asks afresh.
  o.display_ready = true;
}

int place_record(const Host& h) {
  for (int i = 0; i < h.noutputs; ++i)
    if (h.outputs[i].parked) return i;
  return h.noutputs < kMaxWindows ? kNewRecord : kNoRecord;
}
