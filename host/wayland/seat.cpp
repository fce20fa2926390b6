// The seat: its keyboard and pointer, and the input they bring.
//
// The handlers note the seat's capabilities, keys (with the modifiers held),
// buttons, motion and the pointer's arrival; seat_apply makes or drops the
// keyboard and pointer objects, hides the cursor over a saver, and reports
// keys and buttons to the core, which decides what they mean in our own
// window (events.h). When any input came is noted for the saver's rule
// (until_input.h), which the loop applies.
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <vector>

#include "clock.h"
#include "events.h"
#include "wayland.h"

namespace {

// A key as the compositor sent it, noted for apply.
struct KeyNote {
  uint32_t code;      // the kernel's key code
  uint32_t modifiers; // the depressed modifiers (xkb's mask) when it came
};

uint32_t capabilities = 0; // noted: the seat's last capabilities
bool capabilities_due = false;
uint32_t modifiers = 0;    // noted: the depressed modifiers
std::vector<KeyNote> keys; // noted: keys pressed
int buttons = 0;           // noted: buttons pressed
uint32_t enter_serial = 0; // noted: the pointer entered one of our surfaces
bool entered = false;

// When the user's input came, for the saver's rule (until_input.h), which
// the loop applies.
void noted_input() {
  wl.host->input_at = monotonic_micros();
}

// The keysym of a key code on the standard (US) keymap, for the keys the
// core names; 0 (no symbol) for the rest.
unsigned keysym_of(const KeyNote& k) {
  switch (k.code) {
  case KEY_Q:
    return kKeysymQ;
  case KEY_ESC:
    return kKeysymEscape;
  case KEY_C:
    return kKeysymC;
  default:
    return 0;
  }
}

void key_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
  close(fd); // quit keys are known by their key codes; no keymap is read
}
void key_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void key_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  noted_input();
  keys.push_back({key, modifiers});
}
void key_modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t, uint32_t,
                   uint32_t) {
  modifiers = depressed;
}
void key_repeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboard_listener = {key_keymap, key_enter,     key_leave,
                                                key_key,    key_modifiers, key_repeat};

void pointer_enter(void*, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
  enter_serial = serial;
  entered = true;
}
void pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointer_motion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {
  noted_input();
}
void pointer_button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  noted_input();
  ++buttons;
}
void pointer_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
  noted_input();
}
// The seat is bound at version 1: frames and the finer axis events never come.
const wl_pointer_listener pointer_listener = {
    pointer_enter, pointer_leave, pointer_motion, pointer_button, pointer_axis,
    nullptr,       nullptr,       nullptr,        nullptr,        nullptr};

void seat_capabilities(void*, wl_seat*, uint32_t caps) {
  capabilities = caps;
  capabilities_due = true;
}
void seat_name(void*, wl_seat*, const char*) {}

// When the seat's last keyboard or pointer goes, the compositor makes our
// object for it inert, so one that comes later needs a new object: a
// keyboard plugged in again must still end a saver.
void follow_capabilities() {
  bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (keyboard && !wl.keyboard) {
    wl.keyboard = wl_seat_get_keyboard(wl.seat);
    wl_keyboard_add_listener(wl.keyboard, &keyboard_listener, nullptr);
  } else if (!keyboard && wl.keyboard) {
    wl_keyboard_destroy(wl.keyboard); // the seat is bound at version 1: no release request
    wl.keyboard = nullptr;
    modifiers = 0;
  }
  bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
  if (pointer && !wl.pointer) {
    wl.pointer = wl_seat_get_pointer(wl.seat);
    wl_pointer_add_listener(wl.pointer, &pointer_listener, nullptr);
  } else if (!pointer && wl.pointer) {
    wl_pointer_destroy(wl.pointer);
    wl.pointer = nullptr;
    entered = false;
  }
}

} // namespace

const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

void seat_apply() {
  if (capabilities_due) follow_capabilities();
  capabilities_due = false;
  // No cursor over a saver.
  if (entered && wl.pointer && wl.host->role == Role::saver)
    wl_pointer_set_cursor(wl.pointer, enter_serial, nullptr, 0, 0);
  entered = false;
  for (const KeyNote& k : keys)
    key_pressed(*wl.host, keysym_of(k), k.modifiers); // Wayland has no bell to ring
  keys.clear();
  for (; buttons > 0; --buttons)
    button_pressed(*wl.host);
}
