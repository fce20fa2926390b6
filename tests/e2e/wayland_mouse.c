/* Plugs a mouse into the compositor's seat, as a virtual pointer
 * (zwlr_virtual_pointer_manager_v1), and keeps it plugged in until the
 * compositor goes or a signal ends this program. A headless compositor has
 * no input devices, so its seat offers clients no pointer; with this one
 * plugged in, motion the compositor makes (swaymsg seat seat0 cursor move)
 * reaches the surface under the cursor. Prints "plugged" once the device
 * exists.
 *   wayland_mouse
 * The protocol's interfaces are declared here with the one request used: a
 * request's number is its place in the protocol, and create_virtual_pointer
 * is the manager's first. */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

static const struct wl_interface pointer_interface = {
    "zwlr_virtual_pointer_v1", 1, 0, NULL, 0, NULL};
static const struct wl_interface* create_types[] = {&wl_seat_interface, &pointer_interface};
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types}};
static const struct wl_interface manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, manager_requests, 0, NULL};

static struct wl_proxy* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, manager_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &manager_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wayland_mouse: cannot connect to the compositor\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "wayland_mouse: the compositor offers no virtual pointers\n");
    return 1;
  }
  /* No seat named: the compositor's default seat. */
  wl_proxy_marshal_constructor(manager, 0, &pointer_interface, NULL, NULL);
  if (wl_display_roundtrip(display) < 0) return 1;
  printf("plugged\n");
  fflush(stdout);
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
