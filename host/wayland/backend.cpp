// The Wayland backend: the verbs of backend.h on a Wayland compositor.
//
// Roles (host.h): our own window is an xdg_toplevel; the wallpaper role
// (-root) puts a background-layer surface on every output (or on those
// -output names); the saver role (-overlay) an overlay-layer surface with
// the keyboard on the same outputs, ended by the first input after the
// grace (an idle daemon's saver; the loop decides, until_input.h, from the
// input and the frame callbacks noted here), or a fullscreen window per
// output where the compositor has no layer shell. A connection inherited
// through WAYLAND_SOCKET (a lock screen's background program) draws the
// wallpaper role on the outputs it is offered, and ends when the other side
// closes it.
//
// Frames are drawn only when the compositor asks: each frame asks for the
// surface's next frame callback, and no frame is drawn before it comes. The
// compositor sends none while a surface cannot be seen (covered by a
// fullscreen window, an output off), so a hidden output costs nothing.
//
// dispatch only reads and dispatches: every handler notes (wayland.h).
// apply carries the notes out once per burst: globals bound, outputs
// covered or parked (registry.cpp), acks, sizes and frame callbacks
// (surfaces.cpp), the seat and its input (seat.cpp), EGL surfaces made or
// resized; make_scene makes the module's scene when the core asks.
#include <poll.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "clock.h"
#include "events.h"
#include "one_saver.h"
#include "wayland.h"

Wayland wl;

namespace {

// The last message libwayland logged: the text of a protocol error.
char last_log[512];

void on_log(const char* format, va_list args) {
  vsnprintf(last_log, sizeof last_log, format, args);
  size_t n = strlen(last_log);
  if (n && last_log[n - 1] == '\n') last_log[n - 1] = '\0';
}

// ---- the verbs ----

const char* open(const Settings&) {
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
  registry_start();
  if (!wl.compositor) die("the Wayland compositor offers no wl_compositor");
  egl_open();
  return nullptr; // a Wayland display keeps no resources of ours
}

void start(Host& h) {
  wl.host = &h;
  const Settings& s = h.settings;
  h.role = role_of(s, wl.inherited);
  wl.saver_windows = h.role == Role::saver && !wl.layer_shell;
  if (h.role == Role::wallpaper && !wl.layer_shell)
    die("-root: this Wayland compositor has no layer shell (zwlr_layer_shell_v1), so nothing "
        "can be drawn as its background");
  if ((h.role == Role::window || wl.saver_windows) && !wl.wm_base)
    die("this Wayland compositor offers no windows (xdg_wm_base)");
  if (h.role == Role::window) {
    for (int i = 0; i < (s.dual ? 2 : 1); ++i) {
      Output& o = add_output(h, i ? "the second window" : "the window");
      o.backend = new WaylandOutput(); // lives until exit, as the module's scenes do
      attach(o, nullptr);
    }
  } else {
    cover_outputs();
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
  // Outputs gone are parked first, so that outputs that came take their records.
  registry_apply();
  for (int i = 0; i < h.noutputs; ++i)
    park_if_closed(h.outputs[i]);
  cover_outputs();
  seat_apply();
  for (int i = 0; i < h.noutputs; ++i) {
    Output& o = h.outputs[i];
    surfaces_apply(o);
    WaylandOutput& w = wayland_of(o);
    if (o.parked || !w.configured) continue;
    o.fits = true; // the compositor sizes layer surfaces and windows within its outputs
    if (o.resized || !w.sized) egl_size(w, o.width, o.height);
    if (o.has_scene && o.resized) egl_reshape(o);
  }
}

void make_scene(Output& o) {
  egl_init_scene(o);
}

bool scene_moved(Output& o) {
  return egl_scene_moved(o);
}

long long present(Output& o, bool kept) {
  // Asked before the swap, which commits: the next frame waits for this callback.
  ask_frame(o);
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

void connection_failed() {
  int error = wl_display_get_error(wl.display);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    uint32_t code = wl_display_get_protocol_error(wl.display, &interface, &id);
    die("Wayland protocol error %u on %s: %s", code, interface ? interface->name : "the display",
        last_log[0] ? last_log : "no message");
  }
  display_closed("the Wayland compositor closed the connection; exiting");
}

void roundtrip() {
  if (wl_display_roundtrip(wl.display) < 0) connection_failed();
}

WaylandOutput& wayland_of(Output& o) {
  return *static_cast<WaylandOutput*>(o.backend);
}

// By name: designated initialisers, which C++17 compilers take as C's.
const Backend wayland_backend = {
    .open = open,
    .start = start,
    .dispatch = dispatch,
    .apply = apply,
    .make_scene = make_scene,
    .scene_moved = scene_moved,
    .present = present,
    .power = power,
    .ready_to_wait = ready_to_wait,
    .fd = fd,
    .system = DisplaySystem::wayland,
    .here = here,
    .claim_saver = claim_saver,
    .mark_saver_ended = mark_lock_file,
};
