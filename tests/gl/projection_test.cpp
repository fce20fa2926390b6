// The projection and default eye that every reshape sets, read back from a real
// GL context: perspective with the field of view that makes the plane
// z = zrad_extra span the window's height, the eye straight above the middle of
// the scene rectangle, and the orthographic alternative.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_context.h"
#include "orbitane.h"
#include "scrnsave_common.h"

namespace {

// The matrix gluPerspective builds, column-major.
GlContext::Matrix perspective(double fovy_deg, double aspect, double znear, double zfar) {
  const double f = 1.0 / std::tan(fovy_deg * M_PI / 360.0);
  GlContext::Matrix m = {};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zfar + znear) / (znear - zfar);
  m[11] = -1;
  m[14] = 2 * zfar * znear / (znear - zfar);
  return m;
}

// Relative closeness for matrices that GL keeps in single precision.
void expect_matrix_near(const GlContext::Matrix& got, const GlContext::Matrix& want, double rel) {
  for (int k = 0; k < 16; k++)
    EXPECT_NEAR(got[k], want[k], rel * std::max(1.0, std::fabs(want[k])))
        << "element row " << k % 4 << " column " << k / 4;
}

// One window and one scene for the suite: building the scene (its grid, its
// snakes and roses) is what costs. The scene is marked as started so that the
// reshapes start no worker thread; the record stays reachable to the end.
whatever_configuration record;

class Projection : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    try {
      gl_ = new GlContext(1280, 1024);
    } catch (const std::exception& e) {
      setup_error_ = e.what();
      return;
    }
    if (!record.data) {
      record.is3d = scrnsave_init(&record, 1280, 1024);
      static_cast<wh_data*>(record.data)->shaped = true;
    }
  }
  static void TearDownTestSuite() {
    delete gl_;
    gl_ = nullptr;
  }
  void SetUp() override {
    if (!gl_) FAIL() << setup_error_;
    gl_->make_current();
  }

  void reshape(int w, int h) {
    gl_->resize(w, h);
    scrnsave_reshape(&record, w, h);
    EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
    const std::array<int, 4> vp = GlContext::viewport();
    EXPECT_EQ(vp, (std::array<int, 4>{0, 0, w, h}));
  }

  static GlContext* gl_;
  static std::string setup_error_;
};
GlContext* Projection::gl_ = nullptr;
std::string Projection::setup_error_;

TEST_F(Projection, InitReturnsAThreeDimensionalScene) {
  EXPECT_EQ(record.is3d, 1);
  EXPECT_NE(record.data, nullptr);
}

struct Worked {
  int w, h;
  double zrad_extra; // 0 where no worked value is given
  double fovy, fovy_tol;
  double aspect, aspect_tol;
};

const Worked kWorked[] = {
    {1280, 1024, 261.10, 20.646, 5e-4, 1.25, 1e-7},
    {1920, 1080, 441.36, 21.842, 5e-4, 1.7778, 5e-5},
    {800, 600, 0.0, 20.813, 5e-4, 1.3333, 5e-5},
};

TEST_F(Projection, PerspectiveMatchesTheWorkedValues) {
  record.is3d = 1;
  for (const Worked& c : kWorked) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    reshape(c.w, c.h);
    const GlContext::Matrix p = GlContext::projection_matrix();

    // Field of view and aspect as the matrix encodes them.
    const double fovy = 2 * std::atan(1 / p[5]) * 180 / M_PI;
    EXPECT_NEAR(fovy, c.fovy, c.fovy_tol);
    EXPECT_NEAR(p[5] / p[0], c.aspect, c.aspect_tol);

    // The whole matrix against gluPerspective's, from the same construction
    // done here in double: near 1, far 10^7.
    const double zrad = 0.4 * std::sqrt(double(c.w) * c.w + 2.0 * c.h * c.h) - 0.5 * c.h;
    if (c.zrad_extra) {
      EXPECT_NEAR(zrad, c.zrad_extra, 0.005);
    }
    const double D = 3.0 * c.h;
    const double want_fovy = 2 * std::atan(c.h / (2 * (D - zrad))) * 180 / M_PI;
    const float aspect = 1 / (float(c.h) / c.w);
    expect_matrix_near(p, perspective(want_fovy, aspect, 1, 1e7), 1e-6);
  }
}

