// The scene. A wh_data owns the camera, the sample grid and its picture, 128
// snakes and up to five roses, plus one worker thread and one mutex.
//
// The worker advances the model in paced steps (at most 20 a second, busy at
// most a fifth of the time) in cycles of cycle_steps: all steps but the last
// pre-compute a growing share of the grid's next generation, the last commits
// it and paints the new picture into a second buffer. That work runs without
// the lock, since only the worker touches the samples and that buffer; the
// exchange of the two picture buffers, the roses' counters and everything
// about the snakes change under the mutex. A frame takes a copy of what it
// shows under the mutex (a new picture, the roses' windows, the snakes'
// trails) and draws from the copy without it. So a frame never sees a
// half-painted picture, a rose mid-move or a deleted snake, and the worker
// never waits for a frame's GL calls, which can wait on the display for as
// long as the X server or compositor stalls. The worker's pace counts its
// own work alone, on its thread's CPU clock: a wait for the mutex or for the
// processor is not work. The worker never calls GL and never draws random
// numbers; all GL happens on the main thread, which also owns the camera and
// everything a reshape changes.
//
// A frame is the picture with the roses and snakes over it; where the window
// keeps its last frame, only what changed is drawn again (orbitane_layer).

#include "orbitane.h"

#include <GL/gl.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

// One engine for the process, seeded from the calendar clock in nanoseconds
// and the process id (-seed reseeds it: scrnsave_seed).
static uint32_t seed_of_this_process() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return process_seed(static_cast<unsigned long long>(ts.tv_sec) * 1000000000ull +
                          static_cast<unsigned long long>(ts.tv_nsec),
                      static_cast<unsigned long>(getpid()));
}
base_generator_type generator(seed_of_this_process());
uni_gen_type uni_gen(generator, boost::uniform_real<double>(0, 1));
norm_gen_type norm_gen(generator, boost::normal_distribution<double>(0, 1));

// ---------------------------------------------------------------- picture

brot_grid_gl::brot_grid_gl(brot_grid& brot_, int width_, int height_)
    : brot(brot_), width(width_), height(height_), tex(0), tex_use_w(0), tex_use_h(0),
      colors(generation_limit + 1, rgba_rec{0, 0, 0, 0}),
      pixels(size_t(std::max(brot_.nx, 0)) * size_t(std::max(brot_.ny, 0)), rgba_rec{0, 0, 0, 0}),
      stale(false), next_pixels(pixels.size(), rgba_rec{0, 0, 0, 0}), shown(pixels.size()) {
  buildColors();
  // Power-of-two size, so that GL 1.x implementations without NPOT accept it.
  int pow2w = 2;
  while (pow2w < brot.nx)
    pow2w *= 2;
  tex_use_w = float(double(brot.nx) / pow2w);
  int pow2h = 2;
  while (pow2h < brot.ny)
    pow2h *= 2;
  tex_use_h = float(double(brot.ny) / pow2h);

  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Start from transparent black everywhere: linear filtering at the picture's
  // right and top edges reads the texels beyond it. Cleared in bands of rows
  // from a small buffer rather than from one of the texture's size.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pow2w, pow2h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const int band = std::min(pow2h, 16);
  std::vector<rgba_rec> clear(size_t(pow2w) * size_t(band), rgba_rec{0, 0, 0, 0});
  for (int y = 0; y < pow2h; y += band)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, pow2w, band, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
  recolor();
}

// Dark colours, the hue once around backwards, saturation and value swinging
// three times; the last entry is transparent so the inside shows the background
// once the grid is finished.
void brot_grid_gl::buildColors() {
  for (int i = 0; i < generation_limit; i++) {
    double ifrac = i / double(generation_limit);
    double a = (ifrac * 6) * pi;
    double h = 1 - ifrac;
    double s = 0.7 + 0.2 * std::sin(a);
    double v = 0.4 + 0.2 * (1 - ifrac) * std::cos(a);
    hsv_to_rgb(h, s, v, colors[i]);
    colors[i].a = 255;
  }
  colors[generation_limit].r = colors[generation_limit].g = colors[generation_limit].b = 0;
}

