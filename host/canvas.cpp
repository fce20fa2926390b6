// The canvas: see canvas.h for why GL never draws into the window itself.
//
// Each canvas remembers its window, the size that window last had, GL's
// limit (learnt at the first bind, on a 1 x 1 stand-in where asking is safe)
// and whether it is too large now.
//
// The driver (Mesa's software renderer) looks at a drawable's size only when
// a context is first bound to it and at the first drawing after each swap;
// binding again does not make it look. Drawing that comes between a resize
// and the next swap goes into a buffer of the size the driver saw last. So
// the canvas is first bound once it has the window's size, and after resizes
// the module reshapes (which draws) only just before the next frame, once per
// burst of resizes, when the canvas already has its final size.
#include "canvas.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "host.h"
#include "quorvelshade.h"

namespace {

// A shrink by at least this many pixels (16 MB of colour, more with a depth
// buffer) gives the driver's old buffers back at once (release_old_buffers).
const long long kReleaseAbovePixels = 4LL << 20;

struct CanvasState {
  Window canvas = 0, window = 0;
  bool is_root = false;
  int width = 0, height = 0;               // the window's size
  int canvas_width = 0, canvas_height = 0; // the child's size, as last set
  int max_width = 0, max_height = 0;       // 0 until the first bind
  int drawn_width = 0, drawn_height = 0;   // the child's size at the last frame
  bool too_big = false;
  bool on_canvas = false; // the context has been bound to the canvas itself
  Window stand_in = 0;    // where the context waited until then
  GLXContext context = nullptr;
  bool keeps_frames = false; // see canvas_keeps_frames
};

CanvasState canvases[kMaxWindows];
int ncanvases = 0;

CanvasState& state_of(Window canvas) {
  for (int i = 0; i < ncanvases; ++i)
    if (canvases[i].canvas == canvas) return canvases[i];
  die("internal error: 0x%lx is not a canvas", canvas);
}

bool fits(const CanvasState& c, int width, int height) {
  return width <= c.max_width && height <= c.max_height;
}

void say_too_big(const CanvasState& c) {
  fprintf(stderr,
          "%s: the window is %dx%d, larger than OpenGL can draw (%dx%d); "
          "not drawing until it is smaller\n",
          progname, c.width, c.height, c.max_width, c.max_height);
}

// Binds anew, so the driver asks the server for the drawable's size again.
void bind(Display* dpy, const CanvasState& c, Window drawable) {
  x_check_connection();
  x_trap_begin();
  glXMakeCurrent(dpy, None, nullptr);
  Bool current = glXMakeCurrent(dpy, drawable, c.context);
  int error = x_trap_end();
  if (current && !error) return;
  // Taken now: the look at the window below is a trap of its own.
  std::string why = error ? ": " + x_trap_error_text() : "";
  // Most often the window's owner destroyed it under us.
  XWindowAttributes a;
  x_trap_begin();
  Status alive = XGetWindowAttributes(dpy, c.window, &a);
  if (x_trap_end() || !alive) window_gone(c.window);
  die("cannot draw with OpenGL into window 0x%lx%s", c.window, why.c_str());
}

// A 1 x 1 unmapped window of the canvas's visual, where the context can
// rest while the canvas is not yet bound. It is kept to the end: a window
// destroyed during start-up makes other clients that walk the window tree
// at that moment (xdotool search) fail on it. Override-redirect, so that
// nothing takes it for a window of the user's.
Window stand_in(Display* dpy, CanvasState& c) {
  if (c.stand_in) return c.stand_in;
  XWindowAttributes a;
  XGetWindowAttributes(dpy, c.canvas, &a);
  XSetWindowAttributes sa;
  sa.colormap = a.colormap;
  sa.border_pixel = 0;
  sa.override_redirect = True;
  c.stand_in = XCreateWindow(dpy, a.root, 0, 0, 1, 1, 0, a.depth, InputOutput, a.visual,
                             CWColormap | CWBorderPixel | CWOverrideRedirect, &sa);
  return c.stand_in;
}

void bind_canvas(Display* dpy, CanvasState& c) {
  bind(dpy, c, c.canvas);
  c.on_canvas = true;
}

void resize_child(Display* dpy, CanvasState& c) {
  XResizeWindow(dpy, c.canvas, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
  c.canvas_width = c.width;
  c.canvas_height = c.height;
}

// Mesa's llvmpipe (22.3, Debian 12) records drawing into "scenes" and keeps
// every scene it has made. A scene lets go of the colour and depth buffers it
// drew into only when the driver takes it again, and the driver always takes
// the first idle one. A frame too large for one scene spills into a second
// one, which small frames never need again: after a shrink from 16384 x 16384
// that scene kept the old 1 GB back buffer (a shared-memory segment) and the
// 1 GB depth buffer alive for good. The driver moves on to a later scene only
// while the earlier ones are still queued, so one slow scene followed by many
// empty ones makes it take, and empty, each scene in turn. This draws over
// the canvas; the frame that follows a resize draws everything again.
void release_old_buffers(int width, int height) {
  // A frame at 16384 x 16384 used two scenes; room for eight times as many.
  // Each empty scene made here costs about 66 KB for good.
  const int kEmptyScenes = 16;
  // Blended pixels enough that the slow scene is still queued or being drawn
  // while the empty ones are queued behind it (about 10-30 ms on llvmpipe).
  const long long kSlowScenePixels = 8LL << 20;
  long long area = static_cast<long long>(width) * height;
  long long quads = (kSlowScenePixels + area - 1) / area;
  if (quads > 16384) quads = 16384; // on tiny canvases each quad still costs a command

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(matrix);
    glPushMatrix();
    glLoadIdentity();
  }
  for (GLenum cap : {GL_ALPHA_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_FOG, GL_LIGHTING,
                     GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D})
    glDisable(cap);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glViewport(0, 0, width, height);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
  glBegin(GL_QUADS);
  for (long long i = 0; i < quads; ++i) {
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
  }
  glEnd();
  glFlush();
  for (int i = 0; i < kEmptyScenes; ++i) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
  }
  glFinish();
  for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(matrix);
    glPopMatrix();
  }
  glPopAttrib(); // the matrix mode too
}

