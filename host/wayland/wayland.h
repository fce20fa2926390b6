// What the Wayland backend's files share: the connection, the globals it
// bound, the compositor's outputs, and the Wayland part of each output.
//
// The backend is split by concern: backend.cpp (the verbs of backend.h and
// the connection), registry.cpp (the globals, and the compositor's outputs
// as they come and go), surfaces.cpp (a surface per output in the program's
// role, its configures, frame callbacks and parking), seat.cpp (keyboard
// and pointer), egl.cpp (the native display and windows for the EGL part,
// host/egl/render.h, which draws and drives the module), shm_frames.cpp
// (frames in shared memory of ours).
//
// Every handler only notes, on the records below; the backend's apply
// sends the requests the notes call for (acks, sizes, surfaces made or torn
// down, objects bound) and reports to the core (events.h).
#pragma once

#include <wayland-client.h>
#include <wayland-egl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fractional-scale-v1-client.h"
#include "host.h"
#include "layer-shell-client.h"
#include "process.h"
#include "render.h"
#include "viewporter-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

// A frame in shared memory of ours, handed to the compositor (shm_frames.cpp).
struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  void* data = nullptr; // mapped, width * height XRGB8888 pixels, top row first
  size_t bytes = 0;
  int width = 0, height = 0;
  int stride = 0;          // bytes a row
  bool busy = false;       // attached and not yet released by the compositor
  Output* owner = nullptr; // whose buffer it is
};

// The Wayland part of one output. The first group is the surface and its
// role, the second what handlers noted for apply, the third how frames
// reach the compositor (egl.cpp, shm_frames.cpp), the last the scene.
struct WaylandOutput : BackendOutput {
  wl_output* output = nullptr; // the display output it covers; null for our own window
  uint32_t global = 0;         // the output's name in the registry
  int output_scale = 1;        // wl_output.scale: buffer pixels per surface pixel
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr; // wallpaper and overlay roles
  xdg_surface* xdg = nullptr;             // window and fullscreen roles
  xdg_toplevel* toplevel = nullptr;
  wp_viewport* viewport = nullptr; // where fractional scale is offered
  wp_fractional_scale_v1* fractional = nullptr;
  int preferred_120ths = 0; // the fractional scale in 120ths; 0: none told
  int logical_width = 0;    // the surface's size as configured, in surface pixels
  int logical_height = 0;
  bool configured = false;      // the first configure was acked: a buffer may be attached
  wl_callback* frame = nullptr; // the frame callback asked for with the last frame

  uint32_t configure_serial = 0;       // noted: the last configure's serial, to ack
  bool configure_due = false;          // noted: a configure came and is not yet acked
  bool size_due = false;               // noted: the size or a scale changed
  bool closed = false;                 // noted: the compositor took the layer surface away
  bool frame_came = false;             // noted: the frame callback came
  bool close_asked = false;            // noted: the user closed our window
  bool sized = false;                  // what frames are presented through has the output's size
  wl_egl_window* egl_window = nullptr; // where EGL presents (hardware rendering)
  std::vector<ShmBuffer*> buffers;     // where we present (software rendering): shm_frames.cpp
  bool waiting_for_buffer = false;     // a frame found every buffer with the compositor

  RenderScene render; // the EGL part's: context, kept frame, the module's record
};

// An output of the compositor, whether or not a record draws on it.
struct Known {
  uint32_t global = 0; // its name in the registry
  wl_output* output = nullptr;
  uint32_t version = 1;                 // wl_output's, as bound
  zxdg_output_v1* xdg_output = nullptr; // where the compositor names it (xdg-output)
  std::string name;                     // noted: as the user knows it (-output); "" until told
  int scale = 1;                        // wl_output.scale
  Output* record = nullptr;             // the record drawing on it (wallpaper, saver)
  bool refused = false;                 // the compositor closed our surface there: not asked again
  bool gone = false;                    // noted: the compositor removed it
  bool drawn = false;                   // -output lets it have a surface; decided in cover_outputs
};

