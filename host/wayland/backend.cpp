// The Wayland backend: the verbs of backend.h on a Wayland compositor.
//
// Roles: our own window is an xdg_toplevel; -root puts a background-layer
// surface on every output (a live wallpaper); -overlay an overlay-layer
// surface with the keyboard on every output, ended by the first input after
// the grace (an idle daemon's saver; the loop decides, until_input.h, from
// the input and the frame callbacks noted here), or a fullscreen window per
// output where the compositor has no layer shell. A connection inherited through
// WAYLAND_SOCKET (a lock screen's background program) draws the wallpaper
// role on the outputs it is offered, and ends when the other side closes it.
//
// Frames are drawn only when the compositor asks: each frame asks for the
// surface's next frame callback, and no frame is drawn before it comes. The
// compositor sends none while a surface cannot be seen (covered by a
// fullscreen window, an output off), so a hidden output costs nothing.
//
// Handlers only note what changed (a configure's size, a callback, an output
// gone); apply() makes surfaces, EGL surfaces and scenes, and reshapes, once
// per burst. Outputs that go away are parked with their scene (the module
// never frees one) and reused for outputs that come.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend.h"
#include "buffer_size.h"
#include "clock.h"
#include "one_saver.h"
#include "wayland.h"

Wayland wl;

namespace {

// The last message libwayland logged: the text of a protocol error.
char last_log[512];

// An output of the compositor, whether or not a record draws on it.
struct Known {
  uint32_t global = 0;
  wl_output* output = nullptr;
  int scale = 1;
  Output* record = nullptr; // the record drawing on it (wallpaper, overlay, fullscreen)
  bool refused = false;     // the compositor closed our surface there: not asked again
};
std::vector<Known> known;
bool said_limit = false;

void on_log(const char* format, va_list args) {
  vsnprintf(last_log, sizeof last_log, format, args);
  size_t n = strlen(last_log);
  if (n && last_log[n - 1] == '\n') last_log[n - 1] = '\0';
}

// The connection failed: a protocol error is ours to name; a closed
// connection is how a compositor or a lock screen ends its client.
[[noreturn]] void connection_failed() {
  int error = wl_display_get_error(wl.display);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    uint32_t code = wl_display_get_protocol_error(wl.display, &interface, &id);
    die("Wayland protocol error %u on %s: %s", code, interface ? interface->name : "the display",
        last_log[0] ? last_log : "no message");
  }
  end_program(End::display_closed, "the Wayland compositor closed the connection; exiting");
}

Known* known_of(wl_output* output) {
  for (Known& k : known)
    if (k.output == output) return &k;
  return nullptr;
}

// ---- sizes ----

void note_size(Output& o) {
  WaylandOutput& w = wayland_of(o);
  int scale = w.output_scale;
  BufferSize b = buffer_size(w.logical_width, w.logical_height, scale, w.preferred_120ths,
                             wl.viewporter != nullptr);
  if (b.viewport && !w.viewport) w.viewport = wp_viewporter_get_viewport(wl.viewporter, w.surface);
  if (w.viewport)
    wp_viewport_set_destination(w.viewport, b.viewport ? w.logical_width : -1,
                                b.viewport ? w.logical_height : -1);
  wl_surface_set_buffer_scale(w.surface, b.buffer_scale);
  o.scale = b.buffer_scale;
  if (b.width != o.width || b.height != o.height || !w.configured) {
    o.width = b.width;
    o.height = b.height;
    o.resized = true;
  }
  w.configured = true;
  o.viewable = true;
}

// ---- surfaces ----

// The answer to a frame: the compositor shows it (the first one starts the
// saver's grace, until_input.h).
void frame_done(void* data, wl_callback* callback, uint32_t) {
  Output& o = *static_cast<Output*>(data);
  wl_callback_destroy(callback);
  wayland_of(o).frame = nullptr;
  o.display_ready = true;
  if (!o.shown_at) o.shown_at = monotonic_micros();
}
const wl_callback_listener frame_listener = {frame_done};

void layer_configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                     uint32_t height) {
  Output& o = *static_cast<Output*>(data);
  WaylandOutput& w = wayland_of(o);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  w.logical_width = static_cast<int>(width);
  w.logical_height = static_cast<int>(height);
  note_size(o);
}

