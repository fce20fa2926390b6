// Drawing a snake in a real GL context, captured in feedback mode with the
// window's pixels as scene coordinates: the pulsating disk on the parameter
// (colour, alpha and radius by sub-step) and the trail as one line strip in
// the trail's colours.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "scene_fixture.h"

namespace {

struct FeedbackVertex {
  float x, y, z, r, g, b, a;
};
struct Primitive {
  GLenum token;
  std::vector<FeedbackVertex> v;
};

class SnakeGl : public SceneTest {
protected:
  int width() const override { return 800; }
  int height() const override { return 600; }

  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return; // no display: the failure says so
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // The primitives of one snake's draw, in window (= scene) coordinates.
  static std::vector<Primitive> capture(BrotSnake& s) {
    std::vector<GLfloat> buf(1 << 15);
    glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
    glRenderMode(GL_FEEDBACK);
    s.draw();
    const GLint n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";
    std::vector<Primitive> out;
    auto vertex = [&](GLint& k) {
      const GLfloat* f = &buf[size_t(k)];
      k += 7;
      return FeedbackVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
    };
    for (GLint k = 0; k < n;) {
      Primitive p{GLenum(buf[size_t(k++)]), {}};
      if (p.token == GL_POLYGON_TOKEN) {
        const int count = int(buf[size_t(k++)]);
        for (int i = 0; i < count; i++)
          p.v.push_back(vertex(k));
      } else if (p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN) {
        p.v.push_back(vertex(k));
        p.v.push_back(vertex(k));
      } else {
        ADD_FAILURE() << "unexpected feedback token " << p.token;
        break;
      }
      out.push_back(p);
    }
    return out;
  }
};

brot_grid scene_region() {
  return region_grid(2, 2);
}

vertex_rec scene_pos(const brot_grid& g, cnum v, int w, int h) {
  volatile float dx = v.real() - g.x0, ex = g.x1 - g.x0;
  volatile float dy = v.imag() - g.y0, ey = g.y1 - g.y0;
  volatile float sx = dx * float(w), sy = dy * float(h);
  return vertex_rec{sx / ex, sy / ey};
}

// The disk sits on the parameter; its alpha follows pulsate[iter mod 60] and
// its radius 1 + 2 * alpha / 256, in the snake's colour.
TEST_F(SnakeGl, DiskPulsates) {
  const struct {
    int moves; // iter = 2 * moves
    int alpha;
    double radius;
  } steps[] = {{0, 153, 2.1953125}, {7, 229, 2.7890625}, {15, 153, 2.1953125},
               {22, 76, 1.59375},   {23, 76, 1.59375},   {30, 153, 2.1953125}};
  brot_grid g = scene_region();
  const cnum c(-0.3f, 0.4f);
  BrotSnake s(g, c, rgba_rec{200, 100, 50, 7});
  s.reshape(800, 600);
  const vertex_rec centre = scene_pos(g, c, 800, 600);
  int moved = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(testing::Message() << "after " << st.moves << " moves");
    while (moved < st.moves) {
      ASSERT_TRUE(s.move());
      moved++;
    }
    std::vector<Primitive> prims = capture(s);
    int triangles = 0;
    double rmin = 1e9, rmax = 0;
    for (const Primitive& p : prims) {
      if (p.token != GL_POLYGON_TOKEN) continue;
      triangles++;
      for (const FeedbackVertex& v : p.v) {
        const double r = std::hypot(v.x - centre.x, v.y - centre.y);
        if (r > 1e-4) rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
        EXPECT_NEAR(v.r, 200 / 255.0, 1e-6);
        EXPECT_NEAR(v.g, 100 / 255.0, 1e-6);
        EXPECT_NEAR(v.b, 50 / 255.0, 1e-6);
        EXPECT_NEAR(v.a, st.alpha / 255.0, 1e-6);
      }
    }
    EXPECT_EQ(triangles, 24);
    EXPECT_NEAR(rmax, st.radius, 1e-4);
    EXPECT_NEAR(rmin, st.radius, 1e-4);
  }
}

// The trail is one strip through every stored vertex, head first (segment k
// joins vertex k to vertex k + 1), vertex k in colors[k]; the client arrays are
// switched off again afterwards.
TEST_F(SnakeGl, TrailIsOneStripInTheTrailColours) {
  brot_grid g = scene_region();
  BrotSnake s(g, cnum(-0.12f, 0.75f), rgba_rec{30, 60, 90, 255});
  s.reshape(800, 600);
  for (int moves : {1, 10, 45}) {
    SCOPED_TRACE(testing::Message() << "after " << moves << " moves");
    while (s.iter < 2 * moves)
      ASSERT_TRUE(s.move());
    std::vector<Primitive> prims = capture(s);
    std::vector<const Primitive*> lines;
    for (const Primitive& p : prims)
      if (p.token != GL_POLYGON_TOKEN) lines.push_back(&p);
    ASSERT_EQ(lines.size(), s.line.size() - 1);
    for (size_t k = 0; k < lines.size(); k++) {
      for (int end = 0; end < 2; end++) {
        const FeedbackVertex& v = lines[k]->v[size_t(end)];
        const size_t i = k + size_t(end);
        EXPECT_NEAR(v.x, s.line[i].x, 1e-3) << "vertex " << i;
        EXPECT_NEAR(v.y, s.line[i].y, 1e-3) << "vertex " << i;
        EXPECT_NEAR(v.a, s.colors[i].a / 255.0, 1e-6) << "vertex " << i;
        EXPECT_NEAR(v.r, 30 / 255.0, 1e-6);
        EXPECT_NEAR(v.b, 90 / 255.0, 1e-6);
      }
    }
    EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_COLOR_ARRAY), GL_FALSE);
  }
}

// Rendered for real: the disk's pixels carry the snake's colour blended over
// the background with the disk's alpha.
TEST_F(SnakeGl, DiskIsDrawnOnTheParameter) {
  brot_grid g = scene_region();
  const cnum c(-0.5f, 0.0f);
  BrotSnake s(g, c, rgba_rec{255, 255, 0, 255});
  s.reshape(800, 600);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  s.draw();
  const vertex_rec p = scene_pos(g, c, 800, 600);
  const GlContext::Rgba centre = gl->pixel(int(p.x), int(p.y));
  EXPECT_NEAR(centre.r, 153, 2) << "alpha 153 over black";
  EXPECT_NEAR(centre.g, 153, 2);
  EXPECT_EQ(centre.b, 0);
  const GlContext::Rgba away = gl->pixel(int(p.x) + 6, int(p.y) + 6);
  EXPECT_EQ(away.r, 0);
  EXPECT_EQ(away.g, 0);
}

} // namespace