// Whether a visual's back buffer survives a swap, asked of its frame buffer
// configuration, where the display says how its visuals swap.
bool visual_keeps_frames(Display* dpy, Screen* screen, Visual* visual) {
#ifdef GLX_SWAP_METHOD_OML
  const int number = XScreenNumberOfScreen(screen);
  const char* extensions = glXQueryExtensionsString(dpy, number);
  if (!extensions || !strstr(extensions, "GLX_OML_swap_method")) return false;
  const int id = static_cast<int>(XVisualIDFromVisual(visual));
  int n = 0;
  GLXFBConfig* configs = glXGetFBConfigs(dpy, number, &n);
  bool keeps = false;
  for (int i = 0; i < n; i++) {
    int visual_id = 0, method = 0, doubled = 0;
    glXGetFBConfigAttrib(dpy, configs[i], GLX_VISUAL_ID, &visual_id);
    if (visual_id != id) continue;
    glXGetFBConfigAttrib(dpy, configs[i], GLX_DOUBLEBUFFER, &doubled);
    glXGetFBConfigAttrib(dpy, configs[i], GLX_SWAP_METHOD_OML, &method);
    keeps = doubled && method == GLX_SWAP_COPY_OML;
    break;
  }
  if (configs) XFree(configs);
  return keeps;
#else
  (void)dpy, (void)screen, (void)visual;
  return false;
#endif
}

} // namespace

bool canvas_keeps_frames(Window canvas) {
  return state_of(canvas).keeps_frames;
}

