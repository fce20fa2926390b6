// The events a backend reports that reach beyond an output's record: the
// pool's records, messages, and input, which may end the program. The
// decisions they carry out, and the reports that only change an output's
// record, are in event_rules.cpp, which the table test links alone.
#include "events.h"

#include <cstdio>

#include "process.h"

namespace {

bool said_places = false; // the message about places beyond kMaxWindows

} // namespace

Output* output_for_place(Host& h, const std::string& name) {
  int record = place_record(h);
  if (record == kNoRecord) return nullptr;
  if (record == kNewRecord) return &add_output(h, name);
  Output& o = h.outputs[record];
  o.parked = false;
  o.name = name;
  return &o;
}

void note_places(int places) {
  if (places <= kMaxWindows || said_places) return;
  said_places = true;
  fprintf(stderr, "%s: %d outputs; drawing on the first %d\n", progname, places, kMaxWindows);
}

InputAnswer key_pressed(Host& h, unsigned keysym, unsigned modifiers) {
  InputAnswer answer = key_answer(keysym, modifiers, h.role);
  if (answer == InputAnswer::quit) end_program(End::quit, "");
  return answer;
}

InputAnswer button_pressed(Host& h) {
  return button_answer(h.role);
}

void window_closed() {
  end_program(End::quit, "");
}

void display_closed(const std::string& line) {
  end_program(End::display_closed, line);
}