void park(Output& o);

// The compositor took the surface away (its output is going, or it will not
// have one there): a new one is not asked for on that output.
void layer_closed(void* data, zwlr_layer_surface_v1*) {
  Output& o = *static_cast<Output*>(data);
  for (Known& k : known)
    if (k.record == &o) k.refused = true;
  park(o);
}
const zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

void xdg_configure(void* data, xdg_surface* xdg, uint32_t serial) {
  Output& o = *static_cast<Output*>(data);
  xdg_surface_ack_configure(xdg, serial);
  note_size(o);
}
const xdg_surface_listener xdg_listener = {xdg_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  WaylandOutput& w = wayland_of(*static_cast<Output*>(data));
  // 0: the size is ours to choose; we keep the last one (at first, -geometry's).
  if (width > 0) w.logical_width = width;
  if (height > 0) w.logical_height = height;
}
void toplevel_close(void*, xdg_toplevel*) {
  end_program(End::quit, "");
}
// Bound at version 1: the later events (bounds, capabilities) never come.
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, nullptr,
                                                 nullptr};

void preferred_scale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  Output& o = *static_cast<Output*>(data);
  wayland_of(o).preferred_120ths = static_cast<int>(scale);
  if (wayland_of(o).configured) note_size(o);
}
const wp_fractional_scale_v1_listener fractional_listener = {preferred_scale};

void surface_enter(void* data, wl_surface*, wl_output* output) {
  // Our own window takes the scale of the output it is shown on.
  Output& o = *static_cast<Output*>(data);
  WaylandOutput& w = wayland_of(o);
  Known* k = known_of(output);
  if (wl.role != Role::window || !k || k->scale == w.output_scale) return;
  w.output_scale = k->scale;
  if (w.configured) note_size(o);
}
void surface_leave(void*, wl_surface*, wl_output*) {}
const wl_surface_listener surface_listener = {surface_enter, surface_leave};

// The surface of an output and its role, by the program's role.
void attach(Output& o, Known* k) {
  WaylandOutput& w = wayland_of(o);
  w.output = k ? k->output : nullptr;
  w.global = k ? k->global : 0;
  w.output_scale = k ? k->scale : 1;
  w.configured = false;
  w.surface = wl_compositor_create_surface(wl.compositor);
  wl_surface_add_listener(w.surface, &surface_listener, &o);
  if (wl.fractional_manager) {
    w.fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(wl.fractional_manager, w.surface);
    wp_fractional_scale_v1_add_listener(w.fractional, &fractional_listener, &o);
  }
  const Settings& s = host.settings;
  if (wl.role == Role::wallpaper || wl.role == Role::overlay) {
    bool overlay = wl.role == Role::overlay;
    w.layer = zwlr_layer_shell_v1_get_layer_surface(wl.layer_shell, w.surface, w.output,
                                                    overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                            : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                    "orbitane");
    zwlr_layer_surface_v1_add_listener(w.layer, &layer_listener, &o);
    zwlr_layer_surface_v1_set_anchor(
        w.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // -1: the whole output, panels' zones or not.
    zwlr_layer_surface_v1_set_exclusive_zone(w.layer, -1);
    if (overlay) zwlr_layer_surface_v1_set_keyboard_interactivity(w.layer, 1);
  } else {
    w.xdg = xdg_wm_base_get_xdg_surface(wl.wm_base, w.surface);
    xdg_surface_add_listener(w.xdg, &xdg_listener, &o);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &o);
    // The protocol's strings are UTF-8; the title is made so, as on X11.
    std::string title = clean_title(s.title.empty() ? s.instance : s.title);
    if (o.id == 1) title += " (2)"; // -dual's second window, named as on X11
    xdg_toplevel_set_title(w.toplevel, title.c_str());
    xdg_toplevel_set_app_id(w.toplevel, s.instance.c_str());
    if (wl.role == Role::fullscreen) xdg_toplevel_set_fullscreen(w.toplevel, w.output);
    if (!w.logical_width) {
      w.logical_width = static_cast<int>(s.width);
      w.logical_height = static_cast<int>(s.height);
    }
  }
  // The first commit, without a buffer, asks for the first configure.
  wl_surface_commit(w.surface);
  if (k) k->record = &o;
}

