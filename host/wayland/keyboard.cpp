// Keys as symbols: the compositor's keymap, read with xkbcommon, turns each
// key code the compositor sends into the keysym it carries on the user's
// layout, with the modifiers in effect, as X hands them over. So the quit
// keys are the keys labelled q and Escape (and Ctrl-C) on any layout, not
// the keys at q's and Escape's places on a US keyboard.
//
// The compositor sends the keymap as a file descriptor to map, before any
// key, and again when the keyboard or its layout changes; the modifiers
// come as xkb's own state (depressed, latched, locked, group), which a
// state of ours follows. Key codes are the kernel's; xkb numbers them 8
// higher, as X does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <xkbcommon/xkbcommon.h>

#include "wayland.h"

namespace {

// Between the kernel's key codes, which the compositor sends, and xkb's.
const uint32_t kXkbCodeOffset = 8;

// The modifiers by xkb's names, and the mask bit X gives each: the core
// reads modifiers as X's mask.
struct NamedModifier {
  const char* name;
  unsigned mask;
};
const NamedModifier kModifiers[] = {{XKB_MOD_NAME_SHIFT, 1u << 0},
                                    {XKB_MOD_NAME_CAPS, 1u << 1},
                                    {XKB_MOD_NAME_CTRL, 1u << 2},
                                    {XKB_MOD_NAME_ALT, 1u << 3},
                                    {"Mod2", 1u << 4},
                                    {"Mod3", 1u << 5},
                                    {XKB_MOD_NAME_LOGO, 1u << 6},
                                    {"Mod5", 1u << 7}};

xkb_context* context = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* state = nullptr;

void forget() {
  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  state = nullptr;
  keymap = nullptr;
}

} // namespace

void keyboard_keymap(uint32_t format, int fd, uint32_t size) {
  forget();
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    // Private: the compositor may hand the same memory to every client.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      if (!context) context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
      // The text ends with a NUL within `size`; its length is bounded by
      // the mapping all the same, so a keymap without one is not read past.
      const char* text = static_cast<const char*>(map);
      if (context)
        keymap = xkb_keymap_new_from_buffer(context, text, strnlen(text, size),
                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(map, size);
    }
    if (keymap) state = xkb_state_new(keymap);
    if (!state)
      fprintf(stderr, "%s: the compositor's keymap cannot be read; no key ends the window\n",
              progname);
  }
  close(fd);
}

void keyboard_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  if (state) xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
}

PressedKey keyboard_press(uint32_t code) {
  PressedKey press;
  if (!state) return press;
  press.keysym = xkb_state_key_get_one_sym(state, code + kXkbCodeOffset);
  for (const NamedModifier& m : kModifiers)
    if (xkb_state_mod_name_is_active(state, m.name, XKB_STATE_MODS_EFFECTIVE) > 0)
      press.modifiers |= m.mask;
  return press;
}

void keyboard_forget() {
  forget();
}
