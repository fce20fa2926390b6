// Whole-frame figures on a real X display with GLX (Xvfb with Mesa's llvmpipe
// for the figures in the README), all in one run:
//
//   construction  orbitane_init (the whole scene) in a current GL context
//   frames        the draw callback's work, from glXMakeCurrent to the swap
//                 (glXMakeCurrent, scrnsave_draw, glFinish, glXSwapBuffers),
//                 per window size: a frame that only clears and swaps, the
//                 fresh scene (128 snakes, the roses), the scene after 60
//                 steps (full trails), after --steps worker steps (the
//                 snakes that survive), and the same
//                 while a paced worker runs, so that frames wait for the mutex
//   checks        per frame: C++ allocations (the module's only allocator) and
//                 malloc calls on the drawing thread, texture uploads against
//                 the commits that made the picture stale
//   worker        --hold-steps steps back to back on a thread: how long each
//                 step holds the scene's mutex, how long the whole step takes,
//                 and how long a thread that wants the mutex waits for it
//
// The harness drives the worker's steps itself (scene->shaped is set before
// the first reshape, so no worker thread of the scene's own starts), which
// makes the runs repeatable. The mutex is timed from outside: this program
// interposes pthread_mutex_lock/unlock and glTexSubImage2D and forwards them
// to the real functions.
//
// --floor SECONDS [--sizes WxH] measures a window that is only cleared and
// swapped (peak resident set; start-up under the first_swap shim): what the
// platform costs without the scene.
//
// --picture-layer [--sizes WxH] [--frames N] [--rounds N] compares ways of
// putting the picture on screen: the linear-filtered textured quad every
// frame (brot_grid_gl::draw_quad) against a window-sized copy of what it drew,
// remade only with a new generation or a new size, put back by glDrawPixels,
// by a GL_NEAREST texture on a pixel-exact quad, or by the blit from a
// framebuffer object that brot_grid_gl::draw does. It prints
// how many pixels differ from the quad's frames, and the frame times of each way
// (the layer alone, the whole frame, the frame that remakes the copy).
//
// --kept draws every scene frame over the last one, as in a window that keeps
// its frames (cells restored per frame in the notes).
//
// --fingerprint [--seed S] instead prints hashes of what the scene shows
// (read-back frames, the picture's pixels after every commit, the samples,
// the snakes): two builds that print the same lines show the same thing.
//
// --scene [--sizes WxH,...] prints one JSON object per size: the scene's own
// data in bytes at that window size (the grid's samples, the two picture
// buffers, the texture, the copy of the picture layer), read from a live
// scene after its first frame, and the worker steps per generation. The
// bench scenarios (bench/scenarios/) take these facts from here, so that
// they follow the code wherever it moves.
#define GL_GLEXT_PROTOTYPES 1 // the framebuffer queries of --scene
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "fingerprint.h"
#include "orbitane.h"
#include "screen.h"

// ---------------------------------------------------------------- counters

namespace {

thread_local bool t_counting = false; // count this thread's allocations now
thread_local long t_news = 0, t_mallocs = 0;
std::atomic<long> g_uploads{0};

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
long long thread_cpu_ns() { // the worker's own work, as wh_data_thread counts it
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The scene's mutex and what is measured about it.
pthread_mutex_t* g_scene_mutex = nullptr;
thread_local long long t_acquired_ns = 0;
thread_local std::vector<double>* t_hold_ms = nullptr; // holds of this thread, if recorded
thread_local std::vector<double>* t_wait_ms = nullptr; // waits of this thread, if recorded

} // namespace

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

extern "C" void* malloc(size_t n) {
  if (t_counting) t_mallocs++;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  if (t_counting) t_mallocs++;
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  if (t_counting) t_mallocs++;
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
  __libc_free(p);
}

void* operator new(size_t n) {
  if (t_counting) t_news++;
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  return operator new(n);
}
void operator delete(void* p) noexcept {
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
  __libc_free(p);
}

namespace {
typedef int (*mutex_fn)(pthread_mutex_t*);
typedef void (*tex_sub_fn)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                           const void*);
mutex_fn real_lock() {
  static mutex_fn f = reinterpret_cast<mutex_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return f;
}
mutex_fn real_unlock() {
  static mutex_fn f = reinterpret_cast<mutex_fn>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
  return f;
}
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  if (m != g_scene_mutex) return real_lock()(m);
  long long t0 = now_ns();
  int r = real_lock()(m);
  t_acquired_ns = now_ns();
  if (t_wait_ms) t_wait_ms->push_back((t_acquired_ns - t0) / 1e6);
  return r;
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* m) {
  if (m == g_scene_mutex && t_hold_ms) t_hold_ms->push_back((now_ns() - t_acquired_ns) / 1e6);
  return real_unlock()(m);
}

extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                GLenum format, GLenum type, const void* data) {
  static tex_sub_fn real = reinterpret_cast<tex_sub_fn>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
  g_uploads++;
  real(target, level, x, y, w, h, format, type, data);
}

// ---------------------------------------------------------------- X and GLX

namespace {

struct Window_ {
  Display* dpy = nullptr;
  Window win = 0;
  GLXContext ctx = nullptr;
  int w = 0, h = 0;
};

Display* open_display() {
  static Display* dpy = nullptr;
  if (!dpy) dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    fprintf(stderr, "bench_frame: cannot open the X display (set DISPLAY)\n");
    exit(2);
  }
  return dpy;
}

// A mapped, double-buffered RGBA window with a depth buffer, its context current.
Window_ make_window(int w, int h) {
  Window_ x;
  x.dpy = open_display();
  x.w = w;
  x.h = h;
  int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                 8,        GLX_DEPTH_SIZE,   16,           None};
  int screen = DefaultScreen(x.dpy);
  XVisualInfo* vi = glXChooseVisual(x.dpy, screen, attrs);
  if (!vi) {
    fprintf(stderr, "bench_frame: no double-buffered RGBA visual with depth\n");
    exit(2);
  }
  Window root = RootWindow(x.dpy, screen);
  XSetWindowAttributes swa = {};
  swa.colormap = XCreateColormap(x.dpy, root, vi->visual, AllocNone);
  swa.event_mask = StructureNotifyMask;
  x.win = XCreateWindow(x.dpy, root, 0, 0, unsigned(w), unsigned(h), 0, vi->depth, InputOutput,
                        vi->visual, CWColormap | CWEventMask, &swa);
  x.ctx = glXCreateContext(x.dpy, vi, nullptr, True);
  XFree(vi);
  XMapWindow(x.dpy, x.win);
  XEvent ev;
  do
    XWindowEvent(x.dpy, x.win, StructureNotifyMask, &ev);
  while (ev.type != MapNotify);
  glXMakeCurrent(x.dpy, x.win, x.ctx);
  glDrawBuffer(GL_BACK);
  return x;
}

void drop_window(Window_& x) {
  glXMakeCurrent(x.dpy, None, nullptr);
  glXDestroyContext(x.dpy, x.ctx);
  XDestroyWindow(x.dpy, x.win);
  XSync(x.dpy, False);
}

// ---------------------------------------------------------------- statistics

struct Stats {
  double median = 0, p99 = 0, max = 0, mean = 0;
  size_t n = 0;
};

Stats stats(std::vector<double> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  size_t rank = (99 * v.size() + 99) / 100; // nearest rank
  s.p99 = v[std::min(rank, v.size()) - 1];
  s.max = v.back();
  double sum = 0;
  for (double x : v)
    sum += x;
  s.mean = sum / v.size();
  return s;
}

void row(const char* what, const std::string& where, const Stats& s, const char* extra = "") {
  printf("%-34s %-10s %6zu %9.3f %9.3f %9.3f  %s\n", what, where.c_str(), s.n, s.median, s.p99,
         s.max, extra);
}

// ---------------------------------------------------------------- the scene

struct FrameCounts {
  long news = 0, mallocs = 0, uploads = 0, stale_frames = 0;
  long long cells = 0, rebuilds = 0, redrawn = 0; // put back by kept frames; copy remade
};

bool g_kept = false; // --kept: frames drawn over the last one

