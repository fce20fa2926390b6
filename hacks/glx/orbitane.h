// The scene: everything orbitane shows, the worker thread that advances it and
// the entry points the portable layer calls. See orbitane.cpp for the design.
#pragma once

#include <list>
#include <pthread.h>
#include <vector>

#include "orbitane_gl.h"
#include "orbitane_layer.h"
#include "orbitane_math.h"
#include "scrnsave_common.h"

const int cycle_steps = 30; // worker steps per generation: 29 to compute it, 1 to commit it

// The escape-time picture: one palette colour per grid sample, shown as a
// texture stretched over the scene rectangle (0, 0) .. (width, height). The
// frame gets it from a window-sized copy (picture_copy) where one can stand
// for the quad, and from the quad itself elsewhere.
class brot_grid_gl {
public:
  const brot_grid& brot;
  int width, height;
  GLuint tex;
  float tex_use_w, tex_use_h;
  std::vector<rgba_rec> colors; // 97 entries, indexed by generation
  std::vector<rgba_rec> pixels; // nx * ny, image rows top (largest im) first
  bool stale;                   // pixels changed since the last upload
  // The next picture: painted by the worker without the scene's mutex, then
  // exchanged with `pixels` under it, so that the lock is held for a swap
  // instead of a repaint. Only the worker touches it outside show_next().
  std::vector<rgba_rec> next_pixels;
  picture_copy copy;
  long long uploads = 0; // of the picture into the texture
  // Texels i0 .. i1 - 1 of image rows r0 .. r1 - 1; empty when i0 >= i1.
  struct texel_rect {
    int i0, r0, i1, r1;
  };
  texel_rect changed = {0, 0, 0, 0};      // since the last upload; under the mutex
  texel_rect next_changed = {0, 0, 0, 0}; // next_pixels against pixels; the worker's

  brot_grid_gl(brot_grid& brot_, int width_, int height_);
  void buildColors();
  void paint(std::vector<rgba_rec>& out) const; // the samples' colours into out
  void recolor();                               // paint(pixels), then stale
  void paint_next();                            // paint(next_pixels)
  void show_next(); // pixels <-> next_pixels, then stale; under the mutex
  void reshape(int width_, int height_);
  // Puts the layer into the frame, which the caller has just cleared.
  void draw();
  void draw_quad(); // the textured quad itself, uploading a stale picture first
  // The window pixels that the texels changed since the last upload can
  // reach, under the matrices of d's frame; empty when none changed.
  pixel_rect changed_area(const frame_damage& d) const;
};

// One orbit in motion: a head sliding between iterates in 60 sub-steps with a
// fading trail of 60 positions, and a pulsating disk on its parameter.
class BrotSnake {
public:
  const brot_grid& brot;
  brotpt pt;
  std::vector<vertex_rec> line;  // scene coordinates, head first
  std::vector<rgba_rec> colors;  // trail colours, 60
  std::vector<rgba_rec> pulsate; // disk colours per sub-step, 60
  int w, h;
  int iter;

  BrotSnake(brot_grid& brot_, cnum x, rgba_rec color);
  bool move();
  void next_v(vertex_rec& v);
  void reshape(int width, int height);
  void draw();
};

// A slowly settling orbit, sampled once into a mirrored path, drawn as a
// window that grows and then slides back and forth along it.
class BrotRose {
public:
  cnum z0;
  std::vector<vertex_rec> samples; // 2 * nsample: forward, then backward
  std::vector<rgba_rec> colors;    // atonce
  int w, h;
  int nsample;
  int atonce;
  // Written by the worker's move() and read by draw(), both under the scene's mutex.
  volatile int draw_count;
  volatile int draw_sample_i;
  volatile int draw_color_i;

  explicit BrotRose(rgba_rec& color);
  void move();
  void reshape(int width, int height);
  void draw();
};

class wh_data {
public:
  ball_camera camera;
  brot_grid grid;
  brot_grid_gl grid_gl;
  std::list<BrotSnake*> snakes;
  std::vector<BrotRose*> roses;
  std::list<BrotSnake*>::iterator preit_snake;
  pthread_t thread;
  pthread_mutex_t mutex;
  int iter;
  bool shaped; // the worker has been started
  int w, h;
  // What a frame shows changes only with a worker step or a reshape; the camera
  // stands still between reshapes. The host asks changed() before presenting,
  // to skip frames that would repeat the one on screen. steps and drawn_steps
  // are touched under the mutex only.
  unsigned long long steps;       // worker steps taken; wraps, only compared
  unsigned long long drawn_steps; // steps as the last draw() saw it
  bool drawn_since_reshape;       // main thread only
  frame_damage damage;            // main thread only

  wh_data();
  void reshape(int width, int height);
  // back_kept: the window still holds the last frame drawn (see frame_damage).
  void draw(bool back_kept = false);
  bool draw_kept();
  // Marks the cells the roses and snakes cover under the current matrices.
  void cover(frame_damage& d);
  void draw_objects(); // the roses and the snakes
  void move_before_draw();
  void move_on_thread();
  // True when a frame drawn now could differ from the last one drawn.
  bool changed();
};

// The worker's step counter: +1, wrapping at a multiple of 30 so that it never
// overflows and its remainders mod 30 keep running 1 .. 29, 0.
int wh_next_iter(int iter);
// Microseconds to sleep after a step that took used_usec; 0 for "go on at once".
int wh_sleep_usec(int used_usec);

extern "C" {
void* wh_data_thread(void* data);
int orbitane_init(whatever_configuration* bp, int width, int height);
void orbitane_draw(whatever_configuration* bp);
void orbitane_reshape(whatever_configuration* bp, int width, int height);
int orbitane_changed(whatever_configuration* bp);
}