// The output went away: its surfaces go, its scene waits in the pool.
void park(Output& o) {
  WaylandOutput& w = wayland_of(o);
  if (o.parked) return;
  egl_drop(w);
  if (w.frame) wl_callback_destroy(w.frame);
  if (w.viewport) wp_viewport_destroy(w.viewport);
  if (w.fractional) wp_fractional_scale_v1_destroy(w.fractional);
  if (w.layer) zwlr_layer_surface_v1_destroy(w.layer);
  if (w.toplevel) xdg_toplevel_destroy(w.toplevel);
  if (w.xdg) xdg_surface_destroy(w.xdg);
  if (w.surface) wl_surface_destroy(w.surface);
  w.frame = nullptr;
  w.viewport = nullptr;
  w.fractional = nullptr;
  w.layer = nullptr;
  w.toplevel = nullptr;
  w.xdg = nullptr;
  w.surface = nullptr;
  w.configured = false;
  for (Known& k : known)
    if (k.record == &o) k.record = nullptr;
  o.parked = true;
  o.viewable = false;
  o.display_ready = true;
}

// A record for an output of the compositor: one from the pool, or a new one.
void cover(Known& k) {
  if (k.record || k.refused || wl.role == Role::window) return;
  for (int i = 0; i < host.noutputs; ++i)
    if (host.outputs[i].parked) {
      Output& o = host.outputs[i];
      o.parked = false;
      attach(o, &k);
      return;
    }
  if (host.noutputs == kMaxWindows) {
    if (!said_limit)
      fprintf(stderr, "%s: more than %d outputs; drawing on the first %d\n", progname, kMaxWindows,
              kMaxWindows);
    said_limit = true;
    return;
  }
  Output& o = add_output("an output");
  o.backend = new WaylandOutput(); // lives until exit, as the module's scenes do
  attach(o, &k);
}

// ---- the compositor's outputs ----

void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}
void output_mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void output_done(void*, wl_output*) {}
void output_scale(void* data, wl_output* output, int32_t factor) {
  (void)data;
  Known* k = known_of(output);
  if (!k || factor < 1) return;
  k->scale = factor;
  if (k->record) {
    WaylandOutput& w = wayland_of(*k->record);
    w.output_scale = factor;
    if (w.configured) note_size(*k->record);
  }
}
// Bound at version 2 at most: names and descriptions (version 4) never come.
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    nullptr,     nullptr};

// ---- input ----

bool ctrl_down = false;

// Noted only: whether it ends the saver is the loop's rule (until_input.h).
void any_input() {
  host.input_at = monotonic_micros();
}

void key_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
  close(fd); // quit keys are known by their key codes; no keymap is read
}
void key_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void key_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  any_input();
  if (wl.role != Role::window) return;
  // The keys by their place, as the kernel numbers them: q, Escape, Ctrl-C.
  if (key == KEY_Q || key == KEY_ESC || (ctrl_down && key == KEY_C)) end_program(End::quit, "");
}
void key_modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t, uint32_t,
                   uint32_t) {
  // Control is the third modifier of the standard keymaps (xkb's Control mask).
  ctrl_down = depressed & 4;
}
void key_repeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboard_listener = {key_keymap, key_enter,     key_leave,
                                                key_key,    key_modifiers, key_repeat};

void pointer_enter(void*, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t,
                   wl_fixed_t) {
  // No cursor over a saver.
  if (wl.role == Role::overlay || wl.role == Role::fullscreen)
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointer_motion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {
  any_input();
}
void pointer_button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) any_input();
}
void pointer_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
  any_input();
}
// The seat is bound at version 1: frames and the finer axis events never come.
const wl_pointer_listener pointer_listener = {
    pointer_enter, pointer_leave, pointer_motion, pointer_button, pointer_axis,
    nullptr,       nullptr,       nullptr,        nullptr,        nullptr};