// One frame of the draw callback, timed; counts allocations and uploads.
// Without a worker running, the picture's stale flag is read before the frame
// and every upload must come from a stale picture; with one, uploads are
// compared with the commits instead.
double scene_frame(Window_& x, ProgramScreen& sc, FrameCounts& c, bool worker_running = false) {
  long before = g_uploads;
  bool stale = !worker_running && sc.scene->grid_gl.stale;
  const long long cells = sc.scene->grid_gl.copy.cells_restored;
  const long long rebuilds = sc.scene->grid_gl.copy.rebuilds;
  const long long redrawn = sc.scene->grid_gl.copy.pixels_redrawn;
  t_news = t_mallocs = 0;
  t_counting = true;
  long long t0 = now_ns();
  glXMakeCurrent(x.dpy, x.win, *sc.bp.glx_context);
  sc.bp.back_kept = g_kept;
  scrnsave_draw(&sc.bp);
  glFinish();
  glXSwapBuffers(x.dpy, x.win);
  long long t1 = now_ns();
  t_counting = false;
  c.news += t_news;
  c.mallocs += t_mallocs;
  c.uploads += g_uploads - before;
  c.stale_frames += stale;
  c.cells += sc.scene->grid_gl.copy.cells_restored - cells;
  c.rebuilds += sc.scene->grid_gl.copy.rebuilds - rebuilds;
  c.redrawn += sc.scene->grid_gl.copy.pixels_redrawn - redrawn;
  return (t1 - t0) / 1e6;
}

double clear_frame(Window_& x, FrameCounts& c) {
  t_news = t_mallocs = 0;
  t_counting = true;
  long long t0 = now_ns();
  glXMakeCurrent(x.dpy, x.win, x.ctx);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();
  glXSwapBuffers(x.dpy, x.win);
  long long t1 = now_ns();
  t_counting = false;
  c.news += t_news;
  c.mallocs += t_mallocs;
  return (t1 - t0) / 1e6;
}

// commits < 0: no worker ran, so uploads are set against the stale frames.
std::string counts_text(const FrameCounts& c, size_t frames, long commits = -1) {
  char buf[200];
  snprintf(buf, sizeof buf,
           "new/frame %.2f, malloc/frame %.1f, uploads %ld (%s %ld), copy remade %lld "
           "(%.2f Mpx), cells restored/frame %.1f",
           double(c.news) / frames, double(c.mallocs) / frames, c.uploads,
           commits < 0 ? "stale frames" : "commits", commits < 0 ? c.stale_frames : commits,
           c.rebuilds, c.redrawn / 1e6, double(c.cells) / frames);
  return buf;
}

// The worker loop with its pacing, stoppable; as wh_data_thread runs it.
struct PacedWorker {
  wh_data* s;
  std::atomic<bool> stop{false};
  std::atomic<long> commits{0};
  pthread_t th;

  static void* run(void* arg) {
    PacedWorker* pw = static_cast<PacedWorker*>(arg);
    while (!pw->stop) {
      long long t0 = now_ns(), w0 = thread_cpu_ns();
      pw->s->move_on_thread();
      if (pw->s->iter % cycle_steps == 0) pw->commits++;
      int work = int(std::min((thread_cpu_ns() - w0) / 1000, 1000000LL));
      int elapsed = int(std::clamp((now_ns() - t0) / 1000, (long long)work, 10000000LL));
      int sleep_us = wh_sleep_usec(work, elapsed);
      if (sleep_us > 0) {
        timespec ts = {sleep_us / 1000000, (sleep_us % 1000000) * 1000L};
        nanosleep(&ts, nullptr);
      }
    }
    return nullptr;
  }
};