TEST_F(Projection, EyeLooksStraightDownAtTheMiddleOfTheScene) {
  record.is3d = 1;
  for (const Worked& c : kWorked) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    reshape(c.w, c.h);
    const GlContext::Matrix m = GlContext::modelview_matrix();
    const double cx = 0.5 * c.w, cy = 0.5 * c.h, D = 3.0 * c.h;

    // The eye goes to the origin, the centre straight ahead on -z, and the
    // scene's axes stay the view's axes: +x right, +y up.
    GlContext::Matrix want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -cx, -cy, -D, 1};
    expect_matrix_near(m, want, 1e-6);
    const auto eye = GlContext::transform(m, cx, cy, D);
    EXPECT_NEAR(eye[0], 0, 1e-3);
    EXPECT_NEAR(eye[1], 0, 1e-3);
    EXPECT_NEAR(eye[2], 0, 1e-3);
    const auto centre = GlContext::transform(m, cx, cy, -0.5 * c.h);
    EXPECT_NEAR(centre[0], 0, 1e-3);
    EXPECT_NEAR(centre[1], 0, 1e-3);
    EXPECT_NEAR(centre[2], -(D + 0.5 * c.h), 1e-3);
  }
}

// Through both matrices, the plane z = zrad_extra spans the window's height
// exactly, and the scene's plane z = 0 shows smaller, centred, with a margin.
TEST_F(Projection, PlaneAtZradExtraFillsTheHeight) {
  record.is3d = 1;
  for (const Worked& c : kWorked) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    reshape(c.w, c.h);
    const GlContext::Matrix p = GlContext::projection_matrix();
    const GlContext::Matrix m = GlContext::modelview_matrix();
    auto ndc = [&](double x, double y, double z) {
      const auto e = GlContext::transform(m, x, y, z);
      const auto q = GlContext::transform(p, e[0], e[1], e[2]);
      return std::array<double, 3>{q[0] / q[3], q[1] / q[3], q[2] / q[3]};
    };
    const double zrad = 0.4 * std::sqrt(double(c.w) * c.w + 2.0 * c.h * c.h) - 0.5 * c.h;
    EXPECT_NEAR(ndc(0.5 * c.w, 0, zrad)[1], -1, 1e-5);
    EXPECT_NEAR(ndc(0.5 * c.w, c.h, zrad)[1], 1, 1e-5);

    const auto low = ndc(0, 0, 0), high = ndc(c.w, c.h, 0), mid = ndc(0.5 * c.w, 0.5 * c.h, 0);
    EXPECT_NEAR(mid[0], 0, 1e-6);
    EXPECT_NEAR(mid[1], 0, 1e-6);
    const double D = 3.0 * c.h;
    const double shown = (D - zrad) / D; // the scene's share of the height
    EXPECT_NEAR(high[1], shown, 1e-5);
    EXPECT_NEAR(low[1], -shown, 1e-5);
    EXPECT_NEAR(high[0], shown, 1e-5); // same scale across: the aspect is the window's
    EXPECT_NEAR(low[0], -shown, 1e-5);
    EXPECT_LT(shown, 1);
  }
}

// Bounding box of the pixels with any red in them: x0, y0, x1, y1 inclusive,
// origin bottom left; all -1 when nothing is lit.
std::array<int, 4> lit_box(const std::vector<uint8_t>& rgba, int w, int h) {
  std::array<int, 4> box = {-1, -1, -1, -1};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (rgba[(size_t(y) * w + x) * 4] > 127) {
        if (box[0] < 0) box = {x, y, x, y};
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
  return box;
}

// The scene rectangle drawn in white over black, as a fresh frame shows it.
std::vector<uint8_t> draw_scene_rectangle(GlContext& gl, int w, int h) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glBegin(GL_QUADS);
  glVertex3f(0, 0, 0);
  glVertex3f(float(w), 0, 0);
  glVertex3f(float(w), float(h), 0);
  glVertex3f(0, float(h), 0);
  glEnd();
  return gl.read_back_buffer();
}

