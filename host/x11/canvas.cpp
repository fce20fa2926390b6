// The canvas: see canvas.h for why GL never draws into the window itself.
//
// Each output's X11 record keeps its canvas, the sizes the rules of
// canvas_rule.h follow (the window's, the canvas's, GL's limit, learnt at the
// first bind on a 1 x 1 stand-in where asking is safe) and the stand-in.
//
// The driver (Mesa's software renderer) looks at a drawable's size only when
// a context is first bound to it and at the first drawing after each swap;
// binding again does not make it look. Drawing that comes between a resize
// and the next swap goes into a buffer of the size the driver saw last. So
// the canvas is first bound once it has the window's size, and after resizes
// the module reshapes (which draws) only just before the next frame, once per
// burst of resizes, when the canvas already has its final size.
#include "canvas.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "quorvelshade.h"

namespace {

void say(const SizeSteps& steps, const CanvasSizes& c) {
  if (steps.say_too_big)
    fprintf(stderr,
            "%s: the window is %dx%d, larger than OpenGL can draw (%dx%d); "
            "not drawing until it is smaller\n",
            progname, c.width, c.height, c.max_width, c.max_height);
  if (steps.say_again)
    fprintf(stderr, "%s: the window is %dx%d; drawing again\n", progname, c.width, c.height);
}

void resize_canvas(const X11Output& x) {
  XResizeWindow(x11.dpy, x.canvas, static_cast<unsigned>(x.sizes.canvas_width),
                static_cast<unsigned>(x.sizes.canvas_height));
}

// Binds anew, so the driver asks the server for the drawable's size again.
void bind(const X11Output& x, Window drawable) {
  x_check_connection();
  ErrorTrap trap;
  glXMakeCurrent(x11.dpy, None, nullptr);
  Bool current = glXMakeCurrent(x11.dpy, drawable, x.context);
  int error = trap.end();
  if (current && !error) return;
  char line[512];
  snprintf(line, sizeof line, "cannot draw with OpenGL into window 0x%lx%s%s", x.window,
           error ? ": " : "", error ? trap.text().c_str() : "");
  // Most often the window's owner destroyed it under us.
  trapped_failure(x.window, line);
}

// A 1 x 1 unmapped window of the canvas's visual, where the context can
// rest while the canvas is not yet bound. It is kept to the end: a window
// destroyed during start-up makes other clients that walk the window tree
// at that moment (xdotool search) fail on it. Override-redirect, so that
// nothing takes it for a window of the user's.
Window stand_in(X11Output& x) {
  if (x.stand_in) return x.stand_in;
  XWindowAttributes a;
  XGetWindowAttributes(x11.dpy, x.canvas, &a);
  XSetWindowAttributes sa;
  sa.colormap = a.colormap;
  sa.border_pixel = 0;
  sa.override_redirect = True;
  x.stand_in = XCreateWindow(x11.dpy, a.root, 0, 0, 1, 1, 0, a.depth, InputOutput, a.visual,
                             CWColormap | CWBorderPixel | CWOverrideRedirect, &sa);
  return x.stand_in;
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

bool config_keeps_frames(int screen, GLXFBConfig config) {
#ifdef GLX_SWAP_METHOD_OML
  const char* extensions = glXQueryExtensionsString(x11.dpy, screen);
  if (!extensions || !strstr(extensions, "GLX_OML_swap_method")) return false;
  int method = 0, doubled = 0;
  glXGetFBConfigAttrib(x11.dpy, config, GLX_DOUBLEBUFFER, &doubled);
  glXGetFBConfigAttrib(x11.dpy, config, GLX_SWAP_METHOD_OML, &method);
  return doubled && method == GLX_SWAP_COPY_OML;
#else
  (void)screen, (void)config;
  return false;
#endif
}

// Asked of the visual's frame buffer configuration, where the display says
// how its visuals swap.
bool visual_keeps_frames(Screen* screen, Visual* visual) {
  const int number = XScreenNumberOfScreen(screen);
  const int id = static_cast<int>(XVisualIDFromVisual(visual));
  int n = 0;
  GLXFBConfig* configs = glXGetFBConfigs(x11.dpy, number, &n);
  bool keeps = false;
  for (int i = 0; i < n; i++) {
    int visual_id = 0;
    glXGetFBConfigAttrib(x11.dpy, configs[i], GLX_VISUAL_ID, &visual_id);
    if (visual_id != id) continue;
    keeps = config_keeps_frames(number, configs[i]);
    break;
  }
  if (configs) XFree(configs);
  return keeps;
}

void canvas_create(X11Output& x, Output& o) {
  XWindowAttributes a;
  {
    ErrorTrap trap;
    Status ok = XGetWindowAttributes(x11.dpy, x.window, &a);
    if (trap.end() || !ok) window_gone(x.window);
  }
  x.is_root = x.window == a.root;
  o.width = a.width;
  o.height = a.height;
  canvas_new_size(x.sizes, a.width, a.height);

  // The canvas's visual is chosen for GL, not inherited: a borrowed
  // window's may have a depth buffer the module never uses, or not keep
  // frames. A visual of another depth than the parent's needs its own
  // colormap and border. Our own window is already on the visual chosen for
  // GL (-visual, or the same pick), with its colormap: the canvas shares both.
  const Settings& s = x11.host->settings;
  bool own = !s.root && !s.window_id && !s.overlay;
  Visual* visual = !own && x11.ft->pick_visual_hook ? x11.ft->pick_visual_hook(a.screen) : nullptr;
  int depth = a.depth;
  XSetWindowAttributes sa;
  unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  if (visual) {
    XVisualInfo want;
    want.visualid = XVisualIDFromVisual(visual);
    int n = 0;
    XVisualInfo* vi = XGetVisualInfo(x11.dpy, VisualIDMask, &want, &n);
    if (vi) {
      depth = vi->depth;
      XFree(vi);
      sa.colormap = XCreateColormap(x11.dpy, a.root, visual, AllocNone);
      mask |= CWColormap;
    } else {
      visual = nullptr;
    }
  }
  if (!visual) visual = a.visual; // checked for GL when made or adopted
  o.keeps_frames = visual_keeps_frames(a.screen, visual);

  sa.background_pixmap = None; // no flash of a background between frames
  sa.border_pixel = 0;
  // The root tells nobody when it is covered; its canvas is told instead.
  sa.event_mask = ExposureMask | (x.is_root ? VisibilityChangeMask : 0);
  // On the root, out of the window manager's hands and without input, so
  // that clicks still reach the root; below every other window, or for the
  // saver above them.
  sa.override_redirect = x.is_root;
  ErrorTrap trap;
  x.canvas = XCreateWindow(x11.dpy, x.window, 0, 0, 1, 1, 0, depth, InputOutput, visual, mask, &sa);
  if (x.is_root && s.overlay)
    saver_dress(x.canvas);
  else if (x.is_root)
    XLowerWindow(x11.dpy, x.canvas);
  XMapWindow(x11.dpy, x.canvas);
  if (trap.end()) {
    // A window that is gone ends the program quietly; anything else is ours to explain.
    char line[512];
    snprintf(line, sizeof line, "cannot make the window GL draws into, inside 0x%lx: %s", x.window,
             trap.text().c_str());
    trapped_failure(x.window, line);
  }
}

void canvas_bind(X11Output& x, GLXContext context) {
  x.context = context;
  if (x.sizes.bound) {
    bind(x, x.canvas);
    return;
  }
  bind(x, stand_in(x));
  if (!x.sizes.max_width) {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Such a context would run without ever drawing: better said at once.
    if (!gl_context_works(version, dims[0], dims[1]))
      die("OpenGL cannot draw with this %s context: it names version \"%s\" and a largest "
          "drawable of %dx%d",
          glXIsDirect(x11.dpy, context) ? "direct" : "indirect", version ? version : "", dims[0],
          dims[1]);
    SizeSteps steps = canvas_learn_limit(x.sizes, dims[0], dims[1]);
    say(steps, x.sizes);
    // The size first, so that the driver's first look at the canvas sees it.
    if (steps.resize_canvas) resize_canvas(x);
    // Too large: the context stays on the stand-in, where the module's set-up is harmless.
    if (x.sizes.bound) bind(x, x.canvas);
  }
}

void canvas_resize(X11Output& x, Output& o) {
  SizeSteps steps = canvas_new_size(x.sizes, o.width, o.height);
  say(steps, x.sizes);
  if (steps.resize_canvas) resize_canvas(x);
  o.fits = steps.fits;
}

void canvas_place(X11Output& x, Output& o, const MonitorRect& r) {
  XMoveWindow(x11.dpy, x.canvas, r.x, r.y);
  o.width = r.width;
  o.height = r.height;
  canvas_resize(x, o);
}

bool canvas_take_size(X11Output& x) {
  // Requests are served in order, so the driver's next look at the size
  // sees the last resize.
  switch (canvas_before_frame(x.sizes)) {
  case BeforeFrame::as_is:
  case BeforeFrame::none:
    return false;
  case BeforeFrame::first_bind:
    bind(x, x.canvas);
    return true;
  case BeforeFrame::reshape:
    return true;
  case BeforeFrame::reshape_and_release:
    bind(x, x.canvas);
    release_old_buffers(x.sizes.canvas_width, x.sizes.canvas_height);
    return true;
  }
  return false;
}