void bench_size(int w, int h, int frames, int steps, uint32_t seed) {
  Window_ x = make_window(w, h);
  ProgramScreen sc(x.ctx, x.w, x.h, seed);
  g_scene_mutex = &sc.scene->mutex;
  std::string where = std::to_string(w) + "x" + std::to_string(h);
  FrameCounts warm;
  for (int i = 0; i < 5; i++)
    scene_frame(x, sc, warm); // first one uploads

  std::vector<double> t;
  FrameCounts cc;
  for (int i = 0; i < frames; i++)
    t.push_back(clear_frame(x, cc));
  row("frame: clear + swap only", where, stats(t), counts_text(cc, t.size()).c_str());

  t.clear();
  FrameCounts fc;
  for (int i = 0; i < frames; i++)
    t.push_back(scene_frame(x, sc, fc));
  std::string note = std::to_string(sc.scene->snakes.size()) + " snakes, " +
                     std::to_string(sc.scene->roses.size()) + " roses; " +
                     counts_text(fc, t.size());
  row("frame: fresh scene", where, stats(t), note.c_str());

  // Frames of the scene as the worker left it after `done` steps.
  auto after_steps = [&](const char* label, int done) {
    scene_frame(x, sc, warm); // the upload of the last commit
    t.clear();
    FrameCounts counts;
    for (int i = 0; i < frames; i++)
      t.push_back(scene_frame(x, sc, counts));
    std::string text = std::to_string(sc.scene->snakes.size()) + " snakes after " +
                       std::to_string(done) + " steps; " + counts_text(counts, t.size());
    row(label, where, stats(t), text.c_str());
  };

  // Two whole steps in: every trail is full, and most snakes are still there.
  const int early = std::min(steps, 60);
  for (int i = 0; i < early; i++)
    sc.scene->move_on_thread();
  after_steps("frame: full trails", early);

  for (int i = early; i < steps; i++)
    sc.scene->move_on_thread();
  after_steps("frame: survivors", steps);

  // Frames while the paced worker runs: at least four commits' worth.
  PacedWorker pw;
  pw.s = sc.scene.get();
  std::vector<double> waits;
  waits.reserve(1000000); // no allocation of the harness's own inside a frame
  t_wait_ms = &waits;
  pthread_create(&pw.th, nullptr, PacedWorker::run, &pw);
  t.clear();
  FrameCounts wf;
  long long end = now_ns() + 6500000000LL;
  while (int(t.size()) < frames || now_ns() < end) {
    t.push_back(scene_frame(x, sc, wf, true));
    timespec ts = {0, 2000000}; // a little room, as the host's delay gives
    nanosleep(&ts, nullptr);
  }
  pw.stop = true;
  pthread_join(pw.th, nullptr);
  t_wait_ms = nullptr;
  note = counts_text(wf, t.size(), pw.commits.load());
  row("frame: survivors, worker paced", where, stats(t), note.c_str());
  row("  draw's wait for the mutex", where, stats(waits));
  g_scene_mutex = nullptr;
  sc.scene.reset(); // while its context is current
  drop_window(x);
}

// ---------------------------------------------------------------- worker

struct HoldRun {
  wh_data* s;
  int steps;
  std::vector<double> hold_pre, hold_commit, step_pre, step_commit;
  std::atomic<bool> done{false};

  static void* run(void* arg) {
    HoldRun* r = static_cast<HoldRun*>(arg);
    std::vector<double> holds;
    t_hold_ms = &holds;
    for (int i = 0; i < r->steps; i++) {
      holds.clear();
      long long t0 = now_ns();
      r->s->move_on_thread();
      double step = (now_ns() - t0) / 1e6;
      double hold = 0;
      for (double x : holds)
        hold = std::max(hold, x);
      bool commit = r->s->iter % cycle_steps == 0;
      (commit ? r->hold_commit : r->hold_pre).push_back(hold);
      (commit ? r->step_commit : r->step_pre).push_back(step);
    }
    t_hold_ms = nullptr;
    r->done = true;
    return nullptr;
  }
};

void bench_worker(int steps, uint32_t seed) {
  Window_ x = make_window(800, 600);
  ProgramScreen sc(x.ctx, x.w, x.h, seed);
  g_scene_mutex = &sc.scene->mutex;
  HoldRun r;
  r.s = sc.scene.get();
  r.steps = steps;
  pthread_t th;
  pthread_create(&th, nullptr, HoldRun::run, &r);
  // A prober that wants the mutex every 0.2 ms, as a frame would.
  std::vector<double> waits;
  t_wait_ms = &waits;
  while (!r.done) {
    pthread_mutex_lock(&sc.scene->mutex);
    pthread_mutex_unlock(&sc.scene->mutex);
    timespec ts = {0, 200000};
    nanosleep(&ts, nullptr);
  }
  t_wait_ms = nullptr;
  pthread_join(th, nullptr);
  g_scene_mutex = nullptr;
  std::string n = std::to_string(steps) + " steps back to back";
  row("worker: mutex held, pre-compute step", "", stats(r.hold_pre), n.c_str());
  row("worker: mutex held, commit step", "", stats(r.hold_commit));
  row("worker: whole pre-compute step", "", stats(r.step_pre));
  row("worker: whole commit step", "", stats(r.step_commit));
  row("worker: prober's wait for the mutex", "", stats(waits));
  // Share of one core at the real pacing: each step starts 50 ms after the
  // previous one (longer steps are followed by four times their length).
  double busy = 0, wall = 0;
  for (auto* v : {&r.step_pre, &r.step_commit})
    for (double ms : *v) {
      busy += ms;
      wall += std::max(50.0, ms * 5);
    }
  printf("%-34s %-10s %6zu %8.2f%%  (busy time of the steps / their paced wall time)\n",
         "worker: share of one core, paced", "", r.step_pre.size() + r.step_commit.size(),
         100 * busy / wall);
  sc.scene.reset(); // while its context is current
  drop_window(x);
}

