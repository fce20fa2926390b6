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
// A window larger than GL can draw into is not drawn at all. X allows
// windows up to 32767 x 32767, but the GL driver cannot render that large:
// Mesa's llvmpipe draws at most 16384 x 16384 (GL_MAX_VIEWPORT_DIMS) and
// crashes in its rasteriser on a 32767 x 32767 drawable, even after the
// drawable has shrunk again once the context was bound to it at that size.
// So the driver must never see a drawable larger than it can draw. The module
// draws into the host's canvas (host.cpp), which starts at 1 x 1; init_GL
// binds the context there, learns the limit, and sizes the canvas like the
// window when that fits. From then on the canvas follows the window only
// while the size fits, and while it does not the module's draw and reshape
// are not called; the program keeps running and draws again at the first
// size that fits. Since only we resize the canvas, this holds even when the
// window's events lag behind its real size. The root window has no canvas:
// the limit is read on a 1 x 1 stand-in, and a root that is too big is
// never drawn.
#include "lumatrove.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fps.h"
#include "host.h"

namespace {

// The windows made so far; the second one's GL context shares the first's.
struct Compat {
  ModeInfo* windows[2] = {nullptr, nullptr};
  int count = 0;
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

bool fits(const ModeInfo* mi, int width, int height) {
  return width <= mi->gl_max_width && height <= mi->gl_max_height;
}

void say_too_big(const ModeInfo* mi) {
  fprintf(stderr,
          "%s: the window is %dx%d, larger than OpenGL can draw (%dx%d); "
          "not drawing until it is smaller\n",
          progname, mi->xgwa.width, mi->xgwa.height, mi->gl_max_width, mi->gl_max_height);
}

// The root window is the only drawable that is not our canvas.
bool is_canvas(const ModeInfo* mi) {
  return mi->window != RootWindowOfScreen(mi->xgwa.screen);
}

// Binds anew, so the driver asks the server for the drawable's size again.
void rebind(ModeInfo* mi, Window drawable) {
  x_trap_begin(mi->dpy);
  glXMakeCurrent(mi->dpy, None, nullptr);
  Bool current = glXMakeCurrent(mi->dpy, drawable, mi->glx_context);
  int error = x_trap_end(mi->dpy);
  if (!current || error) die("cannot use the GL context on window 0x%lx", drawable);
}

void* compat_init(Display* dpy, Window window, const void* setup_arg) {
  const Settings& s = host_settings();
  ModeInfo* mi = new ModeInfo(); // lives until exit, as the module's records do
  mi->dpy = dpy;
  mi->window = window;
  mi->num_screens = 2;
  mi->screen_number = compat.count;
  XGetWindowAttributes(dpy, window, &mi->xgwa);
  if (is_canvas(mi)) {
    // The module sees the size of the window the canvas stands for.
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XWindowAttributes outer;
    if (XQueryTree(dpy, window, &root, &parent, &children, &n) &&
        XGetWindowAttributes(dpy, parent, &outer)) {
      mi->xgwa.width = outer.width;
      mi->xgwa.height = outer.height;
    }
    if (children) XFree(children);
  }
  mi->fps_p = s.fps;
  mi->pause = static_cast<unsigned long>(s.delay);
  mi->batchcount = s.count;
  mi->wireframe_p = s.wireframe;
  mi->module = module_of(setup_arg);
  compat.windows[compat.count++] = mi;
  mi->module->hack_init(mi);
  return mi;
}

unsigned long compat_draw(Display*, Window, void* closure) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  if (!mi->too_big) mi->module->hack_draw(mi);
  return mi->pause;
}

// The module reads its size from xgwa, so it must be current before the call.
void compat_reshape(Display*, Window, void* closure, unsigned width, unsigned height) {
  ModeInfo* mi = static_cast<ModeInfo*>(closure);
  mi->xgwa.width = static_cast<int>(width);
  mi->xgwa.height = static_cast<int>(height);
  if (!fits(mi, mi->xgwa.width, mi->xgwa.height)) {
    if (!mi->too_big) say_too_big(mi);
    mi->too_big = True;
    return;
  }
  if (mi->too_big)
    fprintf(stderr, "%s: the window is %dx%d; drawing again\n", progname, mi->xgwa.width,
            mi->xgwa.height);
  mi->too_big = False;
  // Requests are served in order, so the driver's next look at the size,
  // at the module's first GL call, sees this one.
  if (is_canvas(mi)) XResizeWindow(mi->dpy, mi->window, width, height);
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
      Visual* v = vi->visual;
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
    x_trap_begin(dpy);
    context = glXCreateContext(dpy, vi, share, True);
    error = x_trap_end(dpy);
  }
  if (!context || error) {
    fprintf(stderr, "%s: couldn't create GL context for visual 0x%x.\n", progname, visual_id);
    exit(1);
  }
  // First bound to a 1 x 1 drawable, to read the limit safely.
  mi->glx_context = context;
  Window stand_in = None;
  if (!is_canvas(mi)) {
    Window root = mi->window;
    XSetWindowAttributes a;
    a.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    a.border_pixel = 0;
    stand_in = XCreateWindow(dpy, root, 0, 0, 1, 1, 0, vi->depth, InputOutput, vi->visual,
                             CWColormap | CWBorderPixel, &a);
  }
  rebind(mi, stand_in ? stand_in : mi->window);
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  // A driver that does not say is taken at its word that any size will do.
  mi->gl_max_width = dims[0] > 0 ? dims[0] : INT_MAX;
  mi->gl_max_height = dims[1] > 0 ? dims[1] : INT_MAX;

  if (fits(mi, mi->xgwa.width, mi->xgwa.height)) {
    if (stand_in) {
      rebind(mi, mi->window);
      XDestroyWindow(dpy, stand_in);
    } else {
      XResizeWindow(dpy, mi->window, static_cast<unsigned>(mi->xgwa.width),
                    static_cast<unsigned>(mi->xgwa.height));
      rebind(mi, mi->window);
    }
  } else {
    // The context stays on the 1 x 1 drawable, where the module's set-up
    // (texture, first projection, clear) is harmless.
    say_too_big(mi);
    mi->too_big = True;
  }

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