// Sample [i][j] goes to image row ny - 1 - j, column i. The grid is walked in
// bands of a few rows, so that both the samples read and the pixels written
// stay in cache.
void brot_grid_gl::paint(std::vector<rgba_rec>& out) const {
  const int band = 16;
  for (int i0 = 0; i0 < brot.nx; i0 += band) {
    int i1 = std::min(i0 + band, brot.nx);
    for (int j = 0; j < brot.ny; j++) {
      rgba_rec* pp = &out[size_t(brot.ny - 1 - j) * size_t(brot.nx)];
      for (int i = i0; i < i1; i++)
        pp[i] = colors[brot.points[i][j].generation];
    }
  }
}

void brot_grid_gl::recolor() {
  paint(pixels);
  stale = true;
}

// Also the bounds of the texels that differ from the picture now shown,
// which only this thread writes, so it may read it without the mutex.
void brot_grid_gl::paint_next() {
  paint(next_pixels);
  next_changed = texel_rect{brot.nx, brot.ny, 0, 0};
  for (int r = 0; r < brot.ny; r++)
    for (int i = 0; i < brot.nx; i++) {
      const size_t k = size_t(r) * size_t(brot.nx) + size_t(i);
      if (std::memcmp(&pixels[k], &next_pixels[k], sizeof(rgba_rec)) == 0) continue;
      next_changed.i0 = std::min(next_changed.i0, i);
      next_changed.r0 = std::min(next_changed.r0, r);
      next_changed.i1 = std::max(next_changed.i1, i + 1);
      next_changed.r1 = std::max(next_changed.r1, r + 1);
    }
}

// into grows to take in r as well, unless r is empty.
static void grow(brot_grid_gl::texel_rect& into, const brot_grid_gl::texel_rect& r) {
  if (r.i0 >= r.i1) return;
  into.i0 = std::min(into.i0, r.i0);
  into.r0 = std::min(into.r0, r.r0);
  into.i1 = std::max(into.i1, r.i1);
  into.r1 = std::max(into.r1, r.r1);
}

void brot_grid_gl::show_next() {
  pixels.swap(next_pixels);
  grow(changed, next_changed);
  stale = true;
}

// A copy, not an exchange: the worker compares its next picture with
// `pixels` without the lock. Once a generation, 1.4 MB.
void brot_grid_gl::take() {
  if (!stale) return;
  std::copy(pixels.begin(), pixels.end(), shown.begin());
  grow(shown_changed, changed);
  changed = texel_rect{brot.nx, brot.ny, 0, 0};
  stale = false;
  upload = true;
}

// Texel column i covers scene x from i * width / nx, row r scene y from
// r * height / ny. Linear filtering reaches one texel further; the corners,
// so grown, go to window pixels, one more pixel around for the rounding.
pixel_rect brot_grid_gl::changed_area(const frame_damage& d) const {
  const texel_rect& c = shown_changed;
  if (c.i0 >= c.i1 || c.r0 >= c.r1) return pixel_rect{0, 0, 0, 0};
  const double x0 = double(c.i0 - 1) * width / brot.nx;
  const double x1 = double(c.i1 + 1) * width / brot.nx;
  const double y0 = double(c.r0 - 1) * height / brot.ny;
  const double y1 = double(c.r1 + 1) * height / brot.ny;
  double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
  for (int corner = 0; corner < 4; corner++) {
    double wx, wy;
    if (!d.window_pos(corner & 1 ? x1 : x0, corner & 2 ? y1 : y0, wx, wy))
      return pixel_rect{0, 0, d.width(), d.height()};
    lo_x = std::min(lo_x, wx);
    lo_y = std::min(lo_y, wy);
    hi_x = std::max(hi_x, wx);
    hi_y = std::max(hi_y, wy);
  }
  auto clampi = [](double v, int hi) { return int(std::clamp(v, 0.0, double(hi))); };
  return pixel_rect{
      clampi(std::floor(lo_x) - 1, d.width()), clampi(std::floor(lo_y) - 1, d.height()),
      clampi(std::ceil(hi_x) + 1, d.width()), clampi(std::ceil(hi_y) + 1, d.height())};
}