void bench_construction(int times) {
  Window_ x = make_window(800, 600);
  std::vector<double> t;
  for (int i = 0; i < times; i++) {
    whatever_configuration bp{};
    GLXContext ctx = x.ctx;
    bp.glx_context = &ctx;
    long long t0 = now_ns();
    scrnsave_init(&bp, x.w, x.h); // the scene is kept: every build starts on fresh memory
    t.push_back((now_ns() - t0) / 1e6);
  }
  row("construction: orbitane_init", "", stats(t), "first build included");
  drop_window(x);
}

// ---------------------------------------------------------------- fingerprint

uint64_t frame_hash(Window_& x, ProgramScreen& sc) {
  FrameCounts c;
  scene_frame(x, sc, c);
  // The frame just swapped is gone; draw it again and read the back buffer.
  glXMakeCurrent(x.dpy, x.win, *sc.bp.glx_context);
  scrnsave_draw(&sc.bp);
  glFinish();
  std::vector<uint8_t> px(size_t(x.w) * x.h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, x.w, x.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return fnv64(px.data(), px.size());
}

uint64_t state_hash(wh_data* s) {
  uint64_t h = fnv64(s->grid_gl.pixels.data(), s->grid_gl.pixels.size() * sizeof(rgba_rec));
  for (auto& row : s->grid.points)
    h = fnv64(row.data(), row.size() * sizeof(brotpt), h);
  for (BrotSnake* sn : s->snakes) {
    h = fnv64(&sn->pt, sizeof(brotpt), h);
    h = fnv64(sn->line.data(), sn->line.size() * sizeof(vertex_rec), h);
    h = fnv64(&sn->iter, sizeof sn->iter, h);
  }
  for (BrotRose* r : s->roses) {
    int c[3] = {r->draw_count, r->draw_sample_i, r->draw_color_i};
    h = fnv64(c, sizeof c, h);
    h = fnv64(r->samples.data(), r->samples.size() * sizeof(vertex_rec), h);
  }
  return h;
}

void fingerprint(uint32_t seed, int steps) {
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1920, 1080}}) {
    Window_ x = make_window(w, h);
    ProgramScreen sc(x.ctx, x.w, x.h, seed);
    printf("%dx%d fresh frame %016llx state %016llx\n", w, h, (unsigned long long)frame_hash(x, sc),
           (unsigned long long)state_hash(sc.scene.get()));
    for (int i = 1; i <= steps; i++) {
      sc.scene->move_on_thread();
      if (i % 300 == 0 || i == steps)
        printf("%dx%d step %d frame %016llx state %016llx snakes %zu\n", w, h, i,
               (unsigned long long)frame_hash(x, sc),
               (unsigned long long)state_hash(sc.scene.get()), sc.scene->snakes.size());
      else if (i % cycle_steps == 0 && w == 800)
        printf("800x600 step %d picture %016llx\n", i,
               (unsigned long long)fnv64(sc.scene->grid_gl.pixels.data(),
                                         sc.scene->grid_gl.pixels.size() * sizeof(rgba_rec)));
    }
    sc.scene.reset(); // while its context is current
    drop_window(x);
  }
}

// ---------------------------------------------------------------- scene facts

