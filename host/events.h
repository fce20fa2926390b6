// What a backend reports, and what the core decides from it.
//
// A backend's event handlers only note what the display said, on its own
// records; its apply verb then reports each note here, outside event
// dispatch: an output added, placed, resized, shown, hidden, covered,
// exposed or gone; a frame wanted; a key or a button; the window closed.
// The core decides what follows, once for every display system: when an
// output must be drawn at once, which record takes a new place (the pool of
// parked outputs), the titles, which keys quit. The decisions that need no
// host are pure functions, checked by a table (tests/host/events_test.cpp).
//
// Keys arrive as keysyms, which X and xkbcommon number alike, with the
// modifiers as a mask; so the core names the few it needs as numbers and
// includes neither's headers.
#pragma once

#include <string>

#include "host.h"

// ---- the decisions ----

// `handed_over`: the display connection came from another program (a lock
// screen's), which shows what we draw as its background.
Role role_of(const Settings& s, bool handed_over);

// The keysyms the core knows (X's and xkbcommon's numbers).
const unsigned kKeysymC = 0x0063, kKeysymUpperC = 0x0043, kKeysymQ = 0x0071, kKeysymUpperQ = 0x0051,
               kKeysymEscape = 0xff1b;
// The Control modifier, as X's ControlMask and xkb's standard "Control" bit.
const unsigned kControlMask = 1u << 2;
// The quit keys, as the help names them.
const char* const kQuitKeysText = "q, Escape or Ctrl-C";

// What input on an output means.
enum class InputAnswer {
  quit,   // the program ends, status 0
  bell,   // not for us: the display's bell, where it has one
  ignore, // nothing
};
// A key pressed in the program's `role`: in our own window q, Escape and
// Ctrl-C quit, a modifier alone is nothing, any other key rings the bell;
// elsewhere keys are not ours.
InputAnswer key_answer(unsigned keysym, unsigned modifiers, Role role);
// A button pressed in the program's `role`: the bell in our own window.
InputAnswer button_answer(Role role);
// Whether the keysym is a modifier key alone (Shift, Control, Alt, ...).
bool is_modifier_keysym(unsigned keysym);

// The title of our own window number `index` (0, or 1 for -dual's second):
// -title or the instance name, made valid UTF-8, and " (2)" for the second.
std::string window_title(const Settings& s, int index);

// Makes the scene of every output that has a size, no scene yet and a
// place (not parked), through the backend, and draws it at once: once per
// output for the life of the program. The loop calls it after apply.
void make_scenes(Host& h);

// ---- what a backend reports, from its apply verb (or start) ----

// Must be drawn at once: the screen must not show something else for a delay.
void draw_now(Output& o);
// A size in pixels at `scale` pixels per logical pixel; the first one makes
// the place ready for its scene, a new one reshapes it.
void output_resized(Output& o, int width, int height, int scale);
// Mapped with all its ancestors (true), or not (false).
void output_viewable(Output& o, bool viewable);
// Fully covered by other windows (true), or at least partly uncovered again.
void output_covered(Output& o, bool fully);
// Part of it must be drawn again (exposed, moved).
void output_exposed(Output& o);
// The display asks for the output's next frame (a compositor's frame callback).
void frame_wanted(Output& o);
// Its place went away: the record and its scene wait in the pool (the
// module never frees a scene) for the next place that comes.
void output_parked(Output& o);
// Which record takes a new place: the first parked one (its index), else a
// new one, else none when kMaxWindows records are in use.
const int kNewRecord = -1, kNoRecord = -2;
int place_record(const Host& h);
// A record for a new place (a monitor, a compositor's output): one taken
// from the pool, else a new one; null when kMaxWindows records are in use.
// A record from the pool keeps its backend part and scene.
Output* output_for_place(Host& h, const std::string& name);
// The display has `places` places to draw on: past kMaxWindows, the first
// are drawn on, and this is said once.
void note_places(int places);
// A key or button in our own window: what the core decided. A quit ends
// the program here; a bell is the backend's to ring. (When any input came,
// for the saver and -until-input, is noted apart, Host::input_at, by the
// handlers themselves: until_input.h judges it by that moment.)
InputAnswer key_pressed(Host& h, unsigned keysym, unsigned modifiers);
InputAnswer button_pressed(Host& h);
// The user (or the window manager for them) closed our window.
[[noreturn]] void window_closed();
// The compositor closed the connection: how it, or a lock screen, ends us.
[[noreturn]] void display_closed(const std::string& line);
