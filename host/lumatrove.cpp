// The compatibility layer for mode-style modules.
//
// Such a module describes itself with a lumatrove_function_table and sees
// each window through a ModeInfo. lumatrove_setup() turns the record into
// the host's generic callbacks: the wrappers below make a ModeInfo per window
// (screen 0, then 1), keep its size current, and forward draw, reshape and
// events. It also derives the command-line options -delay, -count,
// -wireframe and -no-wireframe from the resources the module's defaults name.
// Mode-style modules keep their state until the process ends, so the free
// step does nothing.
//
// Each window's GL context is bound to the window's canvas (canvas.h), never
// to the window itself; the host calls draw and reshape only while GL can
// draw at the window's size.
#include "lumatrove.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "canvas.h"
#include "fps.h"
#include "host.h"
#include "settings.h"

namespace {

// The windows made so far; the second one's GL context shares the first's.
struct Compat {
  ModeInfo* windows[2] = {nullptr, nullptr};
  int count = 0;
  std::vector<XrmOptionDescRec> options; // the generic record points here
  const Settings* settings = nullptr;
};

Compat compat;

const lumatrove_function_table* module_of(const void* setup_arg) {
  return static_cast<const lumatrove_function_table*>(setup_arg);
}

// Does the defaults string have a line for this resource ("*name: value")?
bool has_default(const char* defaults, const char* name) {
  for (const char* line = defaults; line && *line;) {
    line += strspn(line, " \t");
    line += strspn(line, "*.");
    size_t len = strcspn(line, ": \t\n");
    if (len == strlen(name) && strncmp(line, name, len) == 0) return true;
    const char* next = strchr(line, '\n');
    line = next ? next + 1 : nullptr;
  }
  return false;
}

void* compat_init(Display* dpy, Window window, const void* setup_arg) {
  const Settings& s = *compat.settings;
  ModeInfo* mi = new ModeInfo(); // lives until exit, as the module's records do
  mi->dpy = dpy;
  mi->window = window;
  mi->num_screens = 2;
  mi->screen_number = compat.count;
  XGetWindowAttributes(dpy, window, &mi->xgwa);
  // The module sees the size of the window the canvas stands for.
  canvas_size(window, mi->xgwa.width, mi->xgwa.height);
  mi->fps_p = s.fps;
  mi->pause = static_cast<unsigned long>(s.delay);
  mi->batchcount = s.count;
  mi->wireframe_p = s.wireframe;
  mi->module = module_of(setup_arg);
  compat.windows[compat.count++] = mi;
  mi->module->hack_init(mi);
  return mi;
}

unsigned long compat_draw(Display*, Window canvas, void* closure) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  mi->back_buffer_kept = frame_kept(canvas) ? True : False;
  mi->module->hack_draw(mi);
  return mi->pause;
}

// The module reads its size from xgwa, so it must be current before the call.
void compat_reshape(Display*, Window, void* closure, unsigned width, unsigned height) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  mi->xgwa.width = static_cast<int>(width);
  mi->xgwa.height = static_cast<int>(height);
  if (mi->module->hack_reshape) mi->module->hack_reshape(mi, mi->xgwa.width, mi->xgwa.height);
}

Bool compat_event(Display*, Window, void* closure, XEvent* event) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  return mi->module->hack_handle_events && mi->module->hack_handle_events(mi, event);
}

void compat_free(Display*, Window, void*) {}

XVisualInfo* visual_info(Display* dpy, Visual* visual) {
  XVisualInfo want;
  want.visualid = XVisualIDFromVisual(visual);
  int n = 0;
  return XGetVisualInfo(dpy, VisualIDMask, &want, &n);
}

// A visual equal to `vi` in depth, class, colour masks and every GL buffer
// whose back buffer also survives a swap; `vi`'s own when none does. The
// frames look the same on both, and on the twin the module can draw a frame
// over the last one instead of from scratch.
Visual* keeping_twin(Display* dpy, Screen* screen, XVisualInfo* vi) {
  if (visual_keeps_frames(dpy, screen, vi->visual)) return vi->visual;
  static const int same[] = {GLX_USE_GL,          GLX_RGBA,
                             GLX_DOUBLEBUFFER,    GLX_STEREO,
                             GLX_LEVEL,           GLX_AUX_BUFFERS,
                             GLX_RED_SIZE,        GLX_GREEN_SIZE,
                             GLX_BLUE_SIZE,       GLX_ALPHA_SIZE,
                             GLX_DEPTH_SIZE,      GLX_STENCIL_SIZE,
                             GLX_ACCUM_RED_SIZE,  GLX_ACCUM_GREEN_SIZE,
                             GLX_ACCUM_BLUE_SIZE, GLX_ACCUM_ALPHA_SIZE,
                             GLX_SAMPLE_BUFFERS,  GLX_SAMPLES};
  XVisualInfo want = *vi;
  int n = 0;
  XVisualInfo* all =
      XGetVisualInfo(dpy,
                     VisualScreenMask | VisualDepthMask | VisualClassMask | VisualRedMaskMask |
                         VisualGreenMaskMask | VisualBlueMaskMask,
                     &want, &n);
  Visual* twin = vi->visual;
  for (int i = 0; i < n && twin == vi->visual; i++) {
    bool equal = true;
    for (int attribute : same) {
      int a = 0, b = 0;
      glXGetConfig(dpy, vi, attribute, &a);
      glXGetConfig(dpy, &all[i], attribute, &b);
      equal = equal && a == b;
    }
    if (equal && visual_keeps_frames(dpy, screen, all[i].visual)) twin = all[i].visual;
  }
  if (all) XFree(all);
  return twin;
}

} // namespace