// Bytes of level 0 of a 2D texture, as the driver stores it.
long long texture_bytes(GLuint tex) {
  GLint bound = 0, w = 0, h = 0, bits = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  for (GLenum channel :
       {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
    GLint b = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &b);
    bits += b;
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  return (long long)w * h * bits / 8;
}

// Bytes of the texture that is the colour buffer of a framebuffer object; 0
// for none.
long long framebuffer_bytes(GLuint fbo) {
  if (!fbo) return 0;
  GLint bound = 0, type = 0, name = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
  return type == GL_TEXTURE ? texture_bytes(GLuint(name)) : 0;
}

// The scene's own data after its first frame, which makes the copy of the
// picture layer, as one JSON object (see the top of the file).
void scene_facts(int w, int h, uint32_t seed) {
  Window_ x = make_window(w, h);
  ProgramScreen sc(x.ctx, x.w, x.h, seed);
  FrameCounts counts;
  scene_frame(x, sc, counts);
  const wh_data* s = sc.scene.get();
  long long grid = 0;
  for (const auto& row : s->grid.points)
    grid += (long long)(row.size() * sizeof(brotpt));
  const long long pictures =
      (long long)((s->grid_gl.pixels.size() + s->grid_gl.next_pixels.size()) * sizeof(rgba_rec));
  printf("{\"window\": \"%dx%d\", \"grid_bytes\": %lld, \"picture_bytes\": %lld, "
         "\"texture_bytes\": %lld, \"copy_bytes\": %lld, \"cycle_steps\": %d}\n",
         w, h, grid, pictures, texture_bytes(s->grid_gl.tex),
         framebuffer_bytes(s->grid_gl.copy.fbo()), cycle_steps);
  sc.scene.reset(); // while its context is current
  drop_window(x);
}

// ---------------------------------------------------------------- picture layer

// Could the picture be put on screen more cheaply from a window-sized copy of
// it, remade only when a new generation is shown or the window is reshaped,
// than by the linear-filtered textured quad drawn every frame? Each way draws
// the layer at the same place in the frame (after the clear, before the roses
// and the snakes). brot_grid_gl::draw keeps its copy in a framebuffer object
// and blits it; the other two ways take their copy from the back buffer right
// after the quad drew it, in the frame that needs a new one (fine in these
// windows, whose size is settled; in the program a window's buffer may lag
// behind a resize, which is why the module draws its copy directly).
enum class Layer { quad, draw_pixels, nearest_texture, framebuffer };
const Layer kLayers[] = {Layer::quad, Layer::draw_pixels, Layer::nearest_texture,
                         Layer::framebuffer};

const char* layer_name(Layer way) {
  switch (way) {
  case Layer::quad:
    return "filtered quad";
  case Layer::draw_pixels:
    return "glDrawPixels copy";
  case Layer::nearest_texture:
    return "NEAREST texture copy";
  case Layer::framebuffer:
    return "FBO blit (draw)";
  }
  return "?";
}

// A window-sized copy of the picture layer kept by the harness, and how it
// goes back on screen. Not used for Layer::framebuffer: the module keeps that.
struct LayerCopy {
  Layer way = Layer::quad;
  int w = 0, h = 0;
  GLuint tex = 0;
  std::vector<uint8_t> client; // glDrawPixels' copy
  bool valid = false;

  // Keeps what the back buffer holds now, w x h from the corner.
  void capture(int width, int height) {
    if (width != w || height != h) release();
    w = width;
    h = height;
    if (way == Layer::draw_pixels) {
      client.resize(size_t(w) * h * 4);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
    } else {
      if (!tex) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      }
      glBindTexture(GL_TEXTURE_2D, tex);
      glReadBuffer(GL_BACK);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    }
    valid = true;
  }

  // Puts the copy back 1:1, replacing what is there, and leaves the state as
  // the frame had it.
  void draw() const {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_BLEND);
    if (way == Layer::draw_pixels) {
      glRasterPos2i(0, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
    } else {
      // Texel centres on pixel centres: each pixel gets its own texel.
      glDisable(GL_POLYGON_SMOOTH);
      glBindTexture(GL_TEXTURE_2D, tex);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      glVertex2i(0, 0);
      glTexCoord2f(1, 0);
      glVertex2i(w, 0);
      glTexCoord2f(1, 1);
      glVertex2i(w, h);
      glTexCoord2f(0, 1);
      glVertex2i(0, h);
      glEnd();
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_POLYGON_SMOOTH);
    }
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }

  void release() {
    if (tex) glDeleteTextures(1, &tex);
    tex = 0;
    valid = false;
  }
};

// Forgets the copy, as a new generation does.
void invalidate(ProgramScreen& sc, LayerCopy& copy) {
  copy.valid = false;
  sc.scene->grid_gl.copy.forget();
}

// One frame as scrnsave_draw, orbitane_draw and wh_data::draw make it, with
// the picture layer drawn the given way; with `scene` false the roses and the
// snakes are left out (the layer alone). The harness's copies are remade,
// from the quad, when the picture went stale or the window changed size.
// Returns the time from glXMakeCurrent to glFinish, or to the swap if `swap`.
double layer_frame(Window_& x, ProgramScreen& sc, LayerCopy& copy, bool scene, bool swap) {
  wh_data* s = sc.scene.get();
  long long t0 = now_ns();
  glXMakeCurrent(x.dpy, x.win, *sc.bp.glx_context);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  s->move_before_draw();
  pthread_mutex_lock(&s->mutex);
  if (copy.way == Layer::quad) {
    s->grid_gl.draw_quad();
  } else if (copy.way == Layer::framebuffer) {
    s->grid_gl.draw();
  } else if (!copy.valid || s->grid_gl.stale || copy.w != s->w || copy.h != s->h) {
    s->grid_gl.draw_quad(); // the quad, then keep what it drew
    copy.capture(s->w, s->h);
  } else {
    copy.draw();
  }
  if (scene) {
    for (BrotRose* rose : s->roses)
      rose->draw();
    for (BrotSnake* snake : s->snakes)
      snake->draw();
  }
  pthread_mutex_unlock(&s->mutex);
  glPopMatrix();
  glFinish();
  if (swap) glXSwapBuffers(x.dpy, x.win);
  return (now_ns() - t0) / 1e6;
}

