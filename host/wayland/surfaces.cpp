// A surface per output, in the program's role: our own window is an
// xdg_toplevel (two with -dual); the wallpaper role puts a background-layer
// surface on every output of the compositor, the saver role an
// overlay-layer surface with the keyboard (or, where the compositor has no
// layer shell, a fullscreen window) on every output; with -output, only on
// the outputs of the names given (monitor_plan.h decides which).
//
// The handlers note a configure's serial and size, a new scale, a frame
// callback, a surface taken away; surfaces_apply then acks, works out the
// buffer's size (buffer_size.h) and sends the viewport and scale for it,
// reports the size and the frame wanted to the core, and parks an output
// whose surface went, tearing its surfaces down. Parked records wait in
// the core's pool with their scenes for the outputs that come.
#include <cstdio>
#include <string>
#include <vector>

#include "buffer_size.h"
#include "clock.h"
#include "events.h"
#include "monitor_plan.h"
#include "wayland.h"

namespace {

bool told_unmatched = false; // -output names that match no output, told once

// The answer to a frame: the compositor shows it (the first one starts the
// saver's grace, until_input.h, from when it came).
void frame_done(void* data, wl_callback*, uint32_t) {
  Output& o = *static_cast<Output*>(data);
  wayland_of(o).frame_came = true;
  if (!o.shown_at) o.shown_at = monotonic_micros();
}
const wl_callback_listener frame_listener = {frame_done};

void layer_configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                     uint32_t height) {
  WaylandOutput& w = wayland_of(*static_cast<Output*>(data));
  w.configure_serial = serial;
  w.configure_due = true;
  w.logical_width = static_cast<int>(width);
  w.logical_height = static_cast<int>(height);
  w.size_due = true;
}

// The compositor took the surface away (its output is going, or it will not
// have one there): a new one is not asked for on that output.
void layer_closed(void* data, zwlr_layer_surface_v1*) {
  Output& o = *static_cast<Output*>(data);
  for (Known& k : wl.known)
    if (k.record == &o) k.refused = true;
  wayland_of(o).closed = true;
}
const zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

void xdg_configure(void* data, xdg_surface*, uint32_t serial) {
  WaylandOutput& w = wayland_of(*static_cast<Output*>(data));
  w.configure_serial = serial;
  w.configure_due = true;
  w.size_due = true;
}
const xdg_surface_listener xdg_listener = {xdg_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  WaylandOutput& w = wayland_of(*static_cast<Output*>(data));
  // 0: the size is ours to choose; we keep the last one (at first, -geometry's).
  if (width > 0) w.logical_width = width;
  if (height > 0) w.logical_height = height;
}
void toplevel_close(void* data, xdg_toplevel*) {
  wayland_of(*static_cast<Output*>(data)).close_asked = true;
}
// Bound at version 1: the later events (bounds, capabilities) never come.
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, nullptr,
                                                 nullptr};

void preferred_scale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  WaylandOutput& w = wayland_of(*static_cast<Output*>(data));
  w.preferred_120ths = static_cast<int>(scale);
  w.size_due = true;
}
const wp_fractional_scale_v1_listener fractional_listener = {preferred_scale};

void surface_enter(void* data, wl_surface*, wl_output* output) {
  // Our own window takes the scale of the output it is shown on.
  WaylandOutput& w = wayland_of(*static_cast<Output*>(data));
  Known* k = known_of(output);
  if (wl.host->role != Role::window || !k || k->scale == w.output_scale) return;
  w.output_scale = k->scale;
  w.size_due = true;
}
void surface_leave(void*, wl_surface*, wl_output*) {}
const wl_surface_listener surface_listener = {surface_enter, surface_leave};

