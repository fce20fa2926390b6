// The compatibility layer for mode-style modules.
//
// Such a module describes itself with a lumatrove_function_table and sees
// each window through a ModeInfo. lumatrove_setup() turns the record into
// the host's generic callbacks: the wrappers below make a ModeInfo per window
// (screen 0, then 1) from the settings the core gave the output's scene
// (scene_settings.h), keep its size current, and forward draw, reshape and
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
#include <vector>

#include "canvas.h"
#include "fps.h"
#include "x11.h"

namespace {

struct Compat {
  ModeInfo* first = nullptr;             // later windows' GL contexts share the first's
  int count = 0;                         // windows made so far
  std::vector<XrmOptionDescRec> options; // the generic record points here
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
  ModeInfo* mi = new ModeInfo(); // lives until exit, as the module's records do
  mi->dpy = dpy;
  mi->window = window;
  mi->num_screens = kMaxWindows;
  mi->screen_number = compat.count;
  XGetWindowAttributes(dpy, window, &mi->xgwa);
  // The module sees the size of the window the canvas stands for, and the
  // settings the core gave its scene.
  const Output* o = output_of_window(window);
  mi->xgwa.width = o->width;
  mi->xgwa.height = o->height;
  const SceneSettings& scene = o->scene;
  mi->fps_p = scene.fps;
  mi->pause = static_cast<unsigned long>(scene.pause);
  mi->batchcount = scene.count;
  mi->wireframe_p = scene.wireframe;
  mi->choices = scene.module;
  mi->module = module_of(setup_arg);
  if (compat.count++ == 0) compat.first = mi;
  mi->module->hack_init(mi);
  return mi;
}

unsigned long compat_draw(Display*, Window, void* closure, Bool kept) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  mi->back_buffer_kept = kept;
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

} // namespace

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
  const int number = XScreenNumberOfScreen(screen);
  int n = 0;
  GLXFBConfig* configs = glXGetFBConfigs(dpy, number, &n);
  Visual* best = nullptr;
  int best_score = -1;
  for (int i = 0; i < n; i++) {
    auto get = [&](int attribute) {
      int value = 0;
      glXGetFBConfigAttrib(dpy, configs[i], attribute, &value);
      return value;
    };
    if (!get(GLX_VISUAL_ID) || !(get(GLX_RENDER_TYPE) & GLX_RGBA_BIT) ||
        !(get(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) || get(GLX_X_VISUAL_TYPE) != GLX_TRUE_COLOR ||
        get(GLX_LEVEL) != 0 || get(GLX_STEREO) || get(GLX_RED_SIZE) == 0)
      continue;
    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, configs[i]);
    if (!vi) continue;
    // Another depth could carry alpha that a compositor would show through.
    const bool usable = vi->depth == DefaultDepthOfScreen(screen);
    Visual* visual = vi->visual;
    XFree(vi);
    if (!usable) continue;
    const bool doubled = get(GLX_DOUBLEBUFFER);
    const bool keeps = config_keeps_frames(number, configs[i]);
    const bool bare = !get(GLX_DEPTH_SIZE) && !get(GLX_STENCIL_SIZE) && !get(GLX_ACCUM_RED_SIZE) &&
                      !get(GLX_SAMPLE_BUFFERS);
    const int score = 4 * doubled + 2 * keeps + bare;
    if (score > best_score) best = visual, best_score = score;
  }
  if (configs) XFree(configs);
  return best;
}

Bool lumatrove_validate_gl_visual(Screen* screen, const char* name, Visual* visual) {
  if (visual_draws_gl(DisplayOfScreen(screen), visual)) return True;
  fprintf(stderr, "%s: visual 0x%lx (%s) cannot do RGBA OpenGL\n", progname,
          XVisualIDFromVisual(visual), name);
  return False;
}

GLXContext* init_GL(ModeInfo* mi) {
  Display* dpy = mi->dpy;
  unsigned visual_id = static_cast<unsigned>(XVisualIDFromVisual(mi->xgwa.visual));
  XVisualInfo* vi = visual_info(dpy, mi->xgwa.visual);
  // A second window shares display lists and textures with the first one.
  GLXContext share = mi->screen_number > 0 && compat.first ? compat.first->glx_context : nullptr;
  GLXContext context = nullptr;
  if (vi) {
    x_check_connection(); // the driver does not survive a lost server here
    ErrorTrap trap;
    context = glXCreateContext(dpy, vi, share, True);
    if (trap.end())
      die("couldn't create GL context for visual 0x%x: %s", visual_id, trap.text().c_str());
  }
  if (!context) die("couldn't create GL context for visual 0x%x", visual_id);
  mi->glx_context = context;
  canvas_bind(x11_of(*output_of_window(mi->window)), context);

  int double_buffered = 0;
  glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &double_buffered);
  XFree(vi);
  glDrawBuffer(double_buffered ? GL_BACK : GL_FRONT);
  return &mi->glx_context;
}

void lumatrove_gl_compute_fps(Display*, Window, fps_state* fps, void* closure) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  mi->fps = fps; // from now on lumatrove_gl_draw_fps has something to draw
  fps_compute(fps);
}

void lumatrove_gl_draw_fps(ModeInfo* mi) {
  if (mi->fps) fps_draw(mi->fps, mi->xgwa.width, mi->xgwa.height);
}
