// The portable layer between the host's platform layer and the scene: the GL
// state of every frame, the projection of every reshape. It uses no host type.
#pragma once

// Same opaque handle as <GL/glx.h>, without pulling X into the module.
typedef struct __GLXcontextRec* GLXContext;

// What the user chose for one scene, as the scene reads it: filled by the host
// from its settings and handed on whole by whichever binding drives the scene,
// so a choice the scene reads is a field here, the host's option for it and
// the scene's use of it, and no binding passes it on field by field.
struct scene_choices {
  int fill; // nonzero: the picture covers the whole window, its edges cropped
            // evenly, instead of the camera's framing (a black frame on wide windows)
};

struct whatever_configuration {
  GLXContext* glx_context; // this screen's context; null until init_whatever has run
  int is3d;                // nonzero: perspective projection and the default eye
  void* data;              // the scene (wh_data), never freed
  // Set by the platform layer before each draw: nonzero when the window still
  // holds the last frame drawn into it, which the scene may then update in
  // place instead of drawing the whole frame again (pixel for pixel the same).
  int back_kept;
  // Set by the platform layer before init: what the user chose for this scene.
  struct scene_choices choices;
};

extern "C" {
int scrnsave_init(whatever_configuration* bp, int width, int height);
void scrnsave_draw(whatever_configuration* bp);
void scrnsave_reshape(whatever_configuration* bp, int width, int height);
// 1 when a frame drawn now could differ from the last one drawn (the scene
// moved, or was reshaped, since), 0 when it would repeat it.
int scrnsave_changed(whatever_configuration* bp);
// Reseeds the process's random engine, before any scene is made: a run with
// the same seed makes the same scenes.
void scrnsave_seed(unsigned long seed);
}
