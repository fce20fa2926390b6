// The program never frees a scene; tests build many, so they own each one
// through scene_ptr, which frees what the scene holds. Only for scenes whose
// worker thread was never started (shaped set before the first reshape).
#pragma once

#include <memory>

#include "orbitane.h"

struct scene_deleter {
  void operator()(wh_data* s) const {
    for (BrotSnake* snake : s->snakes)
      delete snake;
    for (BrotRose* rose : s->roses)
      delete rose;
    glDeleteTextures(1, &s->grid_gl.tex);
    s->grid_gl.drop_copy();
    pthread_mutex_destroy(&s->mutex);
    delete s;
  }
};

typedef std::unique_ptr<wh_data, scene_deleter> scene_ptr;
