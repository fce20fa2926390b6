// The compositor's globals, and its outputs as they come and go.
//
// The registry's handler only notes what is offered or removed; the globals
// are bound outside dispatch: at start-up after a roundtrip (registry_start),
// later in apply (registry_apply), which also parks the records of outputs
// that went, before the backend covers the outputs that came. Each output's
// scale and name, sent after its binding, are noted on it. The name is the
// one users see (-output): wl_output's own from version 4, else
// xdg-output's (version 2 on), which compositors offered long before.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "events.h"
#include "wayland.h"

namespace {

// A global as the registry offered it, until it is bound.
struct Offered {
  uint32_t name;
  std::string interface;
  uint32_t version;
};
std::vector<Offered> offered;

uint32_t ping_serial = 0; // noted: the compositor asked whether we are alive
bool ping_due = false;

void wm_ping(void*, xdg_wm_base*, uint32_t serial) {
  ping_serial = serial;
  ping_due = true;
}
const xdg_wm_base_listener wm_listener = {wm_ping};

void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}
void output_mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void output_done(void*, wl_output*) {}
void output_scale(void*, wl_output* output, int32_t factor) {
  Known* k = known_of(output);
  if (!k || factor < 1) return;
  k->scale = factor;
  if (k->record) {
    WaylandOutput& w = wayland_of(*k->record);
    w.output_scale = factor;
    w.size_due = true;
  }
}
void output_name(void*, wl_output* output, const char* name) {
  Known* k = known_of(output);
  if (k && name) k->name = name;
  wl.names_due = true;
}
void output_description(void*, wl_output*, const char*) {}
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_name, output_description};

// Of xdg-output's events only the name is wanted: sizes come with the surfaces' configures.
void xdg_output_position(void*, zxdg_output_v1*, int32_t, int32_t) {}
void xdg_output_size(void*, zxdg_output_v1*, int32_t, int32_t) {}
void xdg_output_done(void*, zxdg_output_v1*) {}
void xdg_output_name(void*, zxdg_output_v1* xdg_output, const char* name) {
  for (Known& k : wl.known)
    if (k.xdg_output == xdg_output && name) k.name = name;
  wl.names_due = true;
}
void xdg_output_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdg_output_listener = {
    xdg_output_position, xdg_output_size, xdg_output_done, xdg_output_name, xdg_output_description};

void global(void*, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  offered.push_back({name, interface, version});
}

void global_remove(void*, wl_registry*, uint32_t name) {
  for (Known& k : wl.known)
    if (k.global == name) k.gone = true;
  // Offered and removed in one burst: never bound, so never known.
  offered.erase(std::remove_if(offered.begin(), offered.end(),
                               [name](const Offered& g) { return g.name == name; }),
                offered.end());
}
const wl_registry_listener registry_listener = {global, global_remove};

template <class T> T* bind(const Offered& g, const wl_interface* interface, uint32_t wanted) {
  uint32_t version = g.version < wanted ? g.version : wanted;
  return static_cast<T*>(wl_registry_bind(wl.registry, g.name, interface, version));
}

void bind_offered() {
  for (const Offered& g : offered) {
    const char* interface = g.interface.c_str();
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
      wl.compositor = bind<wl_compositor>(g, &wl_compositor_interface, 3);
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
      wl.shm = bind<wl_shm>(g, &wl_shm_interface, 1);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
      wl.wm_base = bind<xdg_wm_base>(g, &xdg_wm_base_interface, 1);
      xdg_wm_base_add_listener(wl.wm_base, &wm_listener, nullptr);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
      wl.layer_shell = bind<zwlr_layer_shell_v1>(g, &zwlr_layer_shell_v1_interface, 1);
    } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
      wl.viewporter = bind<wp_viewporter>(g, &wp_viewporter_interface, 1);
    } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
      wl.fractional_manager =
          bind<wp_fractional_scale_manager_v1>(g, &wp_fractional_scale_manager_v1_interface, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !wl.seat) {
      wl.seat = bind<wl_seat>(g, &wl_seat_interface, 1);
      wl_seat_add_listener(wl.seat, &seat_listener, nullptr);
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && g.version >= 2) {
      // Version 1 tells no names.
      wl.xdg_output_manager = bind<zxdg_output_manager_v1>(g, &zxdg_output_manager_v1_interface, 2);
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
      Known k;
      k.global = g.name;
      k.version = std::min<uint32_t>(g.version, 4);
      k.output = bind<wl_output>(g, &wl_output_interface, k.version);
      wl_output_add_listener(k.output, &output_listener, nullptr);
      wl.known.push_back(k);
      wl.names_due = true;
    }
  }
  offered.clear();
  // After the loop: the manager may be offered after the outputs.
  for (Known& k : wl.known)
    if (wl.xdg_output_manager && !k.xdg_output) {
      k.xdg_output = zxdg_output_manager_v1_get_xdg_output(wl.xdg_output_manager, k.output);
      zxdg_output_v1_add_listener(k.xdg_output, &xdg_output_listener, nullptr);
    }
}

} // namespace

void registry_start() {
  wl.registry = wl_display_get_registry(wl.display);
  wl_registry_add_listener(wl.registry, &registry_listener, nullptr);
  roundtrip(); // the globals
  bind_offered();
  roundtrip(); // the outputs' scales and names, the seat's capabilities
}

void registry_apply() {
  if (ping_due) xdg_wm_base_pong(wl.wm_base, ping_serial);
  ping_due = false;
  bind_offered();
  for (size_t i = 0; i < wl.known.size();) {
    Known& k = wl.known[i];
    if (!k.gone) {
      ++i;
      continue;
    }
    if (k.record) park(*k.record);
    if (k.xdg_output) zxdg_output_v1_destroy(k.xdg_output);
    // From version 3 the compositor is told, and frees its side.
    if (k.version >= 3)
      wl_output_release(k.output);
    else
      wl_output_destroy(k.output);
    wl.known.erase(wl.known.begin() + static_cast<long>(i));
  }
}

Known* known_of(wl_output* output) {
  for (Known& k : wl.known)
    if (k.output == output) return &k;
  return nullptr;
}
