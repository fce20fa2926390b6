// Fixture for tests that draw the module: a window of its own per test (see
// GlTest) and screens drawn into it. The disk's display list id is kept
// process-wide by dot_gl while every test has a context of its own, so the
// fixture forgets the list of an earlier test's context.
#pragma once

#include <cstdint>
#include <vector>

#include "gl_context.h"
#include "screen.h"

class SceneTest : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return; // no display: the failure says so
    dot_gl::iList = 0;
  }

  ProgramScreen screen(uint32_t seed) {
    return ProgramScreen(gl->context(), gl->width(), gl->height(), seed);
  }

  // A frame as the platform layer draws it; its pixels are read back before
  // the swap.
  std::vector<uint8_t> frame(ProgramScreen& s) {
    gl->make_current();
    s.draw();
    std::vector<uint8_t> pixels = gl->read_back_buffer();
    gl->swap();
    return pixels;
  }

  // The window resized (when it changes size), then the screen reshaped.
  void reshape(ProgramScreen& s, int width, int height) {
    if (width != gl->width() || height != gl->height()) gl->resize(width, height);
    s.reshape(width, height);
  }
};
