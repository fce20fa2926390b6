/* A keyboard plugged into the compositor's seat as a virtual keyboard
 * (zwp_virtual_keyboard_manager_v1) with a keymap of our choosing, pressing
 * keys by their kernel key codes: the keys at given places of a layout, as
 * a user's keyboard sends them, whatever symbols that layout puts there.
 * (wtype types symbols, each through a keymap of its own making.)
 *   wayland_keys LAYOUT    the keymap of an xkb layout, as "fr" or "us"
 *   wayland_keys @FILE     the keymap in FILE, xkb's text format
 * Prints "plugged" once the keyboard exists, then reads lines from stdin:
 * each a list of key codes, pressed in order and released in reverse (so
 * "29 46" is Ctrl-C on a standard keymap), with the modifiers they change
 * sent as the compositor's state, and prints "sent" once the compositor has
 * them. Ends at the end of stdin, or when the compositor goes.
 * The protocol's interfaces are declared here with the requests used; a
 * request's number is its place in the protocol. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

static const struct wl_message keyboard_requests[] = {
    {"keymap", "uhu", NULL},
    {"key", "uuu", NULL},
    {"modifiers", "uuuu", NULL},
    {"destroy", "", NULL},
};
static const struct wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4,
                                                       keyboard_requests,         0, NULL};
static const struct wl_interface* create_types[] = {&wl_seat_interface, &keyboard_interface};
static const struct wl_message manager_requests[] = {
    {"create_virtual_keyboard", "on", create_types}};
static const struct wl_interface manager_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, manager_requests, 0, NULL};

enum { KEYMAP, KEY, MODIFIERS };
/* Between the kernel's key codes and xkb's. */
enum { XKB_CODE_OFFSET = 8 };

static struct wl_proxy* manager;
static struct wl_seat* seat;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, manager_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &manager_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static struct xkb_keymap* make_keymap(struct xkb_context* context, const char* what) {
  if (what[0] == '@') {
    FILE* file = fopen(what + 1, "r");
    if (!file) return NULL;
    struct xkb_keymap* keymap =
        xkb_keymap_new_from_file(context, file, XKB_KEYMAP_FORMAT_TEXT_V1, 0);
    fclose(file);
    return keymap;
  }
  struct xkb_rule_names names = {NULL, NULL, what, NULL, NULL};
  return xkb_keymap_new_from_names(context, &names, 0);
}

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static struct wl_proxy* keyboard;
static struct xkb_state* state;

/* One key pressed or released, and the modifiers as they then are. */
static void key(uint32_t code, int pressed) {
  wl_proxy_marshal(keyboard, KEY, now_ms(), code, pressed ? 1u : 0u);
  xkb_state_update_key(state, code + XKB_CODE_OFFSET, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  wl_proxy_marshal(keyboard, MODIFIERS, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                   xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                   xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                   xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wayland_keys LAYOUT|@KEYMAP-FILE\n");
    return 2;
  }
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_keymap* keymap = context ? make_keymap(context, argv[1]) : NULL;
  if (!keymap) {
    fprintf(stderr, "wayland_keys: no keymap from %s\n", argv[1]);
    return 1;
  }
  state = xkb_state_new(keymap);
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  size_t size = strlen(text) + 1;
  int fd = memfd_create("wayland-keys-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    fprintf(stderr, "wayland_keys: cannot write the keymap\n");
    return 1;
  }

  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wayland_keys: cannot connect to the compositor\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!manager || !seat) {
    fprintf(stderr, "wayland_keys: the compositor offers no virtual keyboards\n");
    return 1;
  }
  keyboard = wl_proxy_marshal_constructor(manager, 0, &keyboard_interface, seat, NULL);
  wl_proxy_marshal(keyboard, KEYMAP, (uint32_t)WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                   (uint32_t)size);
  if (wl_display_roundtrip(display) < 0) return 1;
  printf("plugged\n");
  fflush(stdout);

  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    uint32_t codes[16];
    int n = 0;
    for (char* p = strtok(line, " \t\n"); p && n < 16; p = strtok(NULL, " \t\n"))
      codes[n++] = (uint32_t)strtoul(p, NULL, 10);
    for (int i = 0; i < n; ++i)
      key(codes[i], 1);
    for (int i = n - 1; i >= 0; --i)
      key(codes[i], 0);
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("sent\n");
    fflush(stdout);
  }
  return 0;
}