void brot_grid_gl::reshape(int width_, int height_) {
  width = width_;
  height = height_;
  copy.forget();
}

void brot_grid_gl::draw() {
  take();
  draw_taken();
}

void brot_grid_gl::draw_taken() {
  if (!copy.draw(upload, [this] { draw_quad(); })) draw_quad();
}

void brot_grid_gl::draw_quad() {
  glBindTexture(GL_TEXTURE_2D, tex);
  if (upload) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, brot.nx, brot.ny, GL_RGBA, GL_UNSIGNED_BYTE,
                    shown.data());
    upload = false;
    shown_changed = texel_rect{brot.nx, brot.ny, 0, 0};
    uploads++;
  }
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0, 0);
  glTexCoord2f(tex_use_w, 0);
  glVertex3f(width, 0, 0);
  glTexCoord2f(tex_use_w, tex_use_h);
  glVertex3f(width, height, 0);
  glTexCoord2f(0, tex_use_h);
  glVertex3f(0, height, 0);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// ---------------------------------------------------------------- snakes

static const float snake_disk_max = 3; // the pulsing disk's radius 1 + 2 a / 256 stays below

BrotSnake::BrotSnake(brot_grid& brot_, cnum x, rgba_rec color)
    : brot(brot_), pt(x), line(1, vertex_rec{0, 0}), colors(snake_len, color),
      pulsate(snake_len, color), w(0), h(0), iter(0) {
  line.reserve(snake_len); // moves never allocate
  for (int i = 0; i < snake_len; i++)
    colors[i].a = (unsigned char)int(std::exp(i * -2.0 / snake_len) * 255);
  for (int i = 0; i < snake_len; i++) {
    int n = 2 * (i % snake_len);
    pulsate[i].a = (unsigned char)int((std::sin(n * pi / snake_len) * 0.3 + 0.6) * 255);
  }
}

// Scene position of a complex value, in single precision.
static vertex_rec scene_pos(const brot_grid& brot, cnum v, int w, int h) {
  return vertex_rec{(v.real() - brot.x0) * float(w) / (brot.x1 - brot.x0),
                    (v.imag() - brot.y0) * float(h) / (brot.y1 - brot.y0)};
}

// A later reshape scales stored scene positions by new size / old size.
static void rescale(std::vector<vertex_rec>& vertices, double mx, double my) {
  for (vertex_rec& v : vertices) {
    v.x = GLfloat(v.x * mx);
    v.y = GLfloat(v.y * my);
  }
}

// Counters only their remainders matter for: +1, wrapping at a multiple of the
// period instead of overflowing.
static int next_count(int n, int period) {
  const int wrap = period * (INT_MAX / period);
  return n < wrap ? n + 1 : n - wrap + 1;
}

void BrotSnake::next_v(vertex_rec& v) {
  iter = next_count(iter, snake_len);
  int sub = iter % snake_len;
  if (sub == 0)
    pt.iterate(); // val is exactly the new iterate
  else
    pt.subiterate(num(sub / double(snake_len)));
  v = scene_pos(brot, pt.val, w, h);
}

bool BrotSnake::move() {
  size_t n = std::min(line.size() + 2, size_t(snake_len));
  line.resize(n);
  for (size_t i = n - 1; i >= 2; i--)
    line[i] = line[i - 2];
  next_v(line[1]);
  next_v(line[0]);
  return std::abs(pt.z) < escape_radius; // NaN counts as escaped
}

void BrotSnake::reshape(int width, int height) {
  double mx = w != 0 ? double(width) / w : 1;
  double my = h != 0 ? double(height) / h : 1;
  bool first = w == 0;
  w = width;
  h = height;
  if (first) {
    line[0] = scene_pos(brot, pt.z0, w, h);
    return;
  }
  rescale(line, mx, my);
}

vertex_rec BrotSnake::disk() const {
  return scene_pos(brot, pt.z0, w, h);
}

rgba_rec BrotSnake::pulse() const {
  return pulsate[iter % snake_len];
}

