// What the binding that drives the module reads for one scene: filled from
// the settings by the core when the output's record is made (add_output),
// and read by whichever binding drives the module there, the X11
// compatibility layer (lumatrove.cpp, into the mode record) or the EGL part
// (host/egl/). So a setting the module reads is a row of the settings
// table, a field here with its line in scene_settings(), and the module's
// use of it; no backend passes it on by hand.
#pragma once

struct Settings;

struct SceneSettings {
  long long pause = 0;    // microseconds the module asks to wait after each frame (-delay)
  bool fps = false;       // the frame-rate overlay is drawn over each frame (-fps)
  int count = 0;          // -count, the mode record's batchcount
  bool wireframe = false; // -wireframe, the mode record's wireframe_p
  bool fill = false;      // -fill: the picture covers the output, its edges cropped
};

SceneSettings scene_settings(const Settings& settings);