struct Wayland {
  Host* host = nullptr; // the one start was given: the backend's files reach the records through it
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractional_manager = nullptr;
  zxdg_output_manager_v1* xdg_output_manager = nullptr; // the outputs' names, version 2 on
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  bool saver_windows = false; // the saver role as fullscreen windows: no layer shell
  bool inherited = false;     // the connection came from WAYLAND_SOCKET (a lock screen's)
  bool prepared = false;      // a read is prepared (wl_display_prepare_read) and not yet done
  std::vector<Known> known;   // the compositor's outputs, in the order offered
  bool names_due = false;     // noted: an output came or told its name, so which are drawn
                              // is decided again
};

extern Wayland wl;

// ---- backend.cpp ----
// The connection failed: a protocol error is ours to name; a closed
// connection is how a compositor or a lock screen ends its client.
[[noreturn]] void connection_failed();
void roundtrip();

// ---- registry.cpp ----
// Binds the globals the compositor offers (after a roundtrip: the registry's
// handler only notes them).
void registry_start();
// Globals offered since are bound; outputs removed have their records parked.
void registry_apply();
Known* known_of(wl_output* output);

// ---- surfaces.cpp ----
// A surface for the output in the program's role; `k`: the compositor's
// output it covers (none for our own window).
void attach(Output& o, Known* k);
// The output's place went away: its surfaces go, its record waits in the pool.
void park(Output& o);
// A record for every known output without one, in the wallpaper and saver roles.
void cover_outputs();
// Parks the output if the compositor took its surface away (before any
// new output looks for a record in the pool).
void park_if_closed(Output& o);
// Carries out what the output's handlers noted: acks, sizes, a frame
// callback that came, the window closed.
void surfaces_apply(Output& o);
// Asks for the frame callback that the next frame waits for.
void ask_frame(Output& o);

// ---- seat.cpp ----
// Follows the seat's capabilities (set on the seat when it is bound).
extern const wl_seat_listener seat_listener;
// The seat's keyboard and pointer as they come and go, and their input,
// reported to the core.
void seat_apply();

WaylandOutput& wayland_of(Output& o);

// ---- shm_frames.cpp ----
// A buffer of the size to fill, not with the compositor; null when every
// buffer the output may have is still there.
ShmBuffer* shm_free_buffer(Output& o, int width, int height);
// Attaches the filled buffer to the output's surface, all of it damaged, and commits.
void shm_commit(WaylandOutput& w, ShmBuffer& b);
// Drops the output's buffers (its surface goes, or it goes back to EGL's).
void shm_drop(WaylandOutput& w);

// ---- keyboard.cpp ----
// A key as the user's layout has it: its keysym (0: none, or no keymap yet)
// and the modifiers in effect, as X's mask (Shift 1, Lock 2, Control 4, ...).
struct PressedKey {
  unsigned keysym = 0;
  unsigned modifiers = 0;
};
// The compositor's keymap came (wl_keyboard.keymap): read, and its fd closed.
void keyboard_keymap(uint32_t format, int fd, uint32_t size);
// The modifiers changed (wl_keyboard.modifiers).
void keyboard_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
// The key of kernel code `code` pressed, under the keymap and modifiers so far.
PressedKey keyboard_press(uint32_t code);
// The keyboard went: its keymap and state with it.
void keyboard_forget();

// ---- egl.cpp ----
// The EGL part on the connection; ends the program when there is no OpenGL.
void egl_open();
// What the output's frames are presented through (an EGL surface, or our
// own buffers), at its buffer size, made or resized.
void egl_size(WaylandOutput& w, int width, int height);
// Drops the output's EGL surface or buffers (its output went away); the context and
// the scene stay, for the output that takes its place.
void egl_drop(WaylandOutput& w);
// The module's scene for the output: its context, current, then the
// portable layer's init and first reshape.
void egl_init_scene(Output& o);
// The module's reshape to the output's buffer size.
void egl_reshape(Output& o);
// One frame: the scene (over the kept last frame when `kept`), the overlay,
// and the frame handed to the compositor (a swap never blocks). When every
// buffer is still with the compositor the frame is kept, not sent, and the
// output waits for a buffer's release. Returns the pause the module asks for.
long long egl_present(Output& o, bool kept);
// Whether the output's scene has moved since its last frame.
bool egl_scene_moved(Output& o);
