// The frames-per-second overlay draws into the module's frame, so it must show
// nothing before it has been computed once and must hand the next frame back
// exactly the GL state it found.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <array>
#include <vector>

#include "gl_context.h"

#include <X11/Xlib.h>

#include "fps.h"

const char* progname = "orbitane_gl_tests";

namespace {

class FpsOverlayTest : public GlTest {};

int lit(const std::vector<uint8_t>& rgba) {
  int n = 0;
  for (size_t i = 0; i < rgba.size(); i += 4)
    n += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
  return n;
}

TEST_F(FpsOverlayTest, NothingBeforeTheFirstComputeThenTextInTheLowerLeftCorner) {
  fps_state* fps = fps_new();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  fps_draw(fps, 640, 480);
  EXPECT_EQ(lit(gl->read_back_buffer()), 0);

  fps_compute(fps, gl->display());
  fps_draw(fps, 640, 480);
  EXPECT_GT(lit(gl->read_pixels(0, 0, 240, 30)), 20) << "no text in the corner";
  EXPECT_EQ(lit(gl->read_pixels(0, 40, 640, 440)), 0) << "text outside the corner";
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

struct State {
  GlContext::Matrix projection, modelview;
  std::array<int, 4> viewport;
  std::array<float, 4> color;
  std::vector<GLboolean> enabled;
  GLint matrix_mode, blend_src, blend_dst, shade_model, mv_depth, proj_depth;
  GLfloat line_width;
};

const GLenum kCaps[] = {GL_BLEND,     GL_TEXTURE_2D, GL_POLYGON_SMOOTH, GL_DEPTH_TEST, GL_LIGHTING,
                        GL_CULL_FACE, GL_FOG};

State snapshot() {
  State s;
  s.projection = GlContext::projection_matrix();
  s.modelview = GlContext::modelview_matrix();
  s.viewport = GlContext::viewport();
  glGetFloatv(GL_CURRENT_COLOR, s.color.data());
  for (GLenum cap : kCaps)
    s.enabled.push_back(glIsEnabled(cap));
  glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
  glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
  glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
  glGetIntegerv(GL_SHADE_MODEL, &s.shade_model);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.mv_depth);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.proj_depth);
  glGetFloatv(GL_LINE_WIDTH, &s.line_width);
  return s;
}

TEST_F(FpsOverlayTest, LeavesTheSceneStateAsItFoundIt) {
  // A frame's state as the scene leaves it, with every value unlike the overlay's own.
  glViewport(5, 6, 300, 200);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30, 1.3, 1, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(3, 4, -5);
  glRotatef(20, 0, 0, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_POLYGON_SMOOTH);
  glShadeModel(GL_SMOOTH);
  glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
  glLineWidth(2);
  const State before = snapshot();

  fps_state* fps = fps_new();
  fps_compute(fps, gl->display());
  fps_draw(fps, 640, 480);
  const State after = snapshot();

  EXPECT_EQ(after.projection, before.projection);
  EXPECT_EQ(after.modelview, before.modelview);
  EXPECT_EQ(after.viewport, before.viewport);
  EXPECT_EQ(after.color, before.color);
  EXPECT_EQ(after.enabled, before.enabled);
  EXPECT_EQ(after.matrix_mode, before.matrix_mode);
  EXPECT_EQ(after.blend_src, before.blend_src);
  EXPECT_EQ(after.blend_dst, before.blend_dst);
  EXPECT_EQ(after.shade_model, before.shade_model);
  EXPECT_EQ(after.mv_depth, before.mv_depth);
  EXPECT_EQ(after.proj_depth, before.proj_depth);
  EXPECT_EQ(after.line_width, before.line_width);
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

} // namespace
