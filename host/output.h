// One record per place the host draws into: our own window, a borrowed
// window, or a monitor of the root. The core owns it and decides from it
// when a frame is drawn; what only a display system needs to reach the place
// (windows, canvas, GL context, the module's closure) hangs off `backend`,
// which that backend owns.
//
// A backend's event handlers only note what changed, on its own part; its
// apply reports it here through events.h (a new size, shown, hidden,
// covered, exposed, parked), and the loop acts on the record once per
// burst, outside event dispatch.
#pragma once

#include <string>

#include "scene_settings.h"

struct fps_state;

// What a backend keeps for one output; each backend derives its own.
struct BackendOutput {
  virtual ~BackendOutput() = default;
};

struct Output {
  int id = 0;       // index in Host::outputs, for the life of the program
  std::string name; // the place in messages, as the user knows it
  int width = 0;    // the size the scene is drawn at, in pixels, as last noted
  int height = 0;
  int scale = 1;             // pixels per logical pixel of the display
  bool sized = false;        // a size was reported: the place is ready for its scene
  bool resized = false;      // noted: a new size that the loop has not applied yet
  bool viewable = false;     // mapped, and every ancestor too
  bool obscured = false;     // fully covered, as the display last said
  bool visible = false;      // may be drawn: viewable, not obscured, display on (the loop's)
  bool damaged = true;       // must be drawn: never drawn, exposed, reshaped or shown again
  bool fits = false;         // GL can draw at this size
  bool keeps_frames = false; // the back buffer survives a swap, so a frame may update the last
  bool parked = false;       // in the pool: a scene kept for a monitor that went away
  bool has_scene = false;    // the module's scene has been made
  bool display_ready = true; // the display asks for a frame (Wayland's frame callback came)
  long long next_frame = 0;  // monotonic microseconds; no frame before this
  long long shown_at = 0;    // noted: when the display first showed a frame of it; 0: not yet
  fps_state* fps = nullptr;  // the frame-rate overlay's counters and text
  SceneSettings scene;       // what the module's binding reads for this scene
  BackendOutput* backend = nullptr; // the display system's part, owned by the backend
};