std::vector<uint8_t> read_back(const Window_& x) {
  std::vector<uint8_t> px(size_t(x.w) * x.h * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, x.w, x.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// For each way, frames that use the copy (not the frame that made it) against
// the quad's, read back before the swap: the layer alone and the whole frame.
// The harness's replica of the frame is checked against the real draw path
// (scrnsave_draw) first.
void compare_layers(Window_& x, ProgramScreen& sc, LayerCopy* copies, const std::string& where,
                    int steps_done) {
  glXMakeCurrent(x.dpy, x.win, *sc.bp.glx_context);
  scrnsave_draw(&sc.bp);
  std::vector<uint8_t> real = read_back(x);
  glXSwapBuffers(x.dpy, x.win);
  std::vector<uint8_t> by_quad[2];
  for (bool scene : {false, true}) {
    layer_frame(x, sc, copies[0], scene, false);
    by_quad[scene] = read_back(x);
    glXSwapBuffers(x.dpy, x.win);
  }
  printf("identity %-10s after %4d steps: replica with the quad vs scrnsave_draw: %zu "
         "pixels differ\n",
         where.c_str(), steps_done, pixels_differing(by_quad[1], real));
  for (int k = 1; k < 4; k++) {
    size_t differ[2];
    for (bool scene : {false, true}) {
      invalidate(sc, copies[k]);
      layer_frame(x, sc, copies[k], scene, true); // makes the copy
      layer_frame(x, sc, copies[k], scene, false);
      differ[scene] = pixels_differing(read_back(x), by_quad[scene]);
      glXSwapBuffers(x.dpy, x.win);
    }
    printf("identity %-10s after %4d steps: %-24s vs quad: layer %zu, whole frame %zu pixels "
           "differ (of %d)\n",
           where.c_str(), steps_done, layer_name(copies[k].way), differ[0], differ[1], x.w * x.h);
  }
}

void bench_layer(int w, int h, int frames, int steps, int rounds, uint32_t seed) {
  Window_ x = make_window(w, h);
  ProgramScreen sc(x.ctx, x.w, x.h, seed);
  std::string where = std::to_string(w) + "x" + std::to_string(h);
  LayerCopy copies[4];
  for (int k = 0; k < 4; k++)
    copies[k].way = kLayers[k];
  FrameCounts warm;
  for (int i = 0; i < 3; i++)
    scene_frame(x, sc, warm);

  const int early = std::min(steps, 60);
  for (int i = 0; i < early; i++)
    sc.scene->move_on_thread();
  compare_layers(x, sc, copies, where, early);
  for (int i = early; i < steps; i++)
    sc.scene->move_on_thread();
  compare_layers(x, sc, copies, where, steps);

  // Rounds of every way in turn, so that the load of other programs falls on
  // all of them alike.
  std::vector<double> alone[4], whole[4], remake[4];
  const int per_round = std::max(1, frames / rounds);
  for (int r = 0; r < rounds; r++) {
    for (int k = 0; k < 4; k++) {
      LayerCopy& c = copies[k];
      invalidate(sc, c);
      remake[k].push_back(layer_frame(x, sc, c, true, true));
      for (int i = 0; i < per_round; i++)
        alone[k].push_back(layer_frame(x, sc, c, false, true));
      for (int i = 0; i < per_round; i++)
        whole[k].push_back(layer_frame(x, sc, c, true, true));
    }
  }
  for (int k = 0; k < 4; k++) {
    std::string what = std::string("layer alone: ") + layer_name(copies[k].way);
    row(what.c_str(), where, stats(alone[k]), "clear, layer, swap");
  }
  for (int k = 0; k < 4; k++) {
    std::string what = std::string("whole frame: ") + layer_name(copies[k].way);
    std::string note = std::to_string(sc.scene->snakes.size()) + " snakes after " +
                       std::to_string(steps) + " steps";
    row(what.c_str(), where, stats(whole[k]), note.c_str());
  }
  for (int k = 1; k < 4; k++) {
    std::string what = std::string("remake frame: ") + layer_name(copies[k].way);
    row(what.c_str(), where, stats(remake[k]), "quad, copy, scene, swap; once a generation");
  }
  if (!sc.scene->grid_gl.copy.fbo()) printf("note: brot_grid_gl::draw drew the quad, not a copy\n");
  for (LayerCopy& c : copies)
    c.release();
  sc.scene.reset(); // while its context is current
  drop_window(x);
}

// What the platform costs without the scene: a window of the given size that
// is only cleared and swapped every 30 ms for `seconds`, then its peak
// resident set. Run under the first_swap shim, the same is the start-up of a
// GL program that draws nothing.
void floor_run(int w, int h, double seconds) {
  Window_ x = make_window(w, h);
  long long end = now_ns() + (long long)(seconds * 1e9);
  do {
    glXMakeCurrent(x.dpy, x.win, x.ctx);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    glXSwapBuffers(x.dpy, x.win);
    timespec ts = {0, 30000000};
    nanosleep(&ts, nullptr);
  } while (now_ns() < end);
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) printf("floor %dx%d %s", w, h, line);
  if (f) fclose(f);
}

} // namespace

