// The canvas: see canvas.h for why GL never draws into the window itself.
//
// Each canvas remembers its window, the size that window last had, GL's
// limit (learnt at the first bind, on a 1 x 1 drawable where asking is safe)
// and whether it is too large now. The first resize after the first bind
// binds again, so the driver asks the server for the real size before the
// first frame instead of drawing it at 1 x 1.
#include "canvas.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "host.h"
#include "quorvelshade.h"

namespace {

// A shrink by at least this many pixels (8 bytes each: colour and depth, so
// 32 MB) gives the driver's old buffers back at once (release_old_buffers).
const long long kReleaseAbovePixels = 4LL << 20;

struct CanvasState {
  Window canvas = 0, window = 0;
  bool is_root = false;
  int width = 0, height = 0;               // the window's size
  int canvas_width = 0, canvas_height = 0; // the child's size, as last set
  int max_width = 0, max_height = 0;       // 0 until the first bind
  bool too_big = false;
  bool rebind = false; // bound at 1 x 1 and not since
  Window stand_in = 0; // made when first needed
  GLXContext context = nullptr;
  bool keeps_frames = false; // see canvas_keeps_frames
};

CanvasState canvases[2];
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
  // Most often the window's owner destroyed it under us.
  XWindowAttributes a;
  x_trap_begin();
  Status alive = XGetWindowAttributes(dpy, c.window, &a);
  if (x_trap_end() || !alive) window_gone(c.window);
  die("cannot draw with OpenGL into window 0x%lx", c.window);
}

// A 1 x 1 window of the canvas's visual, where the context can rest.
Window stand_in(Display* dpy, CanvasState& c) {
  if (c.stand_in) return c.stand_in;
  XWindowAttributes a;
  XGetWindowAttributes(dpy, c.window, &a);
  XSetWindowAttributes sa;
  sa.colormap = XCreateColormap(dpy, a.root, a.visual, AllocNone);
  sa.border_pixel = 0;
  c.stand_in = XCreateWindow(dpy, a.root, 0, 0, 1, 1, 0, a.depth, InputOutput, a.visual,
                             CWColormap | CWBorderPixel, &sa);
  return c.stand_in;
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

} // namespace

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

bool canvas_keeps_frames(Window canvas) {
  for (int i = 0; i < ncanvases; i++)
    if (canvases[i].canvas == canvas) return canvases[i].keeps_frames;
  return false;
}

Window canvas_create(Display* dpy, Window window) {
  if (ncanvases == 2) die("internal error: more than two canvases");
  CanvasState& c = canvases[ncanvases++];
  XWindowAttributes a;
  x_trap_begin();
  Status ok = XGetWindowAttributes(dpy, window, &a);
  if (x_trap_end() || !ok) window_gone(window);
  c.window = window;
  c.width = a.width;
  c.height = a.height;
  c.is_root = window == a.root;
  c.keeps_frames = visual_keeps_frames(dpy, a.screen, a.visual); // the child shares the visual
  if (c.is_root) {
    c.canvas = window;
    return window;
  }
  XSetWindowAttributes sa;
  sa.background_pixmap = None; // no flash of a background between frames
  sa.event_mask = ExposureMask;
  x_trap_begin();
  c.canvas = XCreateWindow(dpy, window, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixmap | CWEventMask, &sa);
  XMapWindow(dpy, c.canvas);
  if (x_trap_end()) window_gone(window);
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
  if (c.max_width) {
    bind(dpy, c, c.canvas);
    return;
  }
  // The root cannot shrink to 1 x 1, so its limit is read on a stand-in.
  Window drawable = c.is_root ? stand_in(dpy, c) : c.canvas;
  bind(dpy, c, drawable);
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  // A driver that does not say is taken at its word that any size will do.
  c.max_width = dims[0] > 0 ? dims[0] : INT_MAX;
  c.max_height = dims[1] > 0 ? dims[1] : INT_MAX;
  if (c.is_root) {
    // The context stays on the stand-in while the root is too large, where
    // the module's set-up (texture, projection, clear) is harmless.
    c.too_big = !fits(c, c.width, c.height);
    if (c.too_big) {
      say_too_big(c);
      c.rebind = true; // onto the root itself, should it ever fit
      return;
    }
    bind(dpy, c, c.canvas);
    XDestroyWindow(dpy, c.stand_in); // no trace of us on the root but the picture
    c.stand_in = 0;
  } else {
    c.rebind = true;
  }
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
  // Requests are served in order, so the driver's next look at the size,
  // at the module's next GL call, sees this one.
  bool shrunk = false;
  if (!c.is_root) {
    XResizeWindow(dpy, c.canvas, static_cast<unsigned>(width), static_cast<unsigned>(height));
    long long before = static_cast<long long>(c.canvas_width) * c.canvas_height;
    shrunk = before - static_cast<long long>(width) * height >= kReleaseAbovePixels;
    c.canvas_width = width;
    c.canvas_height = height;
  }
  if (c.rebind || shrunk) {
    c.rebind = false;
    bind(dpy, c, c.canvas); // now, so that the driver drops the old size's buffers
    if (shrunk) release_old_buffers(width, height);
  }
  return true;
}
