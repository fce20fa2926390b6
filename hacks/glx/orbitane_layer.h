// Putting frames together cheaply: the cells of the window that a frame's
// roses and snakes cover (frame_damage), and a window-sized copy of the
// picture layer (picture_copy) from which those cells, or the whole layer,
// are put back. Both are a cache: a frame built with them is pixel for pixel
// the frame drawn whole. See orbitane_layer.cpp for how.
//
// The verbs:
//   frame_damage   start, cover_strip, cover_disk, cover_rect, finish, forget
//   picture_copy   draw, patch, drop
//   merge_cells    damaged cells to few rectangles (no GL)
#pragma once

#include <GL/gl.h>
#include <functional>
#include <vector>

#include "orbitane_gl.h"

// Window pixels x0 <= x < x1, y0 <= y < y1, origin at the bottom left.
struct pixel_rect {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The damaged cells (cols x rows, bottom row first, nonzero = damaged) as
// rectangles of window pixels, clipped to width x height. A run of cells in a
// row becomes one rectangle, stretched over the rows above that have exactly
// the same run: fewer, larger quads keep the driver's record of a frame small.
void merge_cells(const std::vector<unsigned char>& cells, int cols, int rows, int cell, int width,
                 int height, std::vector<pixel_rect>& out);

// The parts of the window that a frame's roses and snakes cover, as square
// cells of window pixels. A window that keeps its back buffer through a swap
// still holds the last frame when the next one starts; outside the cells that
// either frame covers both show the bare picture, so the next frame only puts
// the picture back in those cells before it draws the roses and snakes again,
// instead of the whole window.
class frame_damage {
public:
  static const int cell = 16; // pixels on a side
  // Margins in pixels around what is drawn. Cells lie on pixel boundaries,
  // so a lit pixel's cell is reached once its centre's is: a width-2 line
  // lights pixels whose centres lie within 1 of its path (their squares
  // reach 1.5), which the path grown by 0.5 reaches, plus a quarter for the
  // renderer's rounding; a disk's rim is grown by the pixel that polygon
  // smoothing may add.
  static constexpr double line_reach = 0.75, disk_reach = 1;

  // A new frame under the given viewport and matrices (column-major, as GL
  // reports them). The last frame's cells are forgotten when the cell grid
  // changes size.
  void start(const GLint viewport[4], const GLdouble projection[16], const GLdouble modelview[16]);
  void cover_strip(const vertex_rec* vertices, int count); // a line strip, width 2
  void cover_disk(vertex_rec centre, float radius);        // in scene units
  void cover_rect(const pixel_rect& r);                    // window pixels
  // Done drawing: this frame's cells become the last frame's.
  void finish();
  // The back buffer no longer holds a frame whose cells are known.
  void forget() { last_known = false; }
  // Cells covered by the last frame or this one (cols x rows, bottom row
  // first); valid until the next start().
  const std::vector<unsigned char>& both();
  // Window position of a scene point in the plane z = 0; false behind the eye.
  bool window_pos(double x, double y, double& wx, double& wy) const;
  int width() const { return vp[2]; }
  int height() const { return vp[3]; }

  int cols = 0, rows = 0;
  bool last_known = false;

private:
  void mark(double x0, double y0, double x1, double y1);
  void mark_segment(double x0, double y0, double x1, double y1);
  GLint vp[4] = {0, 0, 0, 0};
  double m[16] = {0}; // projection x model-view
  std::vector<unsigned char> now, last, either;
};

// Everything in the GL state that moves or colours the picture's quad, read
// before each use of the copy: a copy drawn under other values is not the
// quad of this frame. All fields are 4 bytes wide, so the record has no
// padding and compares as bytes.
struct layer_state {
  GLint viewport[4];
  GLfloat projection[16], modelview[16];
  GLfloat clear[4];
  GLint blend, blend_src, blend_dst, smooth, env_mode;

  static layer_state current();
  bool operator==(const layer_state& o) const;
  bool operator!=(const layer_state& o) const { return !(*this == o); }
};
static_assert(sizeof(layer_state) == (4 + 16 + 16 + 4 + 5) * 4, "layer_state must have no padding");

// A copy of the picture layer exactly as the quad draws it into a frame of
// the viewport's size, kept in a framebuffer object and remade only when the
// picture or the state it was drawn under changed. Putting it back costs the
// software renderer about half as much as the filtered, blended quad.
class picture_copy {
public:
  // Puts the layer into the frame, which the caller has just cleared. `quad`
  // draws the picture's quad under the current state; it is drawn into the
  // copy when the copy is missing, `changed` (the picture is new) or drawn
  // under another state. False, with nothing drawn, when no copy can stand
  // for the quad here: the caller draws the quad itself.
  bool draw(bool changed, const std::function<void()>& quad);
  // Puts the picture back in the damaged cells only. False, with nothing
  // drawn, when the copy is not the one the last frame showed under the same
  // state: the frame must then be drawn whole.
  bool patch(frame_damage& damage);
  // Draws the window pixels `area`, all that a new picture changed, into the
  // copy again, before a patch; false, with the copy untouched, where draw()
  // would have to remake it whole.
  bool update(const pixel_rect& area, const std::function<void()>& quad);
  // Frees the copy; the next draw() makes a new one.
  void drop();
  // The copy no longer shows the picture (a reshape): the next draw() remakes it.
  void forget() { valid = false; }

  GLuint fbo() const { return fbo_; }
  long long rebuilds = 0;       // quads drawn into the copy, whole or in part
  long long cells_restored = 0; // damaged cells put back by patch()
  long long pixels_redrawn = 0; // copy pixels the quad was drawn into again

private:
  bool usable(const layer_state& s);
  bool allocate(int w, int h);
  void rebuild(const layer_state& s, const pixel_rect& area, const std::function<void()>& quad);

  GLuint fbo_ = 0, tex = 0;
  int w = 0, h = 0;
  bool valid = false;
  int support = -1;       // framebuffer objects: -1 not known yet, 0 no, 1 yes
  GLint max_size = 0;     // GL_MAX_TEXTURE_SIZE, asked once with support
  layer_state state = {}; // what the copy was drawn under
  std::vector<pixel_rect> rects;
  std::vector<GLfloat> vertices; // patch's quads: x, y, s, t each
};
