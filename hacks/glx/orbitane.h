// The scene: everything orbitane shows, the worker thread that advances it and
// the entry points the portable layer calls. See orbitane.cpp for the design.
#pragma once

#include <list>
#include <pthread.h>
#include <vector>

#include "orbitane_gl.h"
#include "orbitane_math.h"
#include "scrnsave_common.h"

// What the pixels of the picture layer depend on besides the picture and its
// rectangle: where and how the frame draws it. All 4-byte fields, compared
// as bytes.
struct layer_state {
  GLint viewport[4];
  GLfloat projection[16], modelview[16];
  GLfloat clear[4];
  GLint blend, blend_src, blend_dst, smooth, env_mode;
};

// The parts of the window that a frame's roses and snakes cover, as square
// cells of window pixels. A window that keeps its back buffer through a swap
// still holds the last frame when the next one starts; outside the cells that
// either frame covers both show the bare picture, so the next frame only puts
// the picture back in those cells before it draws the roses and snakes again,
// instead of the whole window. Cells are generous: a line reaches at most a
// pixel or two beside its path, a disk a pixel beyond its rim.
class frame_damage {
public:
  static const int cell = 16; // pixels on a side

  // A new frame under the given viewport and matrices (column-major, as GL
  // reports them). The last frame's cells are forgotten when the cell grid
  // changes size.
  void start(const GLint viewport[4], const GLdouble projection[16], const GLdouble modelview[16]);
  void cover_strip(const vertex_rec* vertices, int count); // a line strip, width 2
  void cover_disk(vertex_rec centre, float radius);        // in scene units
  // Done drawing: this frame's cells become the last frame's.
  void finish();
  // The back buffer no longer holds a frame whose cells are known.
  void forget() { last_known = false; }
  // Cells covered by the last frame or this one (cols x rows, bottom row
  // first); valid until the next start().
  const std::vector<unsigned char>& both();

  int cols = 0, rows = 0;
  bool last_known = false;

private:
  void mark(double x0, double y0, double x1, double y1);
  bool window_pos(double x, double y, double& wx, double& wy) const;
  GLint vp[4] = {0, 0, 0, 0};
  double m[16] = {0}; // projection x model-view
  std::vector<unsigned char> now, last, either;
};

// The escape-time picture: one palette colour per grid sample, shown as a
// texture stretched over the scene rectangle (0, 0) .. (width, height).
//
// The frame gets it from a copy: the stretched, filtered and blended quad is
// drawn into a framebuffer object of the viewport's size only when the
// picture, its rectangle or the frame's state changed (a new generation, a
// reshape), and every frame copies that 1:1 into its own buffer, which costs
// the software renderer about half as much, or only the damaged cells of it
// into a frame kept from the last one (draw_patches). Where framebuffer
// objects are missing, or the viewport is not the whole window, the quad is
// drawn every frame.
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
  void drop_copy(); // frees the copy; the next draw() makes a new one
  // Puts the picture back in the damaged cells only, from the copy. False,
  // with nothing drawn, when the copy is not the one the last frame showed
  // under the same state: the frame must then be drawn whole.
  bool draw_patches(frame_damage& damage);

  // The copy: its framebuffer and colour buffer, their size, and the state it
  // was drawn under. copy_support: -1 not known yet, 0 no, 1 yes.
  GLuint copy_fbo, copy_tex;
  int copy_w, copy_h;
  bool copy_valid;
  int copy_support;
  GLint copy_max_size; // GL_MAX_TEXTURE_SIZE, asked once with copy_support
  layer_state copy_state;
  std::vector<GLfloat> patch_vertices; // draw_patches' quads: x, y, s, t each
  struct patch_run {
    int col, end, row0; // cells col .. end - 1, rows row0 up to the current one
  };
  std::vector<patch_run> patch_open, patch_next; // draw_patches' rectangles being built

private:
  bool draw_copy(); // false: the frame needs the quad itself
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