void BrotSnake::draw() {
  draw_snake(disk(), pulse(), line.data(), colors.data(), int(line.size()));
}

void draw_snake(vertex_rec disk, rgba_rec pulse, const vertex_rec* line, const rgba_rec* colors,
                int n) {
  glColor4ub(pulse.r, pulse.g, pulse.b, pulse.a);
  dot_gl::draw(disk.x, disk.y, num(1 + 2.0 * pulse.a / 256));
  glColorPointer(4, GL_UNSIGNED_BYTE, 4, colors);
  glVertexPointer(2, GL_FLOAT, 8, line);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GL_LINE_STRIP, 0, GLsizei(n));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

// ---------------------------------------------------------------- roses

static const int rose_min_steps = 12;   // whole steps an orbit must take before it settles
static const int rose_max_steps = 128;  // whole steps of an orbit that never settles
static const int rose_step_samples = 9; // path samples per whole step
static const int rose_window_step = 3;  // samples the window grows or slides by per move

BrotRose::BrotRose(rgba_rec& color)
    : z0(0, 0), w(0), h(0), nsample(0), atonce(0), draw_count(rose_window_step), draw_sample_i(0),
      draw_color_i(0) {
  std::vector<cnum> zz(rose_max_steps, cnum(0, 0));
  int steps = 0;
  // Search for an orbit that settles slowly: at least rose_min_steps whole
  // steps, none longer than 0.5 and none across the real axis, before a step
  // under 0.01.
  for (bool accepted = false; !accepted;) {
    double Ua = uni_gen();
    double Ub = uni_gen();
    cnum c(num(Ub * region_w + region_x0), num(Ua * region_h + region_y0));
    brotpt brot(c);
    zz[0] = brot.z;
    bool rejected = false;
    for (steps = 1; steps < rose_max_steps && !rejected && !accepted; steps++) {
      brot.iterate();
      zz[steps] = brot.z;
      double delta = std::abs(zz[steps] - zz[steps - 1]);
      if (delta > 0.5)
        rejected = true;
      else if (zz[steps - 1].imag() * zz[steps].imag() < 0)
        rejected = true;
      else if (delta < 0.01) {
        rejected = steps < rose_min_steps;
        accepted = !rejected;
      }
    }
    if (accepted)
      steps -= 1; // the loop counted past the settling step
    else if (!rejected)
      accepted = true; // no step settled: steps is rose_max_steps
  }

  nsample = rose_step_samples * steps;
  atonce = rose_step_samples * std::min(steps, generation_limit);
  samples.assign(size_t(2 * nsample), vertex_rec{0, 0});
  colors.assign(size_t(atonce), rgba_rec{0, 0, 0, 0});
  z0 = zz[0];

  // rose_step_samples (n) samples per whole step: z_i, z_i again (fraction 0),
  // then 1/n .. (n - 2)/n of the way; the path is mirrored so the window can
  // slide back.
  brotpt pt(zz[0]);
  int fwd = 0, bwd = 2 * nsample - 1;
  for (int i = 0; i < steps; i++) {
    for (int j = 0; j < rose_step_samples; j++) {
      samples[fwd++] = samples[bwd--] = vertex_rec{pt.val.real(), pt.val.imag()};
      if (j < rose_step_samples - 1)
        pt.subiterate(num(j / double(rose_step_samples)));
      else
        pt.iterate();
    }
  }

  for (int k = 0; k < atonce; k++) {
    colors[k] = color;
    colors[k].a = (unsigned char)int(
        (std::exp((atonce - k) * (-2.0) / rose_step_samples) * 0.5 + 0.5) * 255.0);
  }
  draw_color_i = atonce - draw_count;
}

void BrotRose::move() {
  if (draw_count < atonce) {
    draw_count = draw_count + rose_window_step;
    draw_color_i = draw_color_i - rose_window_step;
  } else {
    draw_sample_i = (draw_sample_i + rose_window_step) % (2 * nsample - atonce);
  }
}

