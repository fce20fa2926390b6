/*
 * Gives a test a mapped X window with a current GLX context, and reads back what GL holds there.
 * The constructor builds colormap, window and context from one visual on the shared connection,
 * and the destructor releases them but leaves the connection open. The state queries and pixel
 * reads act on whichever context is current, so a test with several GlContexts calls make_current
 * before using another one. Setup failures are thrown as std::runtime_error, which the fixture
 * turns into a failed test.
 */
#include "gl_context.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// One connection for the whole test process, opened on first use and never
// closed. Closing the last connection unloads Mesa's driver, after which
// LeakSanitizer no longer sees the driver's globals and reports the blocks
// they hold as leaks.
_XDisplay* shared_display() {
  static _XDisplay* display = nullptr;
  if (display) return display;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name)
    throw std::runtime_error("GL tests need an X display with GLX, and DISPLAY is not set "
                             "(e.g. run `Xvfb :77 -screen 0 1280x1024x24 &` and DISPLAY=:77)");
  _XDisplay* opened = XOpenDisplay(name);
  if (!opened)
    throw std::runtime_error(std::string("cannot open the X display \"") + name +
                             "\" named by DISPLAY; GL tests need a running X server with GLX");
  int error_base, event_base;
  if (!glXQueryExtension(opened, &error_base, &event_base)) {
    XCloseDisplay(opened);
    throw std::runtime_error(std::string("the X display \"") + name + "\" has no GLX extension");
  }
  // Stored only after the GLX check, so a failed attempt leaves the pointer null and the next call
  // tries again.
  display = opened;
  return display;
}

} // namespace

// LeakSanitizer reads this when it starts. Mesa's software driver loses memory
// of its own when a context that used feedback mode is destroyed (about 0.5 MB
// per context); that is the driver's, not the code under test's. The module's
// own allocations never pass through the driver, so they are still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:libgallium\n";
}

GlContext::GlContext(int width, int height) : width_(width), height_(height) {
  display_ = shared_display();

  // GLX_RGBA and GLX_DOUBLEBUFFER are flags without a value; each size is followed by its minimum
  // in bits, and None ends the list.
  int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                 8,        GLX_DEPTH_SIZE,   16,           None};
  const int screen = DefaultScreen(display_);
  XVisualInfo* vi = glXChooseVisual(display_, screen, attrs);
  if (!vi)
    throw std::runtime_error("no double-buffered RGBA visual with a depth buffer on the display");

  const Window root = RootWindow(display_, screen);
  // The chosen visual may differ from the root window's. The window then needs a colormap made for
  // that visual and a border pixel of its own, or XCreateWindow fails with BadMatch.
  colormap_ = XCreateColormap(display_, root, vi->visual, AllocNone);
  XSetWindowAttributes swa = {};
  swa.colormap = colormap_;
  swa.background_pixel = 0;
  swa.border_pixel = 0;
  // Selected before the window is mapped; without it no MapNotify would arrive and wait_for would
  // block forever.
  swa.event_mask = StructureNotifyMask;
  window_ = XCreateWindow(display_, root, 0, 0, unsigned(width), unsigned(height), 0, vi->depth,
                          InputOutput, vi->visual,
                          CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &swa);
  context_ = glXCreateContext(display_, vi, nullptr, True);
  XFree(vi);
  // The destructor does not run when a constructor throws, so the window and colormap are released
  // here.
  if (!context_) {
    XDestroyWindow(display_, window_);
    XFreeColormap(display_, colormap_);
    throw std::runtime_error("glXCreateContext failed");
  }
  XMapWindow(display_, window_);
  wait_for(MapNotify);
  make_current();
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
}

// The context is unbound first, because GLX puts off destroying one that is still current. XSync
// then makes the server carry out the requests, as no closing of the connection would flush them.
GlContext::~GlContext() {
  glXMakeCurrent(display_, None, nullptr);
  glXDestroyContext(display_, context_);
  XDestroyWindow(display_, window_);
  XFreeColormap(display_, colormap_);
  XSync(display_, False);
}

// Blocks until an event of this type arrives, discarding other structure events of the window on
// the way.
void GlContext::wait_for(int type) {
  XEvent event;
  do {
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
  } while (event.type != type);
}

void GlContext::resize(int width, int height) {
  XResizeWindow(display_, window_, unsigned(width), unsigned(height));
  XSync(display_, False);
  // Drop the notifications; the size is read back from the server.
  XEvent event;
  while (XCheckWindowEvent(display_, window_, StructureNotifyMask, &event)) {
  }
  Window root;
  int x, y;
  unsigned w, h, border, depth;
  XGetGeometry(display_, window_, &root, &x, &y, &w, &h, &border, &depth);
  if (int(w) != width || int(h) != height)
    throw std::runtime_error("the X server did not resize the test window");
  width_ = width;
  height_ = height;
  // Makes the X requests finish before any GL call that follows, so drawing meets the resized
  // window.
  glXWaitX();
}

void GlContext::make_current() {
  if (!glXMakeCurrent(display_, window_, context_))
    throw std::runtime_error("glXMakeCurrent failed");
}

void GlContext::swap() {
  glFinish();
  glXSwapBuffers(display_, window_);
}

GlContext::Matrix GlContext::projection_matrix() {
  Matrix m;
  glGetDoublev(GL_PROJECTION_MATRIX, m.data());
  return m;
}

GlContext::Matrix GlContext::modelview_matrix() {
  Matrix m;
  glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
  return m;
}

std::array<int, 4> GlContext::viewport() {
  std::array<int, 4> v;
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// GL can hold several error flags at once, so the rest are drained and a later check does not see
// old errors.
GLenum GlContext::take_error() {
  GLenum first = glGetError();
  if (first != GL_NO_ERROR)
    while (glGetError() != GL_NO_ERROR) {
    }
  return first;
}

std::vector<uint8_t> GlContext::read_pixels(int x, int y, int w, int h) const {
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  glFinish();
  // The read buffer and pack alignment set here stay in force after the call.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

GlContext::Rgba GlContext::pixel(int x, int y) const {
  std::vector<uint8_t> p = read_pixels(x, y, 1, 1);
  return Rgba{p[0], p[1], p[2], p[3]};
}

// No division by w. With an identity matrix whose m[12] is 5, the point (1, 2, 3) gives (6, 2, 3,
// 1).
std::array<double, 4> GlContext::transform(const Matrix& m, double x, double y, double z) {
  std::array<double, 4> out;
  for (int r = 0; r < 4; r++)
    out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
  return out;
}

void GlTest::SetUp() {
  try {
    gl = std::make_unique<GlContext>(width(), height());
  } catch (const std::exception& e) {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs with gl null.
    FAIL() << e.what();
  }
}

// Pixel centres lie at half units: pixel (10, 20) is centred on (10.5, 20.5).
void GlContext::pixel_projection() const {
  glViewport(0, 0, width_, height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width_, 0, height_, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
