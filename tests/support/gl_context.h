// A real GL context for tests: an X window on $DISPLAY with a double-buffered
// RGBA visual and a depth buffer, its GLX context current on the calling
// thread, and helpers to read back what GL holds (matrices, viewport, pixels).
//
// Typical use, with the fixture:
//
//   class PictureTest : public GlTest {};       // a fresh 640 x 480 window per test
//   TEST_F(PictureTest, Something) {
//     ... issue GL calls or run module code ...
//     GlContext::Rgba p = gl->pixel(10, 20);    // back buffer, origin bottom left
//   }
//
// or directly: `GlContext gl(1280, 1024);` (throws on failure) for a window of
// another size or one shared by a whole test suite.
//
// The header does not include X: a test that needs X includes
// <X11/Xlib.h> itself (after gtest, whose names clash with X's macros).
//
// The window is mapped and the fixture waits until the server has mapped it,
// so reads of the back buffer are reliable with Xvfb and Mesa's software
// renderer. Drawing goes to the back buffer (glDrawBuffer(GL_BACK)) and reads
// come from it (glReadBuffer(GL_BACK)); nothing is swapped unless the test
// calls swap().
//
// All GlContexts of a process share one X connection, opened on first use and
// kept open, so that Mesa's driver stays loaded (see gl_context.cpp).
//
// Built with LeakSanitizer, the test binary ignores leaks inside Mesa's
// software driver (it loses memory when a context used feedback mode).
//
// A display is required: without $DISPLAY, or without GLX on it, construction
// fails with a message saying so and the test FAILS (it is not skipped).
// Objects made in the context (textures, display lists) die with it: keep the
// GlContext alive as long as anything uses them.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The X and GLX handles, declared as <X11/Xlib.h> and <GL/glx.h> do, so that
// this header does not bring X's macros (None, Bool, Status, ...) into tests.
struct _XDisplay;
typedef struct __GLXcontextRec* GLXContext;

class GlContext {
public:
  // Column-major, as glGetDoublev returns it: element (row r, column c) is m[c * 4 + r].
  typedef std::array<double, 16> Matrix;
  struct Rgba {
    uint8_t r, g, b, a;
  };

  // Opens $DISPLAY, creates and maps a width x height window with its context
  // and makes the context current. Throws std::runtime_error with a clear
  // message when there is no display, no GLX or no suitable visual.
  GlContext(int width, int height);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Resizes the window and waits until the server has done it. Does not touch
  // the viewport or the matrices: that is the code under test's job.
  void resize(int width, int height);
  void make_current();
  // glFinish, then glXSwapBuffers.
  void swap();

  int width() const { return width_; }
  int height() const { return height_; }
  _XDisplay* display() const { return display_; }  // Display* of <X11/Xlib.h>
  unsigned long window() const { return window_; } // Window of <X11/Xlib.h>
  GLXContext context() const { return context_; }

  // Scene coordinates = window pixels: viewport, orthographic projection over
  // the window, identity model-view (left selected).
  void pixel_projection() const;

  // State of the current context.
  static Matrix projection_matrix();
  static Matrix modelview_matrix();
  static std::array<int, 4> viewport(); // x, y, width, height
  // glGetError until it reports no error; returns the first error, or GL_NO_ERROR.
  static GLenum take_error();

  // RGBA bytes of a rectangle of the back buffer after glFinish, 4 per pixel,
  // rows from the bottom up (GL's order), tightly packed.
  std::vector<uint8_t> read_pixels(int x, int y, int w, int h) const;
  // The whole back buffer, as read_pixels(0, 0, width(), height()).
  std::vector<uint8_t> read_back_buffer() const { return read_pixels(0, 0, width_, height_); }
  // One pixel of the back buffer, origin at the bottom left.
  Rgba pixel(int x, int y) const;

  // Applies m to the point (x, y, z, 1): returns x', y', z', w'.
  static std::array<double, 4> transform(const Matrix& m, double x, double y, double z);

private:
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long colormap_ = 0;
  GLXContext context_ = nullptr;
  int width_ = 0, height_ = 0;

  void wait_for(int type);
};

// Fixture: every test gets its own window of width() x height() (640 x 480
// unless a subclass overrides them) with the context current, in `gl`.
class GlTest : public ::testing::Test {
protected:
  virtual int width() const { return 640; }
  virtual int height() const { return 480; }
  void SetUp() override;
  void TearDown() override { gl.reset(); }

  std::unique_ptr<GlContext> gl;
};
