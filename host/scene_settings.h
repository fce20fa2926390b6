// What the bindings read for one scene: filled from the settings by the core
// when the output's record is made (add_output), and read by whichever
// binding drives the module there, the X11 compatibility layer
// (lumatrove.cpp, into the mode record) or the EGL part (host/egl/). The
// choices the scene itself reads travel as one record of the module's
// (scene_choices, scrnsave_common.h) that each binding hands on whole: a new
// one is a field there, its row in the settings table, and the scene's use
// of it, and no binding changes.
#pragma once

#include "scrnsave_common.h"

struct Settings;

struct SceneSettings {
  long long pause = 0;       // microseconds the module asks to wait after each frame (-delay)
  bool fps = false;          // the frame-rate overlay is drawn over each frame (-fps)
  int count = 0;             // -count, the mode record's batchcount
  bool wireframe = false;    // -wireframe, the mode record's wireframe_p
  scene_choices module = {}; // what the scene itself reads (-fill), handed to it whole
};

SceneSettings scene_settings(const Settings& settings);