// When the seat's last keyboard or pointer goes, the compositor makes our
// object for it inert, so one that comes later needs a new object: a
// keyboard plugged in again must still end an overlay.
void seat_capabilities(void*, wl_seat* seat, uint32_t caps) {
  bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  if (keyboard && !wl.keyboard) {
    wl.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(wl.keyboard, &keyboard_listener, nullptr);
  } else if (!keyboard && wl.keyboard) {
    wl_keyboard_destroy(wl.keyboard); // the seat is bound at version 1: no release request
    wl.keyboard = nullptr;
    ctrl_down = false;
  }
  bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
  if (pointer && !wl.pointer) {
    wl.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(wl.pointer, &pointer_listener, nullptr);
  } else if (!pointer && wl.pointer) {
    wl_pointer_destroy(wl.pointer);
    wl.pointer = nullptr;
  }
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

void wm_ping(void*, xdg_wm_base* base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wm_listener = {wm_ping};

// ---- the registry ----

template <class T>
T* bind(uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
  uint32_t version = offered < wanted ? offered : wanted;
  return static_cast<T*>(wl_registry_bind(wl.registry, name, interface, version));
}

void global(void*, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    wl.compositor = bind<wl_compositor>(name, &wl_compositor_interface, version, 3);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    wl.shm = bind<wl_shm>(name, &wl_shm_interface, version, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    wl.wm_base = bind<xdg_wm_base>(name, &xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(wl.wm_base, &wm_listener, nullptr);
  } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    wl.layer_shell = bind<zwlr_layer_shell_v1>(name, &zwlr_layer_shell_v1_interface, version, 1);
  } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
    wl.viewporter = bind<wp_viewporter>(name, &wp_viewporter_interface, version, 1);
  } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    wl.fractional_manager = bind<wp_fractional_scale_manager_v1>(
        name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !wl.seat) {
    wl.seat = bind<wl_seat>(name, &wl_seat_interface, version, 1);
    wl_seat_add_listener(wl.seat, &seat_listener, nullptr);
  } else if (strcmp(interface, wl_output_interface.name) == 0) {
    Known k;
    k.global = name;
    k.output = bind<wl_output>(name, &wl_output_interface, version, 2);
    wl_output_add_listener(k.output, &output_listener, nullptr);
    known.push_back(k);
  }
}

void global_remove(void*, wl_registry*, uint32_t name) {
  for (size_t i = 0; i < known.size(); ++i) {
    if (known[i].global != name) continue;
    if (known[i].record) park(*known[i].record);
    wl_output_destroy(known[i].output);
    known.erase(known.begin() + static_cast<long>(i));
    return;
  }
}
const wl_registry_listener registry_listener = {global, global_remove};

void roundtrip() {
  if (wl_display_roundtrip(wl.display) < 0) connection_failed();
}

// ---- the verbs ----

ModuleFace module() {
  // One module record serves every display system; it is read where it lives.
  return x11_backend.module();
}

const char* open(const Settings& s) {
  wl_log_set_handler_client(on_log);
  const char* socket = getenv("WAYLAND_SOCKET");
  wl.inherited = socket && *socket;
  wl.display = wl_display_connect(nullptr);
  if (!wl.display) {
    const char* name = getenv("WAYLAND_DISPLAY");
    if (wl.inherited)
      die("cannot use the Wayland connection handed over in WAYLAND_SOCKET (%s)",
          shown(socket).c_str());
    die("cannot open Wayland display \"%s\"", shown(name && *name ? name : "wayland-0").c_str());
  }
  watch_connection(wl_display_get_fd(wl.display), "lost the connection to the Wayland compositor");
  wl.registry = wl_display_get_registry(wl.display);
  wl_registry_add_listener(wl.registry, &registry_listener, nullptr);
  roundtrip(); // the globals
  roundtrip(); // the outputs' scales
  if (!wl.compositor) die("the Wayland compositor offers no wl_compositor");
  egl_open();
  (void)s;
  return nullptr; // a Wayland display keeps no resources of ours
}

void start(Host& h) {
  const Settings& s = h.settings;
  if (s.overlay)
    wl.role = wl.layer_shell ? Role::overlay : Role::fullscreen;
  else if (s.root || wl.inherited)
    wl.role = Role::wallpaper;
  else
    wl.role = Role::window;
  if (wl.role == Role::wallpaper && !wl.layer_shell)
    die("-root: this Wayland compositor has no layer shell (zwlr_layer_shell_v1), so nothing "
        "can be drawn as its background");
  if ((wl.role == Role::window || wl.role == Role::fullscreen) && !wl.wm_base)
    die("this Wayland compositor offers no windows (xdg_wm_base)");
  if (wl.role == Role::window) {
    for (int i = 0; i < (s.dual ? 2 : 1); ++i) {
      Output& o = add_output(i ? "the second window" : "the window");
      o.backend = new WaylandOutput();
      attach(o, nullptr);
    }
  } else {
    for (Known& k : known)
      cover(k);
  }
  roundtrip(); // the first configures
}

void dispatch(Host&) {
  if (!wl.prepared) {
    if (wl_display_prepare_read(wl.display) != 0) {
      if (wl_display_dispatch_pending(wl.display) < 0) connection_failed();
      return;
    }
  }
  wl.prepared = false;
  pollfd p = {wl_display_get_fd(wl.display), POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    if (wl_display_read_events(wl.display) < 0) connection_failed();
  } else {
    wl_display_cancel_read(wl.display);
  }
  if (wl_display_dispatch_pending(wl.display) < 0) connection_failed();
}

void apply(Host& h) {
  // Outputs that came since: a record each (the registry only noted them).
  for (Known& k : known)
    cover(k);
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    WaylandOutput& w = wayland_of(o);
    if (o.parked || !w.configured) continue;
    o.fits = true; // the compositor sizes layer surfaces and windows within its outputs
    if (o.resized || !w.sized) egl_size(w, o.width, o.height);
    if (!o.has_scene) {
      egl_init_scene(o);
      o.has_scene = true;
      o.damaged = true;
      o.next_frame = 0;
    } else if (o.resized) {
      egl_reshape(o);
    }
  }
}