void BrotRose::reshape(int width, int height) {
  double mx = w != 0 ? double(width) / w : 1;
  double my = h != 0 ? double(height) / h : 1;
  bool first = w == 0;
  w = width;
  h = height;
  if (!first) {
    rescale(samples, mx, my);
    return;
  }
  for (vertex_rec& v : samples) { // complex plane to scene coordinates
    v.x = GLfloat((v.x - region_x0) * width / region_w);
    v.y = GLfloat((v.y - region_y0) * height / region_h);
  }
}

void BrotRose::draw() {
  draw(now());
}

void BrotRose::draw(const window& at) const {
  glLineWidth(2); // left in force: the snakes' trails use it too
  glColorPointer(4, GL_UNSIGNED_BYTE, 4, &colors[size_t(at.color_i)]);
  glVertexPointer(2, GL_FLOAT, 8, &samples[size_t(at.sample_i)]);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GL_LINE_STRIP, 0, at.count);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

// ---------------------------------------------------------------- scene

static const int n_snakes = 128;
static const int n_rose_candidates = 5;
static const int grid_nx = 680, grid_ny = 510; // samples along re and im

ball_camera scene_camera() {
  ball_camera camera;
  camera.nod = -90;
  camera.turn = 90;
  camera.drop = 0.09;
  camera.drop_hold = camera.turn_hold = camera.nod_hold = true;
  return camera;
}

double fill_drop(double y_scale) {
  // ball_camera::move puts the eye r = (1 - drop) 3.5 h from the point h/2
  // below the picture's centre, so r - h/2 above the picture, where it sees
  // a half-height of (r - h/2) / y_scale: set that to (1 - 2 crop) h/2.
  return 1 - (y_scale * (1 - 2 * fill_crop) + 1) / 7;
}

wh_data::wh_data()
    : camera(scene_camera()), grid(region_grid(grid_nx, grid_ny)), grid_gl(grid, grid_nx, grid_ny),
      thread(), iter(0), shaped(false), fill(false), resting(false), rest_seen(false), w(0), h(0),
      steps(0), drawn_steps(0), drawn_since_reshape(false) {
  pthread_mutex_init(&mutex, nullptr);

  for (int n = 0; n < n_snakes; n++) {
    rgba_rec color = {0, 0, 0, 0};
    double v = 0.5 + 0.5 * uni_gen();
    double s = 0.5 + 0.5 * uni_gen();
    double hue = uni_gen();
    hsv_to_rgb(hue, s, v, color);
    double im = region_y0 + region_h * uni_gen();
    double re = region_x0 + region_w * uni_gen();
    snakes.push_back(new BrotSnake(grid, cnum(num(re), num(im)), color));
  }
  preit_snake = snakes.begin();

  // Candidates too close to a kept rose are dropped, not replaced.
  for (int n = 0; n < n_rose_candidates; n++) {
    double U1 = uni_gen();
    double U2 = uni_gen();
    double U3 = uni_gen();
    rgba_rec color = {0, 0, 0, 0};
    hsv_to_rgb(U3, 0.5 + 0.5 * U2, 0.5 + 0.5 * U1, color);
    BrotRose* classic_rose = new BrotRose(color);
    for (BrotRose* kept : roses) {
      if (std::abs(classic_rose->z0 - kept->z0) < 0.5f) {
        delete classic_rose;
        classic_rose = nullptr;
        break;
      }
    }
    if (classic_rose) roses.push_back(classic_rose);
  }

  frame_roses.resize(roses.size());
  frame_snakes.reserve(snakes.size()); // the list only shrinks
  frame_lines.reserve(snakes.size() * size_t(snake_len));
  frame_colors.reserve(snakes.size() * size_t(snake_len));
}

void wh_data::reshape(int width, int height) {
  w = width;
  h = height;
  grid_gl.reshape(width, height);
  if (fill) {
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection); // the portable layer's, of this size
    camera.drop = fill_drop(projection[5]);
  }
  camera.move(width, height);
  for (BrotRose* rose : roses)
    rose->reshape(width, height); // the worker never reads this
  pthread_mutex_lock(&mutex);
  for (BrotSnake* snake : snakes)
    snake->reshape(width, height);
  pthread_mutex_unlock(&mutex);
  drawn_since_reshape = false; // everything moved, and the frame was cleared
  // Started only once the snakes have a size: a move before that would leave
  // trail vertices at the corner (0, 0), drawn as lines across the picture.
  if (!shaped) {
    pthread_create(&thread, nullptr, wh_data_thread, this);
    shaped = true;
  }
}

