// The frame-assembly cache. A frame is the picture with the roses and snakes
// over it. When the window keeps its last frame through the swap, the next
// frame is drawn over it: the picture is put back only in the cells that the
// last or this frame's roses and snakes cover, from a window-sized copy of
// the picture layer, and then the roses and snakes are drawn. Everywhere else
// the last frame already shows the bare picture, so the result is the whole
// frame, pixel for pixel, at a fraction of the software renderer's work.
//
// The copy equals the quad only under these conditions, all checked in
// picture_copy::usable() and by the comparison of layer_state:
//   - every GL state that moves or colours the quad is in layer_state, and
//     the copy was drawn under the values of this frame;
//   - the viewport starts at the window's corner, so that the copy, made at
//     the viewport's size, is put back 1:1 onto the same pixels;
//   - the frame's buffer is single-sampled (no blit from a copy into it
//     otherwise);
//   - the copy is rasterized exactly as the window is. Mesa keeps a window's
//     buffer top row first: it draws into it with the viewport turned over
//     and the fill rule for bottom edges, so that the result is GL's. Clip
//     control with the origin at the upper left gives a framebuffer object
//     the same viewport and the same rule, so every pixel of the quad,
//     edges and ties included, rounds as in the window; the copy then holds
//     the rows top first as well, and the blit and the patches turn it over.
//     Turning the projection over instead matched inside the picture but
//     put the edge rows that fall on pixel centres at the other edge.
// Where any of them fails the quad is drawn instead.
#define GL_GLEXT_PROTOTYPES 1 // framebuffer objects, called only once the context has them
#include "orbitane_layer.h"

#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- cells

// A run of damaged cells, col .. end - 1, that is the whole run there: the
// cells just outside it are clear.
static bool whole_run(const unsigned char* r, int cols, int col, int end) {
  if ((col > 0 && r[col - 1]) || (end < cols && r[end])) return false;
  for (int c = col; c < end; c++)
    if (!r[c]) return false;
  return true;
}

void merge_cells(const std::vector<unsigned char>& cells, int cols, int rows, int cell, int width,
                 int height, std::vector<pixel_rect>& out) {
  out.clear();
  auto row_of = [&](int r) { return &cells[size_t(r) * size_t(cols)]; };
  for (int row = 0; row < rows; row++) {
    const unsigned char* r = row_of(row);
    for (int col = 0; col < cols;) {
      if (!r[col]) {
        col++;
        continue;
      }
      int end = col;
      while (end < cols && r[end])
        end++;
      // Part of the rectangle of a run below it already?
      if (row == 0 || !whole_run(row_of(row - 1), cols, col, end)) {
        int top = row + 1;
        while (top < rows && whole_run(row_of(top), cols, col, end))
          top++;
        const pixel_rect rect = {col * cell, row * cell, std::min(width, end * cell),
                                 std::min(height, top * cell)};
        if (!rect.empty()) out.push_back(rect);
      }
      col = end;
    }
  }
}

// ---------------------------------------------------------------- damage

void frame_damage::start(const GLint viewport[4], const GLdouble projection[16],
                         const GLdouble modelview[16]) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      double sum = 0;
      for (int k = 0; k < 4; k++)
        sum += projection[k * 4 + r] * modelview[c * 4 + k];
      m[c * 4 + r] = sum;
    }
  std::copy(viewport, viewport + 4, vp);
  const int c = (std::max(vp[2], 0) + cell - 1) / cell, r = (std::max(vp[3], 0) + cell - 1) / cell;
  if (c != cols || r != rows) {
    cols = c;
    rows = r;
    last.assign(size_t(c) * size_t(r), 0);
    last_known = false;
  }
  now.assign(size_t(cols) * size_t(rows), 0);
}

bool frame_damage::window_pos(double x, double y, double& wx, double& wy) const {
  const double cx = m[0] * x + m[4] * y + m[12];
  const double cy = m[1] * x + m[5] * y + m[13];
  const double cw = m[3] * x + m[7] * y + m[15];
  if (!(cw > 1e-9)) return false;
  wx = vp[0] + (cx / cw + 1) * 0.5 * vp[2];
  wy = vp[1] + (cy / cw + 1) * 0.5 * vp[3];
  return true;
}