int main(int argc, char** argv) {
  int frames = 200, steps = 2900, hold_steps = 3000, builds = 5;
  bool fp = false, layer = false, facts = false;
  int rounds = 5;
  double floor_seconds = -1;
  uint32_t seed = 20240601;
  std::vector<std::pair<int, int>> sizes = {{800, 600}, {1280, 1024}, {1920, 1080}};
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto next = [&]() { return i + 1 < argc ? argv[++i] : (exit(2), ""); };
    if (a == "--frames")
      frames = atoi(next());
    else if (a == "--steps")
      steps = atoi(next());
    else if (a == "--hold-steps")
      hold_steps = atoi(next());
    else if (a == "--builds")
      builds = atoi(next());
    else if (a == "--floor")
      floor_seconds = atof(next());
    else if (a == "--kept")
      g_kept = true;
    else if (a == "--fingerprint")
      fp = true;
    else if (a == "--picture-layer")
      layer = true;
    else if (a == "--scene")
      facts = true;
    else if (a == "--rounds")
      rounds = std::max(1, atoi(next()));
    else if (a == "--seed")
      seed = uint32_t(strtoul(next(), nullptr, 10));
    else if (a == "--sizes") {
      sizes.clear();
      std::string list = next();
      for (size_t p = 0; p < list.size();) {
        size_t comma = list.find(',', p);
        std::string item =
            list.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        int w = 0, h = 0;
        if (sscanf(item.c_str(), "%dx%d", &w, &h) == 2) sizes.push_back({w, h});
        p = comma == std::string::npos ? list.size() : comma + 1;
      }
    } else {
      fprintf(stderr,
              "usage: bench_frame [--frames N] [--steps N] [--hold-steps N] [--builds N] [--kept]\n"
              "                   [--sizes WxH,...] | --fingerprint [--seed S] [--steps N]\n"
              "                   | --floor SECONDS [--sizes WxH,...]\n"
              "                   | --picture-layer [--frames N] [--rounds N] [--steps N]\n"
              "                     [--sizes WxH,...]\n"
              "                   | --scene [--sizes WxH,...]\n");
      return 2;
    }
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (floor_seconds >= 0) {
    for (auto [w, h] : sizes)
      floor_run(w, h, floor_seconds);
    return 0;
  }
  if (fp) {
    fingerprint(seed, steps);
    return 0;
  }
  if (facts) {
    for (auto [w, h] : sizes)
      scene_facts(w, h, seed);
    return 0;
  }
  printf("%-34s %-10s %6s %9s %9s %9s  %s\n", "measure (ms)", "window", "n", "median", "p99", "max",
         "notes");
  if (layer) {
    for (auto [w, h] : sizes)
      bench_layer(w, h, frames, steps, rounds, seed);
    return 0;
  }
  bench_construction(builds);
  for (auto [w, h] : sizes)
    bench_size(w, h, frames, steps, seed);
  bench_worker(hold_steps, seed);
  return 0;
}