bool scene_moved(Output& o) {
  return egl_scene_moved(o);
}

long long present(Output& o, bool kept) {
  WaylandOutput& w = wayland_of(o);
  // Asked before the swap, which commits: the next frame waits for this
  // callback. A frame that found no buffer free committed nothing, and its
  // callback still waits for the next commit.
  if (!w.frame) {
    w.frame = wl_surface_frame(w.surface);
    wl_callback_add_listener(w.frame, &frame_listener, &o);
  }
  o.display_ready = false;
  long long pause = egl_present(o, kept);
  // The first frame goes at once, not with the other outputs' after theirs
  // are drawn: the saver's grace waits for its answer.
  if (!o.shown_at && wl_display_flush(wl.display) < 0 && errno != EAGAIN) connection_failed();
  return pause;
}

PowerAnswer power() {
  // Wayland tells nothing of the power state; a display that is off sends no frame callbacks.
  return PowerAnswer::no_dpms;
}

bool ready_to_wait() {
  if (wl.prepared) return true;
  if (wl_display_prepare_read(wl.display) != 0) return false; // events are queued
  wl.prepared = true;
  if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) connection_failed();
  return true;
}

int fd() {
  return wl_display_get_fd(wl.display);
}

// Where the environment names a Wayland display: a socket's name, or one handed over.
bool here() {
  for (const char* variable : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
    const char* value = getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

// The lock file of the display we connected to by name. A connection
// handed over in WAYLAND_SOCKET belongs to the program that made it (a lock
// screen may start one of us per output), and claims nothing.
SaverClaim claim_saver() {
  if (wl.inherited) return SaverClaim();
  const char* display = getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = "wayland-0"; // as the library connects
  std::string path = saver_lock_path(getenv("XDG_RUNTIME_DIR"), display);
  return path.empty() ? SaverClaim() : hold_lock_file(path);
}

} // namespace

WaylandOutput& wayland_of(Output& o) {
  return *static_cast<WaylandOutput*>(o.backend);
}

const Backend wayland_backend = {
    "Wayland",   module,      open,          start,         dispatch, apply,
    scene_moved, present,     power,         ready_to_wait, fd,       DisplaySystem::wayland,
    here,        claim_saver, mark_lock_file};