// Marks the cells that the window box x0 .. x1, y0 .. y1 touches.
void frame_damage::mark(double x0, double y0, double x1, double y1) {
  const double lo_x = (x0 - vp[0]) / cell, hi_x = (x1 - vp[0]) / cell;
  const double lo_y = (y0 - vp[1]) / cell, hi_y = (y1 - vp[1]) / cell;
  if (!(hi_x >= 0 && hi_y >= 0 && lo_x < cols && lo_y < rows)) return; // off the window, or NaN
  const int c0 = std::max(0, int(std::floor(lo_x))), c1 = std::min(cols - 1, int(std::floor(hi_x)));
  const int r0 = std::max(0, int(std::floor(lo_y))), r1 = std::min(rows - 1, int(std::floor(hi_y)));
  for (int r = r0; r <= r1; r++)
    std::fill(&now[size_t(r) * size_t(cols) + size_t(c0)],
              &now[size_t(r) * size_t(cols) + size_t(c1)] + 1, 1);
}

// The cells within line_reach of the segment, row by row: in each row of
// cells, the part of the segment whose points lie within reach of the row,
// grown by the reach. A long slanted segment thus damages a band of cells
// along it, not its whole bounding box.
void frame_damage::mark_segment(double x0, double y0, double x1, double y1) {
  const double g = line_reach;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double r_lo = std::floor((y0 - g - vp[1]) / cell),
               r_hi = std::floor((y1 + g - vp[1]) / cell);
  if (!(r_hi >= 0 && r_lo < rows)) return; // off the window, or NaN
  const int first = int(std::max(r_lo, 0.0)), last_row = int(std::min(r_hi, double(rows - 1)));
  for (int r = first; r <= last_row; r++) {
    const double band_lo = vp[1] + r * cell - g, band_hi = vp[1] + (r + 1) * cell + g;
    double ta = 0, tb = 1;
    if (y1 > y0) {
      ta = std::clamp((band_lo - y0) / (y1 - y0), 0.0, 1.0);
      tb = std::clamp((band_hi - y0) / (y1 - y0), 0.0, 1.0);
    }
    const double xa = x0 + ta * (x1 - x0), xb = x0 + tb * (x1 - x0);
    // Only row r: its own y range, so that mark() takes no neighbouring row.
    mark(std::min(xa, xb) - g, vp[1] + r * cell, std::max(xa, xb) + g, vp[1] + r * cell + cell - 1);
  }
}

void frame_damage::cover_strip(const vertex_rec* v, int count) {
  double px = 0, py = 0;
  for (int k = 0; k < count; k++) {
    double x, y;
    if (!window_pos(v[k].x, v[k].y, x, y)) {
      mark(-1e9, -1e9, 1e9, 1e9); // cannot happen with this camera; be safe
      return;
    }
    if (k > 0) mark_segment(px, py, x, y);
    px = x;
    py = y;
  }
}

void frame_damage::cover_disk(vertex_rec c, float radius) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int corner = 0; corner < 4; corner++) {
    double x, y;
    if (!window_pos(c.x + (corner & 1 ? radius : -radius), c.y + (corner & 2 ? radius : -radius), x,
                    y)) {
      mark(-1e9, -1e9, 1e9, 1e9);
      return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  const double g = disk_reach;
  mark(x0 - g, y0 - g, x1 + g, y1 + g);
}

void frame_damage::cover_rect(const pixel_rect& r) {
  if (!r.empty()) mark(r.x0, r.y0, r.x1 - 1, r.y1 - 1);
}

const std::vector<unsigned char>& frame_damage::both() {
  either.resize(now.size());
  for (size_t i = 0; i < now.size(); i++)
    either[i] = now[i] | last[i];
  return either;
}

void frame_damage::finish() {
  last.swap(now);
  last_known = true;
}

// ---------------------------------------------------------------- state

layer_state layer_state::current() {
  layer_state s;
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear);
  s.blend = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
  glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
  s.smooth = glIsEnabled(GL_POLYGON_SMOOTH);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env_mode);
  return s;
}

bool layer_state::operator==(const layer_state& o) const {
  return std::memcmp(this, &o, sizeof o) == 0;
}

// ---------------------------------------------------------------- copy

// Framebuffer objects (GL 3.0 or the ARB extension), clip control (GL 4.5 or
// the ARB extension), and a frame buffer the copy can be blitted into: a
// multisampled one takes no blit from a single-sampled source.
static bool copy_possible() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  int major = 0, minor = 0;
  if (version) std::sscanf(version, "%d.%d", &major, &minor);
  auto has = [extensions](const char* name) { return extensions && std::strstr(extensions, name); };
  const bool fbo = major >= 3 || has("GL_ARB_framebuffer_object");
  const bool clip = major > 4 || (major == 4 && minor >= 5) || has("GL_ARB_clip_control");
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  return fbo && clip && samples == 0;
}

// The copy takes as much memory as the frame it covers (8 MB at 1920 x 1080).
// Beyond a 4K screen's worth of pixels that is more than the time it saves is
// worth, and a very large window could double into gigabytes: the quad then.
static const long long copy_max_pixels = 3840LL * 2160;

