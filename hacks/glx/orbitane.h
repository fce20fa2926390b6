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

// The part of the complex plane the scene shows, stretched over the window:
// re from region_x0 to region_x1, im from region_y0 to region_y1.
constexpr double region_x0 = -2.1, region_y0 = -1.2, region_x1 = 0.8, region_y1 = 1.2;
constexpr double region_w = region_x1 - region_x0, region_h = region_y1 - region_y0;

// nx x ny samples over the region, whose edges the grid keeps in single precision.
inline brot_grid region_grid(int nx, int ny) {
  return brot_grid(num(region_x0), num(region_y0), num(region_x1), num(region_y1), nx, ny);
}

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
  std::vector<rgba_rec> colors; // generation_limit + 1 entries, indexed by generation
  std::vector<rgba_rec> pixels; // nx * ny, image rows top (largest im) first
  bool stale;                   // pixels changed since the last take()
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
  texel_rect changed = {0, 0, 0, 0};      // since the last take(); under the mutex
  texel_rect next_changed = {0, 0, 0, 0}; // next_pixels against pixels; the worker's
  // The picture as the main thread draws it: take() copies a new one from
  // `pixels` under the scene's mutex, so that the upload, which may wait on
  // the display, runs without the lock. Main thread only.
  std::vector<rgba_rec> shown;
  bool upload = false;                     // shown not yet in the texture
  texel_rect shown_changed = {0, 0, 0, 0}; // since the last upload

  brot_grid_gl(brot_grid& brot_, int width_, int height_);
  void buildColors();
  void paint(std::vector<rgba_rec>& out) const; // the samples' colours into out
  void recolor();                               // paint(pixels), then stale
  void paint_next();                            // paint(next_pixels)
  void show_next(); // pixels <-> next_pixels, then stale; under the mutex
  void take();      // a stale picture into shown; under the mutex
  void reshape(int width_, int height_);
  // Puts the layer into the frame, which the caller has just cleared:
  // take(), then draw_taken(). For a picture no other thread paints.
  void draw();
  void draw_taken(); // the layer as last taken
  void draw_quad();  // the textured quad itself, uploading a new shown picture first
  // The window pixels that the texels changed since the last upload can
  // reach, under the matrices of d's frame; empty when none changed.
  pixel_rect changed_area(const frame_damage& d) const;
};

const int snake_len = 60; // a snake's sub-steps per whole step, and its trail's length

// One orbit in motion: a head sliding between iterates in snake_len sub-steps
// with a fading trail of snake_len positions, and a pulsating disk on its
// parameter.
class BrotSnake {
public:
  const brot_grid& brot;
  brotpt pt;
  std::vector<vertex_rec> line;  // scene coordinates, head first
  std::vector<rgba_rec> colors;  // trail colours, snake_len
  std::vector<rgba_rec> pulsate; // disk colours per sub-step, snake_len
  int w, h;
  int iter;

  BrotSnake(brot_grid& brot_, cnum x, rgba_rec color);
  bool move();
  void next_v(vertex_rec& v);
  void reshape(int width, int height);
  void draw();
  vertex_rec disk() const; // the disk's centre in scene coordinates
  rgba_rec pulse() const;  // the disk's colour at this sub-step
};

// A snake's disk and trail, as BrotSnake::draw() draws them: the disk at
// `disk` in `pulse`, the trail of n vertices head first in n colours.
void draw_snake(vertex_rec disk, rgba_rec pulse, const vertex_rec* line, const rgba_rec* colors,
                int n);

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

  // The part of the path drawn: count samples from sample_i, in the colours
  // from color_i.
  struct window {
    int count, sample_i, color_i;
  };

  explicit BrotRose(rgba_rec& color);
  void move();
  void reshape(int width, int height);
  void draw();
  window now() const { return window{draw_count, draw_sample_i, draw_color_i}; }
  void draw(const window& at) const;
};

// The scene's camera: looking straight down at the middle, all motion held.
ball_camera scene_camera();

// The share of the picture's height (and so width) cut off at each edge
// when it fills the window: a sample's width and more, so that no edge
// shows the half-transparent rim the texture's filtering leaves there.
constexpr double fill_crop = 0.01;

// The scene camera's drop that fills the window: the plane z = 0, seen
// from the camera through a projection whose y scale (1 / tan(fovy / 2)) is
// y_scale, shows the middle 1 - 2 fill_crop of the picture's height; the
// projection has the window's aspect, so of its width too.
double fill_drop(double y_scale);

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
  bool fill;   // cover the window (scene_choices::fill)
  // The host rests (on battery): nothing is drawn, so the worker naps
  // instead of stepping. `resting` is set by the main thread under the
  // mutex; the worker copies it into `rest_seen` under the mutex too.
  bool resting;
  bool rest_seen; // worker only
  int w, h;
  // What a frame shows changes only with a worker step or a reshape; the camera
  // stands still between reshapes. The host asks changed() before presenting,
  // to skip frames that would repeat the one on screen. steps and drawn_steps
  // are touched under the mutex only.
  unsigned long long steps;       // worker steps taken; wraps, only compared
  unsigned long long drawn_steps; // steps as the last draw() saw it
  bool drawn_since_reshape;       // main thread only
  frame_damage damage;            // main thread only
  // What a frame draws of the roses and snakes, copied under the mutex by
  // take_frame() and drawn without it: a frame's GL calls can wait on the
  // display (a stalled X server, a slow renderer), and the worker must not
  // wait with them. Main thread only; sized once, so frames allocate nothing.
  struct snake_view {
    vertex_rec disk;
    rgba_rec pulse;
    int first, count; // in frame_lines and frame_colors
  };
  std::vector<BrotRose::window> frame_roses; // one per rose
  std::vector<snake_view> frame_snakes;
  std::vector<vertex_rec> frame_lines;
  std::vector<rgba_rec> frame_colors;

  wh_data();
  void reshape(int width, int height);
  // back_kept: the window still holds the last frame drawn (see frame_damage).
  // Holds the mutex only for take_frame().
  void draw(bool back_kept = false);
  bool draw_kept();
  // Copies, under the mutex, what the next frame shows: the picture when it
  // is new, the roses' windows, the snakes.
  void take_frame();
  // Marks the cells the taken roses and snakes cover under the current matrices.
  void cover(frame_damage& d);
  void draw_objects(); // the taken roses and snakes
  void move_before_draw();
  void move_on_thread();
  // True when a frame drawn now could differ from the last one drawn.
  bool changed();
};

const int cycle_steps = 30; // worker steps per generation: 29 to compute it, 1 to commit it

// The worker's step counter: +1, wrapping at a multiple of cycle_steps so that
// it never overflows and its remainders mod cycle_steps keep running 1, 2 ..
// cycle_steps - 1, 0.
int wh_next_iter(int iter);
// Microseconds to pause after a step that started elapsed_usec ago and in
// which the worker itself worked work_usec (its own time, not a wait for the
// mutex); 0 for "go on at once". The next step starts at least 50000
// microseconds after this one started, and the worker works at most a fifth
// of the time.
int wh_sleep_usec(int work_usec, int elapsed_usec);

extern "C" {
void* wh_data_thread(void* data);
int orbitane_init(whatever_configuration* bp, int width, int height);
void orbitane_draw(whatever_configuration* bp);
void orbitane_reshape(whatever_configuration* bp, int width, int height);
int orbitane_changed(whatever_configuration* bp);
// Rests every scene's worker (nonzero) or wakes them: nothing is drawn meanwhile.
void orbitane_rest(int resting);
}