// In pixels: the scene rectangle appears centred, scaled by (D - zrad_extra) / D
// in both directions, and with no projection at all it fills the window.
TEST_F(Projection, SceneRectangleOnScreen) {
  for (auto [w, h] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    record.is3d = 1;
    reshape(w, h);
    const double zrad = 0.4 * std::sqrt(double(w) * w + 2.0 * h * h) - 0.5 * h;
    const double shown = (3.0 * h - zrad) / (3.0 * h);
    const auto box = lit_box(draw_scene_rectangle(*gl_, w, h), w, h);
    EXPECT_NEAR(box[0], 0.5 * w * (1 - shown), 1.0);
    EXPECT_NEAR(box[1], 0.5 * h * (1 - shown), 1.0);
    EXPECT_NEAR(box[2] + 1, 0.5 * w * (1 + shown), 1.0);
    EXPECT_NEAR(box[3] + 1, 0.5 * h * (1 + shown), 1.0);

    record.is3d = 0;
    reshape(w, h);
    EXPECT_EQ(lit_box(draw_scene_rectangle(*gl_, w, h), w, h),
              (std::array<int, 4>{0, 0, w - 1, h - 1}));
  }
  record.is3d = 1;
}

TEST_F(Projection, OrthographicWithoutThreeDimensions) {
  for (auto [w, h] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    record.is3d = 0;
    reshape(w, h);
    const GlContext::Matrix ortho = {2.0 / w, 0, 0, 0, 0, 2.0 / h, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    expect_matrix_near(GlContext::projection_matrix(), ortho, 1e-7);
    const GlContext::Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(GlContext::modelview_matrix(), identity);
  }
  record.is3d = 1;
}

} // namespace

// The scene camera, framing (the default) and filling: the picture's corners
// through the projection and the camera's eye, in normalised device
// coordinates. Filling, the picture reaches past every edge by the crop,
// evenly, on every aspect; framing, wide windows show a black frame.
TEST_F(Projection, FillCoversTheWindowAndCropsEvenly) {
  record.is3d = 1;
  wh_data* scene = static_cast<wh_data*>(record.data);
  struct Case {
    int w, h;
    bool fill;
    bool framed; // the default leaves a frame
  } cases[] = {
      {1920, 1080, false, true}, {2560, 1080, false, true}, {3840, 1080, false, true},
      {1920, 1080, true, false}, {2560, 1080, true, false}, {3840, 1080, true, false},
      {1280, 1024, true, false}, {800, 600, true, false},   {1080, 1920, true, false},
      {1, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.fill ? " fill" : ""));
    scene->fill = c.fill;
    reshape(c.w, c.h);
    scene->camera.position(c.w, c.h);
    const GlContext::Matrix p = GlContext::projection_matrix();
    const GlContext::Matrix m = GlContext::modelview_matrix();
    auto ndc = [&](double x, double y) {
      const auto e = GlContext::transform(m, x, y, 0);
      const auto q = GlContext::transform(p, e[0], e[1], e[2]);
      return std::array<double, 2>{q[0] / q[3], q[1] / q[3]};
    };
    const auto low = ndc(0, 0), high = ndc(c.w, c.h);
    if (c.fill) {
      const double reach = 1 / (1 - 2 * fill_crop); // the window is the middle 1 - 2 crop
      EXPECT_NEAR(high[0], reach, 1e-4);
      EXPECT_NEAR(high[1], reach, 1e-4);
      EXPECT_NEAR(low[0], -reach, 1e-4);
      EXPECT_NEAR(low[1], -reach, 1e-4);
    } else if (c.framed) {
      EXPECT_LT(high[0], 1);
      EXPECT_GT(low[0], -1);
    }
  }
  scene->fill = false;
}