// The buffer's size for the surface's size and scales, the viewport and
// scale that map it onto the surface, and the size reported.
void apply_size(Output& o) {
  WaylandOutput& w = wayland_of(o);
  BufferSize b = buffer_size(w.logical_width, w.logical_height, w.output_scale, w.preferred_120ths,
                             wl.viewporter != nullptr);
  if (b.viewport && !w.viewport) w.viewport = wp_viewporter_get_viewport(wl.viewporter, w.surface);
  if (w.viewport)
    wp_viewport_set_destination(w.viewport, b.viewport ? w.logical_width : -1,
                                b.viewport ? w.logical_height : -1);
  wl_surface_set_buffer_scale(w.surface, b.buffer_scale);
  output_resized(o, b.width, b.height, b.buffer_scale);
  output_viewable(o, true);
}

} // namespace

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
  const Settings& s = wl.host->settings;
  if (!wl.saver_windows && (wl.host->role == Role::wallpaper || wl.host->role == Role::saver)) {
    bool saver = wl.host->role == Role::saver;
    w.layer = zwlr_layer_shell_v1_get_layer_surface(wl.layer_shell, w.surface, w.output,
                                                    saver ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                          : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                    "orbitane");
    zwlr_layer_surface_v1_add_listener(w.layer, &layer_listener, &o);
    zwlr_layer_surface_v1_set_anchor(
        w.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // -1: the whole output, panels' zones or not.
    zwlr_layer_surface_v1_set_exclusive_zone(w.layer, -1);
    if (saver) zwlr_layer_surface_v1_set_keyboard_interactivity(w.layer, 1);
  } else {
    w.xdg = xdg_wm_base_get_xdg_surface(wl.wm_base, w.surface);
    xdg_surface_add_listener(w.xdg, &xdg_listener, &o);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &o);
    // The protocol's strings are UTF-8, as the title is.
    xdg_toplevel_set_title(w.toplevel, window_title(s, o.id).c_str());
    xdg_toplevel_set_app_id(w.toplevel, s.instance.c_str());
    if (wl.saver_windows) xdg_toplevel_set_fullscreen(w.toplevel, w.output);
    if (!w.logical_width) {
      w.logical_width = static_cast<int>(s.width);
      w.logical_height = static_cast<int>(s.height);
    }
  }
  // The first commit, without a buffer, asks for the first configure.
  wl_surface_commit(w.surface);
  if (k) k->record = &o;
}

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
  w.configured = w.configure_due = w.size_due = w.closed = w.frame_came = false;
  for (Known& k : wl.known)
    if (k.record == &o) k.record = nullptr;
  output_viewable(o, false);
  output_parked(o);
}

namespace {

// -output: the names noted so far decide which outputs are drawn. One not
// told yet is not, so that no surface flashes on an output then dropped.
void decide_drawn() {
  std::vector<std::string> names, unmatched;
  for (const Known& k : wl.known)
    names.push_back(k.name);
  std::vector<bool> drawn = outputs_drawn(names, wl.host->settings.outputs, unmatched);
  for (size_t i = 0; i < wl.known.size(); ++i)
    wl.known[i].drawn = drawn[i];
  // The first call comes after the start's roundtrips, which brought the
  // names of the outputs there at the start; one plugged in later is
  // drawn when it comes, without a word.
  if (!told_unmatched)
    for (const std::string& name : unmatched)
      fprintf(stderr, "%s: %s\n", progname,
              unmatched_output_warning(DisplaySystem::wayland, name).c_str());
  told_unmatched = true;
}

} // namespace

void cover_outputs() {
  if (wl.host->role != Role::wallpaper && wl.host->role != Role::saver) return;
  // Asked every turn of the loop: decided again only when a name came.
  if (wl.names_due || !told_unmatched) decide_drawn();
  wl.names_due = false;
  int places = 0;
  for (Known& k : wl.known) {
    if (k.refused || !k.drawn) continue;
    ++places;
    if (k.record) continue;
    Output* o = output_for_place(*wl.host, "an output");
    if (!o) continue;
    if (!o->backend) o->backend = new WaylandOutput(); // lives until exit, as the scenes do
    attach(*o, &k);
  }
  note_places(places);
}

void park_if_closed(Output& o) {
  if (wayland_of(o).closed) park(o);
}

void surfaces_apply(Output& o) {
  WaylandOutput& w = wayland_of(o);
  if (w.close_asked) window_closed();
  if (o.parked) return;
  if (w.configure_due) {
    if (w.layer) zwlr_layer_surface_v1_ack_configure(w.layer, w.configure_serial);
    if (w.xdg) xdg_surface_ack_configure(w.xdg, w.configure_serial);
    w.configure_due = false;
    w.configured = true;
  }
  if (w.size_due && w.configured) apply_size(o);
  w.size_due = false;
  if (w.frame_came) {
    wl_callback_destroy(w.frame);
    w.frame = nullptr;
    w.frame_came = false;
    frame_wanted(o);
  }
}

void ask_frame(Output& o) {
  WaylandOutput& w = wayland_of(o);
  // A frame that found no buffer free committed nothing, and its callback
  // still waits for the next commit.
  if (w.frame) return;
  w.frame = wl_surface_frame(w.surface);
  wl_callback_add_listener(w.frame, &frame_listener, &o);
}