Window canvas_create(Display* dpy, Window window) {
  if (ncanvases == kMaxWindows) die("internal error: more than %d canvases", kMaxWindows);
  CanvasState& c = canvases[ncanvases++];
  XWindowAttributes a;
  x_trap_begin();
  Status ok = XGetWindowAttributes(dpy, window, &a);
  if (x_trap_end() || !ok) window_gone(window);
  c.window = window;
  c.width = a.width;
  c.height = a.height;
  c.is_root = window == a.root;

  // The canvas's visual is chosen for GL, not inherited: a borrowed
  // window's may have a depth buffer the module never uses, or not keep
  // frames. A visual of another depth than the parent's needs its own
  // colormap and border. Our own window is already on the visual chosen for
  // GL (-visual, or the same pick), with its colormap: the canvas shares both.
  bool own = !host.settings.root && !host.settings.window_id;
  Visual* visual =
      !own && host.ft->pick_visual_hook ? host.ft->pick_visual_hook(a.screen) : nullptr;
  int depth = a.depth;
  XSetWindowAttributes sa;
  unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  if (visual) {
    XVisualInfo want;
    want.visualid = XVisualIDFromVisual(visual);
    int n = 0;
    XVisualInfo* vi = XGetVisualInfo(dpy, VisualIDMask, &want, &n);
    if (vi) {
      depth = vi->depth;
      XFree(vi);
      sa.colormap = XCreateColormap(dpy, a.root, visual, AllocNone);
      mask |= CWColormap;
    } else {
      visual = nullptr;
    }
  }
  if (!visual) visual = a.visual; // checked for GL when made or adopted
  c.keeps_frames = visual_keeps_frames(dpy, a.screen, visual);

  sa.background_pixmap = None; // no flash of a background between frames
  sa.border_pixel = 0;
  // The root tells nobody when it is covered; its canvas is told instead.
  sa.event_mask = ExposureMask | (c.is_root ? VisibilityChangeMask : 0);
  // On the root, out of the window manager's hands, below every other window
  // and without input, so that clicks still reach the root.
  sa.override_redirect = c.is_root;
  x_trap_begin();
  c.canvas = XCreateWindow(dpy, window, 0, 0, 1, 1, 0, depth, InputOutput, visual, mask, &sa);
  if (c.is_root) XLowerWindow(dpy, c.canvas);
  XMapWindow(dpy, c.canvas);
  if (x_trap_end()) {
    // A window that is gone ends the program quietly; anything else is ours to explain.
    std::string why = x_trap_error_text();
    x_trap_begin();
    Status alive = XGetWindowAttributes(dpy, window, &a);
    if (x_trap_end() || !alive) window_gone(window);
    die("cannot make the window GL draws into, inside 0x%lx: %s", window, why.c_str());
  }
  return c.canvas;
}

void canvas_size(Window canvas, int& width, int& height) {
  const CanvasState& c = state_of(canvas);
  width = c.width;
  height = c.height;
}

void canvas_bind(Display* dpy, Window canvas, GLXContext context) {
  CanvasState& c = state_of(canvas);
  c.context = context;
  if (c.on_canvas) {
    bind(dpy, c, c.canvas);
    return;
  }
  bind(dpy, c, stand_in(dpy, c));
  if (!c.max_width) {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    // A driver that does not say is taken at its word that any size will do.
    c.max_width = dims[0] > 0 ? dims[0] : INT_MAX;
    c.max_height = dims[1] > 0 ? dims[1] : INT_MAX;
  }
  c.too_big = !fits(c, c.width, c.height);
  if (c.too_big) {
    // The context stays on the stand-in, where the module's set-up is harmless.
    say_too_big(c);
    return;
  }
  // The size first, so that the driver's first look at the canvas sees it.
  resize_child(dpy, c);
  c.drawn_width = c.width;
  c.drawn_height = c.height;
  bind_canvas(dpy, c);
}

bool canvas_resize(Display* dpy, Window canvas, int width, int height) {
  CanvasState& c = state_of(canvas);
  c.width = width;
  c.height = height;
  if (!fits(c, width, height)) {
    if (!c.too_big) say_too_big(c);
    c.too_big = true;
    return false;
  }
  if (c.too_big)
    fprintf(stderr, "%s: the window is %dx%d; drawing again\n", progname, width, height);
  c.too_big = false;
  if (width != c.canvas_width || height != c.canvas_height) resize_child(dpy, c);
  return true;
}

bool canvas_place(Display* dpy, Window canvas, int x, int y, int width, int height) {
  CanvasState& c = state_of(canvas);
  XMoveWindow(dpy, c.canvas, x, y);
  if (c.max_width) return canvas_resize(dpy, canvas, width, height);
  c.width = width;
  c.height = height;
  return true;
}

bool canvas_take_size(Display* dpy, Window canvas) {
  CanvasState& c = state_of(canvas);
  if (c.too_big) return false;
  bool first = !c.on_canvas;
  if (!first && c.canvas_width == c.drawn_width && c.canvas_height == c.drawn_height) return false;
  long long before = static_cast<long long>(c.drawn_width) * c.drawn_height;
  long long after = static_cast<long long>(c.canvas_width) * c.canvas_height;
  c.drawn_width = c.canvas_width;
  c.drawn_height = c.canvas_height;
  // Requests are served in order, so the driver's next look at the size
  // sees the last resize.
  if (first) {
    bind_canvas(dpy, c);
  } else if (before - after >= kReleaseAbovePixels) {
    bind(dpy, c, c.canvas);
    release_old_buffers(c.canvas_width, c.canvas_height);
  }
  return true;
}
