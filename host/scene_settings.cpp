/*
 * Copies the per-scene choices out of the parsed settings; `delay` becomes `pause`.
 */
#include "scene_settings.h"

#include "settings.h"

SceneSettings scene_settings(const Settings& s) {
  SceneSettings scene;
  scene.pause = s.delay;
  scene.fps = s.fps;
  scene.count = s.count;
  scene.wireframe = s.wireframe;
  scene.module = s.module;
  return scene;
}
