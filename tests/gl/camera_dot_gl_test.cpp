// The camera's view transform and the disk primitive in a real GL context: the
// model-view matrix the camera loads, which way the picture's top faces, the
// disk's display list (built once, 26 vertices, no state of its own) and what
// a draw leaves behind.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "orbitane.h"
#include "scene_fixture.h"

namespace {

class CameraGl : public GlTest {};

// Eye coordinates of a world point under the current model-view matrix.
std::array<double, 4> to_eye(double x, double y, double z) {
  return GlContext::transform(GlContext::modelview_matrix(), x, y, z);
}

// The scene's camera at 800 x 600: straight down the -z axis from (400, 300,
// 1611), with +x to the right and +y at the top.
TEST_F(CameraGl, SceneCameraLooksStraightDown) {
  ball_camera cam = scene_camera();
  cam.move(800, 600);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(5, 6, 7); // replaced, not multiplied
  cam.position(800, 600);

  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  const struct {
    double x, y, z;    // world
    double ex, ey, ez; // eye
  } points[] = {
      {400, 300, 0, 0, 0, -1611},   {500, 300, 0, 100, 0, -1611}, {400, 400, 0, 0, 100, -1611},
      {400, 300, 100, 0, 0, -1511}, {0, 0, 0, -400, -300, -1611}, {800, 600, 0, 400, 300, -1611},
      {400, 300, 1611, 0, 0, 0},
  };
  for (const auto& p : points) {
    std::array<double, 4> e = to_eye(p.x, p.y, p.z);
    SCOPED_TRACE(testing::Message() << "world " << p.x << ", " << p.y << ", " << p.z);
    EXPECT_NEAR(e[0], p.ex, 1e-2);
    EXPECT_NEAR(e[1], p.ey, 1e-2);
    EXPECT_NEAR(e[2], p.ez, 1e-2);
    EXPECT_DOUBLE_EQ(e[3], 1.0);
  }
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

// Looking straight down, the top of the picture faces (cos turn, sin turn):
// a step that way on the plane goes up the screen, and the picture is not
// mirrored. At nod -90 the up vector is only about 6e-17 long; its direction
// comes from computing the angle's cosine in double precision.
TEST_F(CameraGl, TopOfThePictureFacesTheTurn) {
  const float turns[] = {90, 0, 180, -90, 45, -135, 10};
  for (float turn : turns) {
    SCOPED_TRACE(testing::Message() << "turn " << turn);
    ball_camera cam = scene_camera();
    cam.turn = turn;
    cam.move(800, 600);
    cam.position(800, 600);
    const double b = turn * M_PI / 180;
    const double ux = std::cos(b), uy = std::sin(b); // facing direction on the plane
    std::array<double, 4> c = to_eye(400, 300, 0);
    std::array<double, 4> up = to_eye(400 + 100 * ux, 300 + 100 * uy, 0);
    std::array<double, 4> left = to_eye(400 - 100 * uy, 300 + 100 * ux, 0);
    EXPECT_NEAR(c[0], 0, 1e-2);
    EXPECT_NEAR(c[1], 0, 1e-2);
    EXPECT_NEAR(up[0] - c[0], 0, 1e-2);
    EXPECT_NEAR(up[1] - c[1], 100, 1e-2);
    EXPECT_NEAR(left[0] - c[0], -100, 1e-2) << "a quarter turn counter-clockwise is to the left";
    EXPECT_NEAR(left[1] - c[1], 0, 1e-2);
  }
}

// The view transform depends on the camera alone, not on the size passed in.
TEST_F(CameraGl, PositionIgnoresTheSize) {
  ball_camera cam = scene_camera();
  cam.nod = -60;
  cam.turn = 30;
  cam.move(800, 600);
  cam.position(800, 600);
  const GlContext::Matrix m = GlContext::modelview_matrix();
  for (auto [w, h] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{4000, 3000}}) {
    cam.position(w, h);
    EXPECT_EQ(GlContext::modelview_matrix(), m) << w << " x " << h;
  }
}

// Every test has a context of its own, and builds the disk's list in it.
class DotGl : public SceneTest {
protected:
  void ortho() { gl->pixel_projection(); }
};

struct FeedbackVertex {
  float x, y, z, r, g, b, a;
};

// Runs draw in feedback mode and returns the triangles it produced.
template <class Draw> std::vector<std::vector<FeedbackVertex>> triangles(Draw draw) {
  std::vector<GLfloat> buf(1 << 14);
  glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint n = glRenderMode(GL_RENDER);
  std::vector<std::vector<FeedbackVertex>> out;
  EXPECT_GE(n, 0) << "feedback buffer overflow";
  for (GLint k = 0; k < n;) {
    const GLenum token = GLenum(buf[size_t(k++)]);
    EXPECT_EQ(token, GLenum(GL_POLYGON_TOKEN));
    if (token != GL_POLYGON_TOKEN) break;
    const int count = int(buf[size_t(k++)]);
    std::vector<FeedbackVertex> poly;
    for (int v = 0; v < count; v++, k += 7) {
      const GLfloat* f = &buf[size_t(k)];
      poly.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    out.push_back(poly);
  }
  return out;
}

// The list is built on the first draw and replayed from then on; no other
// list is ever generated.
TEST_F(DotGl, OneListForEveryDraw) {
  ortho();
  ASSERT_EQ(dot_gl::iList, 0u);
  dot_gl::draw(100, 100, 10);
  const GLuint id = dot_gl::iList;
  ASSERT_NE(id, 0u);
  EXPECT_EQ(glIsList(id), GL_TRUE);
  for (int k = 0; k < 200; k++)
    dot_gl::draw(num(k), num(2 * k), num(k % 7));
  EXPECT_EQ(dot_gl::iList, id);
  EXPECT_EQ(dot_gl::getList(), id);
  EXPECT_EQ(glGenLists(1), id + 1) << "only one list id was taken";
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

// The disk is a fan of 24 triangles around the centre, its rim points 15
// degrees apart from (1, 0) round to (1, 0) again; it carries no colour of its
// own. Drawn at (100, 200) with radius 50 in window coordinates.
TEST_F(DotGl, ListIsATwentyFourGonFan) {
  ortho();
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  auto tris = triangles([] { dot_gl::draw(100, 200, 50); });
  ASSERT_EQ(tris.size(), 24u) << "a fan of 26 vertices";
  auto rim = [](int k) {
    const double t = (k % 24) * 15 * M_PI / 180;
    return std::pair{100 + 50 * std::cos(t), 200 + 50 * std::sin(t)};
  };
  for (int k = 0; k < 24; k++) {
    SCOPED_TRACE(testing::Message() << "triangle " << k);
    ASSERT_EQ(tris[k].size(), 3u);
    const std::pair<double, double> want[3] = {{100, 200}, rim(k), rim(k + 1)};
    for (const auto& w : want) {
      bool found = false;
      for (const FeedbackVertex& v : tris[k])
        found = found || (std::abs(v.x - w.first) < 1e-3 && std::abs(v.y - w.second) < 1e-3);
      EXPECT_TRUE(found) << "vertex " << w.first << ", " << w.second;
    }
    for (const FeedbackVertex& v : tris[k]) {
      EXPECT_FLOAT_EQ(v.z, 0.5f) << "the plane z = 0";
      EXPECT_FLOAT_EQ(v.r, 0.25f);
      EXPECT_FLOAT_EQ(v.g, 0.5f);
      EXPECT_FLOAT_EQ(v.b, 0.75f);
    }
  }
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_FLOAT_EQ(color[0], 0.25f);
  EXPECT_FLOAT_EQ(color[2], 0.75f);
}

// A draw leaves the model-view matrix and its stack as it found them.
TEST_F(DotGl, ModelViewUnchanged) {
  ortho();
  glTranslated(12.5, -3.25, 0.5);
  glRotated(33, 0.2, 0.3, 1);
  glScaled(1.5, 0.75, 2);
  GLint depth_before = 0, depth_after = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  const GlContext::Matrix before = GlContext::modelview_matrix();
  dot_gl::draw(40, 50, 7); // builds the list
  dot_gl::draw(-3, 1e4f, 0.5f);
  EXPECT_EQ(GlContext::modelview_matrix(), before);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_after, depth_before);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// Pixels covered: about the 24-gon's area 3.1058 r^2; none for radius 0; a
// negative radius turns the fan by 180 degrees onto the same disk.
TEST_F(DotGl, CoveredPixels) {
  ortho();
  auto covered = [&](num r) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    dot_gl::draw(320, 240, r);
    std::vector<uint8_t> px = gl->read_back_buffer();
    std::vector<bool> on(px.size() / 4);
    for (size_t k = 0; k < on.size(); k++)
      on[k] = px[4 * k] > 127;
    return on;
  };
  auto count = [](const std::vector<bool>& on) {
    int n = 0;
    for (bool b : on)
      n += b;
    return n;
  };
  EXPECT_EQ(count(covered(0)), 0);
  const std::vector<bool> pos = covered(40), neg = covered(-40);
  const double area = 0.5 * 24 * std::sin(15 * M_PI / 180) * 40 * 40;
  EXPECT_NEAR(count(pos), area, 0.02 * area);
  int differ = 0;
  for (size_t k = 0; k < pos.size(); k++)
    differ += pos[k] != neg[k];
  EXPECT_LE(differ, 4);
  EXPECT_EQ(count(neg), count(pos));
}

} // namespace
