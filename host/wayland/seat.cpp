// The seat: its keyboard and pointer, and the input they bring.
//
// The handlers note the seat's capabilities, keys (as the compositor's keymap
// has them, keyboard.cpp), buttons, motion and the pointer's arrival;
// seat_apply makes or drops the keyboard and pointer objects, hides the
// cursor over a saver, and reports keys and buttons to the core, which
// decides what they mean in our own window (events.h). When any input came
// is noted for the saver's rule (until_input.h), which the loop applies.
#include <vector>

#include "clock.h"
#include "events.h"
#include "wayland.h"

namespace {

uint32_t capabilities = 0; // noted: the seat's last capabilities
bool capabilities_due = false;
std::vector<PressedKey> keys; // noted: keys pressed, as the keymap has them (keyboard.cpp)
int buttons = 0;              // noted: buttons pressed
uint32_t enter_serial = 0;    // noted: the pointer entered one of our surfaces
bool entered = false;

// When the user's input came, for the saver's rule (until_input.h), which
// the loop applies.
void noted_input() {
  wl.host->input_at = monotonic_micros();
}

void key_keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  keyboard_keymap(format, fd, size);
}
void key_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void key_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  noted_input();
  // Read at once: the modifiers and keymap are those the key came under.
  keys.push_back(keyboard_press(key));
}
void key_modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                   uint32_t locked, uint32_t group) {
  keyboard_modifiers(depressed, latched, locked, group);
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
    keyboard_forget();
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
  for (const PressedKey& k : keys)
    key_pressed(*wl.host, k.keysym, k.modifiers); // Wayland has no bell to ring
  keys.clear();
  for (; buttons > 0; --buttons)
    button_pressed(*wl.host);
}