void lumatrove_use_settings(const Settings& s) {
  compat.settings = &s;
}

void lumatrove_setup(struct quorvelshade_function_table* ft, const void* module_record) {
  const lumatrove_function_table* module = module_of(module_record);
  // Static strings: the option records outlive this call.
  static char delay[] = "-delay", count[] = "-count", wire[] = "-wireframe",
              nowire[] = "-no-wireframe", delay_r[] = ".delay", count_r[] = ".count",
              wire_r[] = ".wireframe", on[] = "True", off[] = "False";
  if (has_default(module->defaults, "delay"))
    compat.options.push_back({delay, delay_r, XrmoptionSepArg, nullptr});
  if (has_default(module->defaults, "count"))
    compat.options.push_back({count, count_r, XrmoptionSepArg, nullptr});
  if (has_default(module->defaults, "wireframe")) {
    compat.options.push_back({wire, wire_r, XrmoptionNoArg, on});
    compat.options.push_back({nowire, wire_r, XrmoptionNoArg, off});
  }
  if (module->opts)
    for (int i = 0; i < module->opts->numopts; ++i)
      compat.options.push_back(module->opts->opts[i]);
  compat.options.push_back({nullptr, nullptr, XrmoptionNoArg, nullptr});

  ft->options = compat.options.data();
  ft->init_cb = compat_init;
  ft->draw_cb = compat_draw;
  ft->reshape_cb = compat_reshape;
  ft->event_cb = compat_event;
  ft->free_cb = compat_free;
}

Visual* lumatrove_pick_gl_visual(Screen* screen) {
  Display* dpy = DisplayOfScreen(screen);
  // Best first: double-buffered with a depth buffer, as the module expects.
  int with_depth[] = {GLX_RGBA,
                      GLX_DOUBLEBUFFER,
                      GLX_RED_SIZE,
                      1,
                      GLX_GREEN_SIZE,
                      1,
                      GLX_BLUE_SIZE,
                      1,
                      GLX_DEPTH_SIZE,
                      1,
                      None};
  int single[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DEPTH_SIZE,
                  1,        None};
  for (int* attrs : {with_depth, single}) {
    XVisualInfo* vi = glXChooseVisual(dpy, XScreenNumberOfScreen(screen), attrs);
    if (vi) {
      Visual* v = keeping_twin(dpy, screen, vi);
      XFree(vi);
      return v;
    }
  }
  return nullptr;
}

Bool lumatrove_validate_gl_visual(Screen* screen, const char* name, Visual* visual) {
  Display* dpy = DisplayOfScreen(screen);
  XVisualInfo* vi = visual_info(dpy, visual);
  int gl = 0, rgba = 0;
  if (vi) {
    glXGetConfig(dpy, vi, GLX_USE_GL, &gl);
    glXGetConfig(dpy, vi, GLX_RGBA, &rgba);
    XFree(vi);
  }
  if (gl && rgba) return True;
  fprintf(stderr, "%s: visual 0x%lx (%s) cannot do RGBA OpenGL\n", progname,
          XVisualIDFromVisual(visual), name);
  return False;
}

GLXContext* init_GL(ModeInfo* mi) {
  Display* dpy = mi->dpy;
  unsigned visual_id = static_cast<unsigned>(XVisualIDFromVisual(mi->xgwa.visual));
  XVisualInfo* vi = visual_info(dpy, mi->xgwa.visual);
  // A second window shares display lists and textures with the first one.
  GLXContext share =
      mi->screen_number > 0 && compat.windows[0] ? compat.windows[0]->glx_context : nullptr;
  GLXContext context = nullptr;
  int error = 0;
  if (vi) {
    x_check_connection(); // the driver does not survive a lost server here
    x_trap_begin();
    context = glXCreateContext(dpy, vi, share, True);
    error = x_trap_end();
  }
  if (!context || error)
    die("couldn't create GL context for visual 0x%x%s%s", visual_id, error ? ": " : "",
        error ? x_trap_error_text().c_str() : "");
  mi->glx_context = context;
  canvas_bind(dpy, mi->window, context);

  int double_buffered = 0;
  glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &double_buffered);
  XFree(vi);
  glDrawBuffer(double_buffered ? GL_BACK : GL_FRONT);
  return &mi->glx_context;
}

void lumatrove_gl_compute_fps(Display* dpy, Window, fps_state* fps, void* closure) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  mi->fps = fps; // from now on lumatrove_gl_draw_fps has something to draw
  fps_compute(fps, dpy);
}

void lumatrove_gl_draw_fps(ModeInfo* mi) {
  if (mi->fps) fps_draw(mi->fps, mi->xgwa.width, mi->xgwa.height);
}