bool picture_copy::usable(const layer_state& s) {
  if (support < 0) {
    support = copy_possible();
    if (support) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  }
  const int vw = s.viewport[2], vh = s.viewport[3];
  return support && s.viewport[0] == 0 && s.viewport[1] == 0 && vw > 0 && vh > 0 &&
         vw <= max_size && vh <= max_size && (long long)vw * vh <= copy_max_pixels;
}

// A framebuffer with a texture of w x h as its colour buffer (a texture, so
// that damaged cells go back in one draw). False when the driver cannot.
bool picture_copy::allocate(int width, int height) {
  drop();
  GLint bound = 0, frame_draw = 0, frame_read = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frame_draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &frame_read);
  glGenFramebuffers(1, &fbo_);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(frame_draw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(frame_read));
  if (!complete) {
    drop();
    support = 0; // the same would fail again: the quad from now on
    return false;
  }
  w = width;
  h = height;
  return true;
}

// Draws the quad into the copy, rasterized as in the window (see the top of
// the file). A non-empty area is drawn alone, under a scissor; the rest of
// the copy stays.
void picture_copy::rebuild(const layer_state& s, const pixel_rect& area,
                           const std::function<void()>& quad) {
  GLint frame_draw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frame_draw);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  const bool part = !area.empty();
  if (part) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x0, h - area.y1, area.x1 - area.x0, area.y1 - area.y0);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  quad();
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); // the default, which frames keep
  if (part) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(frame_draw));
  state = s;
  valid = true;
  rebuilds++;
  pixels_redrawn += part ? (long long)(area.x1 - area.x0) * (area.y1 - area.y0) : (long long)w * h;
}

bool picture_copy::draw(bool changed, const std::function<void()>& quad) {
  const layer_state now = layer_state::current();
  if (!usable(now)) {
    drop(); // no memory held for a size it is not used at
    return false;
  }
  const int need_w = now.viewport[2], need_h = now.viewport[3];
  if ((!fbo_ || need_w != w || need_h != h) && !allocate(need_w, need_h)) return false;
  if (changed || !valid || now != state) rebuild(now, pixel_rect{0, 0, 0, 0}, quad);
  GLint frame_read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &frame_read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBlitFramebuffer(0, h, w, 0, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(frame_read));
  return true;
}

bool picture_copy::update(const pixel_rect& area, const std::function<void()>& quad) {
  if (support != 1 || !fbo_ || !valid || area.empty()) return false;
  const layer_state now = layer_state::current();
  if (now != state) return false;
  rebuild(now, area, quad);
  return true;
}

// One quad per rectangle, in window pixels, textured from the copy 1:1 and
// turned over as the blit in draw() turns it: the centre of pixel (x, y)
// samples texel (x, h - 1 - y), far from any texel edge, so nearest sampling
// picks exactly that texel.
bool picture_copy::patch(frame_damage& damage) {
  if (support != 1 || !fbo_ || !valid || !damage.last_known) return false;
  const layer_state now = layer_state::current();
  if (now != state) return false;
  const std::vector<unsigned char>& cells = damage.both();
  cells_restored += std::count(cells.begin(), cells.end(), 1);
  merge_cells(cells, damage.cols, damage.rows, frame_damage::cell, w, h, rects);
  if (rects.empty()) return true;
  vertices.clear();
  for (const pixel_rect& r : rects) {
    const GLfloat x0 = GLfloat(r.x0), x1 = GLfloat(r.x1), y0 = GLfloat(r.y0), y1 = GLfloat(r.y1);
    const GLfloat s0 = x0 / w, s1 = x1 / w;
    const GLfloat t0 = (h - y0) / h, t1 = (h - y1) / h;
    const GLfloat quad[] = {x0, y0, s0, t0, x1, y0, s1, t0, x1, y1, s1, t1, x0, y1, s0, t1};
    vertices.insert(vertices.end(), quad, quad + 16);
  }
  // The frame's state, put back afterwards: blending and smoothing would
  // change the copied pixels, and the matrices place the quads.
  GLint bound = 0, mode = GL_MODELVIEW;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_SMOOTH);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, tex);
  glEnable(GL_TEXTURE_2D);
  glVertexPointer(2, GL_FLOAT, 16, &vertices[0]);
  glTexCoordPointer(2, GL_FLOAT, 16, &vertices[2]);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size() / 4));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, now.env_mode);
  if (now.smooth) glEnable(GL_POLYGON_SMOOTH);
  if (now.blend) glEnable(GL_BLEND);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GLenum(mode));
  return true;
}

void picture_copy::drop() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (tex) glDeleteTextures(1, &tex);
  fbo_ = tex = 0;
  w = h = 0;
  valid = false;
}
