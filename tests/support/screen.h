// One screen of the program as the platform layer keeps it: the per-window
// record and the scene in it, built and reshaped through the portable layer
// with a fixed seed. The scene's worker is never started (shaped is set before
// the first reshape): the caller takes the worker's steps, which makes runs
// repeatable. Needs a current GL context; free of X and of the test framework,
// so that the frame benchmark uses it too.
#pragma once

#include <cstdint>
#include <memory>

#include "orbitane.h"
#include "scrnsave_common.h"

// The program never frees a scene; tests build many, so they own each one
// through scene_ptr, which frees what the scene holds. Only for scenes whose
// worker thread was never started.
struct scene_deleter {
  void operator()(wh_data* s) const {
    for (BrotSnake* snake : s->snakes)
      delete snake;
    for (BrotRose* rose : s->roses)
      delete rose;
    glDeleteTextures(1, &s->grid_gl.tex);
    s->grid_gl.copy.drop();
    pthread_mutex_destroy(&s->mutex);
    delete s;
  }
};

typedef std::unique_ptr<wh_data, scene_deleter> scene_ptr;

class ProgramScreen {
public:
  ProgramScreen(GLXContext context, int width, int height, uint32_t seed) : ctx_(context) {
    generator.seed(seed);
    bp.glx_context = &ctx_;
    bp.is3d = scrnsave_init(&bp, width, height);
    scene.reset(static_cast<wh_data*>(bp.data));
    scene->shaped = true;
    scrnsave_reshape(&bp, width, height);
  }
  ProgramScreen(const ProgramScreen&) = delete;
  ProgramScreen& operator=(const ProgramScreen&) = delete;

  void step() { scene->move_on_thread(); }
  int changed() { return scrnsave_changed(&bp); }
  void draw() { scrnsave_draw(&bp); }                         // into the current context
  void reshape(int w, int h) { scrnsave_reshape(&bp, w, h); } // the window already has that size

  whatever_configuration bp{};
  scene_ptr scene;

private:
  GLXContext ctx_;
};