void wh_data::cover(frame_damage& d) {
  GLint viewport[4];
  GLdouble projection[16], modelview[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  d.start(viewport, projection, modelview);
  for (size_t i = 0; i < roses.size(); i++)
    d.cover_strip(&roses[i]->samples[size_t(frame_roses[i].sample_i)], frame_roses[i].count);
  for (const snake_view& v : frame_snakes) {
    d.cover_disk(v.disk, snake_disk_max);
    d.cover_strip(frame_lines.data() + v.first, v.count);
  }
}

void wh_data::draw_objects() {
  for (size_t i = 0; i < roses.size(); i++)
    roses[i]->draw(frame_roses[i]);
  for (const snake_view& v : frame_snakes)
    draw_snake(v.disk, v.pulse, frame_lines.data() + v.first, frame_colors.data() + v.first,
               v.count);
}

void wh_data::take_frame() {
  pthread_mutex_lock(&mutex);
  drawn_steps = steps;
  grid_gl.take();
  for (size_t i = 0; i < roses.size(); i++)
    frame_roses[i] = roses[i]->now();
  frame_snakes.clear();
  frame_lines.clear();
  frame_colors.clear();
  for (const BrotSnake* snake : snakes) {
    const int n = int(snake->line.size());
    frame_snakes.push_back(snake_view{snake->disk(), snake->pulse(), int(frame_lines.size()), n});
    frame_lines.insert(frame_lines.end(), snake->line.begin(), snake->line.end());
    frame_colors.insert(frame_colors.end(), snake->colors.begin(), snake->colors.begin() + n);
  }
  pthread_mutex_unlock(&mutex);
}

// A kept frame: the cells this frame's roses and snakes cover, and those of
// a new picture's changed part, which is drawn into the copy first; then the
// picture put back in them and in the last frame's cells. False when the
// frame has to be drawn whole.
bool wh_data::draw_kept() {
  cover(damage);
  bool kept = true;
  if (grid_gl.upload) {
    const pixel_rect area = grid_gl.changed_area(damage);
    kept = grid_gl.copy.update(area, [this] { grid_gl.draw_quad(); });
    if (kept) damage.cover_rect(area);
  }
  kept = kept && grid_gl.copy.patch(damage);
  damage.finish();
  return kept;
}

void wh_data::draw(bool back_kept) {
  take_frame();
  drawn_since_reshape = true;
  if (!back_kept) damage.forget();
  if (!back_kept || !draw_kept()) {
    if (back_kept) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    grid_gl.draw_taken();
  }
  draw_objects();
}

void wh_data::move_before_draw() {
  if (w && h) camera.position(w, h);
}

bool wh_data::changed() {
  pthread_mutex_lock(&mutex);
  bool stepped = steps != drawn_steps;
  pthread_mutex_unlock(&mutex);
  return stepped || !drawn_since_reshape;
}

int wh_next_iter(int iter) {
  return next_count(iter, cycle_steps);
}

void wh_data::move_on_thread() {
  iter = wh_next_iter(iter);
  int sub = iter % cycle_steps;
  // Only this thread touches the samples and the next picture, so the heavy
  // part needs no lock; the new picture is put in place under it. After the
  // last generation the picture stays as it is, and nothing is redrawn for it.
  const bool commit = sub == 0 && grid.generations < generation_limit;
  if (sub != 0) {
    grid.preiterate(sub / double(cycle_steps - 1));
  } else if (commit) {
    grid.iterate();
    grid_gl.paint_next();
  }

  pthread_mutex_lock(&mutex);
  steps++; // every step moves the roses and the snakes' disks, if nothing else
  if (commit) grid_gl.show_next();
  for (BrotRose* rose : roses)
    rose->move();
  for (auto it = snakes.begin(); it != snakes.end();) {
    if ((*it)->move()) {
      ++it;
      continue;
    }
    if (preit_snake == it) ++preit_snake; // keep the walk's cursor valid
    delete *it;
    it = snakes.erase(it);
  }
  if (sub != 0) {
    // Spread the snakes' next whole step over the cycle, four at a time.
    for (int k = 0; k < 4 && preit_snake != snakes.end(); k++, ++preit_snake)
      (*preit_snake)->pt.preiterate();
  } else {
    preit_snake = snakes.begin();
  }
  rest_seen = resting; // read under the lock the step holds anyway
  pthread_mutex_unlock(&mutex);
}

int wh_sleep_usec(int work_usec, int elapsed_usec) {
  const int target_usec = 50000;
  // The step and its pause last five times the work, and at least the target.
  const int busy_usec = work_usec + int(work_usec * 0.8 / 0.2);
  const int pause_usec = std::max(busy_usec, target_usec) - elapsed_usec;
  return pause_usec > 5000 ? pause_usec : 0;
}

static long long clock_usec(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Every scene made, for orbitane_rest, and whether the host rests now, for
// scenes made later. Main thread only.
static std::vector<wh_data*> all_scenes;
static bool host_rests = false;

// While the host rests (on battery) nothing is drawn, so no scene need
// move: every worker naps instead of stepping.
extern "C" void orbitane_rest(int resting) {
  host_rests = resting != 0;
  for (wh_data* scene : all_scenes) {
    pthread_mutex_lock(&scene->mutex);
    scene->resting = resting != 0;
    pthread_mutex_unlock(&scene->mutex);
  }
}

extern "C" void* wh_data_thread(void* data) {
  wh_data* scene = static_cast<wh_data*>(data);
  // Named, so that tools (top -H, /proc/<pid>/task) tell it from GL's threads.
  pthread_setname_np(pthread_self(), "orbitane-worker");
  for (;;) {
    if (scene->rest_seen) {
      timespec nap = {0, 100 * 1000000L}; // resumes within a tenth of a second
      nanosleep(&nap, nullptr);
      pthread_mutex_lock(&scene->mutex);
      scene->rest_seen = scene->resting;
      pthread_mutex_unlock(&scene->mutex);
      continue;
    }
    const long long start = clock_usec(CLOCK_MONOTONIC);
    const long long start_work = clock_usec(CLOCK_THREAD_CPUTIME_ID);
    scene->move_on_thread();
    // The work is this thread's CPU time: a wait for the mutex while a frame
    // is taken, for the processor on a busy machine, or a stopped process is
    // none of it. A step of more than a second's work still counts as one.
    // The elapsed time is on a monotonic clock, so that a change of the
    // system time cannot stall the worker.
    const long long work =
        std::clamp(clock_usec(CLOCK_THREAD_CPUTIME_ID) - start_work, 0LL, 1000000LL);
    const long long elapsed = std::clamp(clock_usec(CLOCK_MONOTONIC) - start, work, 10 * 1000000LL);
    int sleep_usec = wh_sleep_usec(int(work), int(elapsed));
    if (sleep_usec > 0) {
      timespec ts = {sleep_usec / 1000000, (sleep_usec % 1000000) * 1000L};
      while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
      }
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- entry points

extern "C" int orbitane_init(whatever_configuration* bp, int, int) {
  wh_data* scene = new wh_data();
  all_scenes.push_back(scene);
  scene->resting = host_rests; // its worker has not started yet
  scene->fill = bp->choices.fill != 0;
  bp->data = scene;
  return 1;
}

extern "C" void orbitane_draw(whatever_configuration* bp) {
  wh_data* scene = static_cast<wh_data*>(bp->data);
  scene->move_before_draw();
  scene->draw(bp->back_kept != 0);
}

extern "C" void orbitane_reshape(whatever_configuration* bp, int width, int height) {
  static_cast<wh_data*>(bp->data)->reshape(width, height);
}

extern "C" int orbitane_changed(whatever_configuration* bp) {
  return static_cast<wh_data*>(bp->data)->changed() ? 1 : 0;
}
