// The picture layer from its copy: brot_grid_gl::draw keeps what the filtered
// quad drew and puts that back on later frames. Whatever changed between two
// frames (a new picture, the rectangle, the projection, the viewport, the
// clear colour, the blending), draw() must show exactly what the quad itself
// would, pixel for pixel; and while nothing changed it must really reuse the
// copy instead of drawing the quad again.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <GL/glu.h>
#include <gtest/gtest.h>

#include "fingerprint.h"
#include "scene_fixture.h"

namespace {

class PictureCopy : public SceneTest {
protected:
  // The scene's region at a coarse resolution, some generations in: escaped
  // samples in several colours, the inside still opaque.
  PictureCopy() : grid(region_grid(58, 48)) {}

  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return; // no display: the failure says so
    for (int g = 0; g < 10; g++)
      grid.iterate();
    picture = std::make_unique<brot_grid_gl>(grid, 580, 480);
    gl->pixel_projection();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POLYGON_SMOOTH);
    glClearColor(0, 0, 1, 1);
  }
  void TearDown() override {
    if (picture) {
      picture->copy.drop();
      glDeleteTextures(1, &picture->tex);
    }
    picture.reset();
    SceneTest::TearDown();
  }

  // A frame with the layer drawn by draw() (the copy) or by the quad itself.
  std::vector<uint8_t> frame(bool quad) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (quad)
      picture->draw_quad();
    else
      picture->draw();
    std::vector<uint8_t> px = gl->read_back_buffer();
    gl->swap();
    return px;
  }

  brot_grid grid;
  std::unique_ptr<brot_grid_gl> picture;
};

// One change after another, each followed by two frames of draw(): the one
// that notices the change and the one after it, both against the quad's. The
// viewport is the whole window, as the program sets it, except in the last
// row, where draw() has to fall back on the quad.
TEST_F(PictureCopy, ShowsWhatTheQuadDrawsAfterEveryKindOfChange) {
  struct change {
    const char* what;
    std::function<void()> apply;
    bool copied; // draw() works from the copy afterwards
  };
  const change changes[] = {
      {"nothing yet", [] {}, true},
      {"nothing", [] {}, true},
      {"a new picture",
       [&] {
         for (int g = 0; g < 5; g++)
           grid.iterate();
         picture->recolor();
       },
       true},
      {"the rectangle", [&] { picture->reshape(400, 300); }, true},
      {"the clear colour", [] { glClearColor(0, 0.5f, 0, 1); }, true},
      {"the model-view matrix", [] { glTranslatef(37, 11, 0); }, true},
      {"the projection",
       [] {
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         gluPerspective(40, 640.0 / 480, 1, 10000);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         gluLookAt(290, 240, 700, 290, 240, 0, 0, 1, 0);
       },
       true},
      {"the window's size",
       [&] {
         gl->resize(560, 420);
         glViewport(0, 0, 560, 420);
       },
       true},
      {"blending off", [] { glDisable(GL_BLEND); }, true},
      {"the blend function",
       [] {
         glEnable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ONE);
       },
       true},
      {"polygon smoothing off", [] { glDisable(GL_POLYGON_SMOOTH); }, true},
      {"the texture environment", [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD); },
       true},
      {"a viewport off the corner", [] { glViewport(16, 8, 500, 400); }, false},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    const std::vector<uint8_t> noticed = frame(false);
    const std::vector<uint8_t> after = frame(false);
    EXPECT_EQ(picture->copy.fbo() != 0, c.copied);
    const std::vector<uint8_t> want = frame(true); // last: it would take a stale upload
    EXPECT_EQ(pixels_differing(noticed, want), 0u) << "the frame after the change";
    EXPECT_EQ(pixels_differing(after, want), 0u) << "the frame after that";
  }
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

// Beyond a 4K screen's worth of pixels the copy would cost more memory than
// it saves time: the quad is drawn, and a copy made at a smaller size is let
// go.
TEST_F(PictureCopy, NoCopyBeyondFourKPixels) {
  frame(false);
  ASSERT_NE(picture->copy.fbo(), 0u);
  struct size_case {
    int w, h;
    bool copied;
  };
  const size_case cases[] = {
      {3840, 2160, true}, {3841, 2160, false}, {5000, 600, true}, {640, 480, true}};
  for (const size_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    gl->resize(c.w, c.h);
    gl->pixel_projection();
    const std::vector<uint8_t> got = frame(false);
    EXPECT_EQ(picture->copy.fbo() != 0, c.copied);
    EXPECT_EQ(pixels_differing(frame(false), got), 0u);
    EXPECT_EQ(pixels_differing(frame(true), got), 0u);
  }
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

// Junk written into the texture behind the picture's back reaches the quad at
// once, but not draw() as long as nothing it depends on changed: the frames
// come from the copy. A repaint brings the picture back into both.
TEST_F(PictureCopy, ReusesTheCopyWhileNothingChanged) {
  const std::vector<uint8_t> first = frame(false);
  ASSERT_NE(picture->copy.fbo(), 0u) << "this renderer should have framebuffer objects";

  const std::vector<rgba_rec> junk(size_t(grid.nx) * size_t(grid.ny), rgba_rec{1, 200, 3, 255});
  glBindTexture(GL_TEXTURE_2D, picture->tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, grid.nx, grid.ny, GL_RGBA, GL_UNSIGNED_BYTE, junk.data());
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(pixels_differing(frame(false), first), 0u) << "frame " << k;
  EXPECT_GT(pixels_differing(frame(true), first), 100000u) << "the quad shows the junk";

  picture->recolor();
  EXPECT_EQ(pixels_differing(frame(false), first), 0u);
  EXPECT_EQ(pixels_differing(frame(true), first), 0u);
}

// The same through the portable layer, as the program draws: the camera sets
// the model-view matrix again every frame, and the copy must still be reused
// while no step and no reshape came in between. Junk in the texture shows only
// where the quad is drawn again, as after a reshape; a commit's new picture
// shows on the next frame.
TEST_F(PictureCopy, TheProgramsFramesReuseTheCopyBetweenStepsAndReshapes) {
  ProgramScreen program = screen(20240601u);
  wh_data* scene = program.scene.get();
  auto frame = [&] { return SceneTest::frame(program); };
  auto spoil_texture = [&] {
    const brot_grid& g = scene->grid;
    const std::vector<rgba_rec> junk(size_t(g.nx) * size_t(g.ny), rgba_rec{1, 200, 3, 255});
    glBindTexture(GL_TEXTURE_2D, scene->grid_gl.tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g.nx, g.ny, GL_RGBA, GL_UNSIGNED_BYTE, junk.data());
  };
  // Pixels of the junk's green in a frame.
  auto junk_pixels = [](const std::vector<uint8_t>& px) {
    size_t n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      n += px[i] == 1 && px[i + 1] == 200 && px[i + 2] == 3;
    return n;
  };

  const std::vector<uint8_t> first = frame();
  spoil_texture();
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(pixels_differing(frame(), first), 0u) << "frame " << k;

  program.reshape(gl->width(), gl->height());
  EXPECT_GT(junk_pixels(frame()), 100000u) << "a reshape draws the quad again";

  // The commit's new picture is on the next frame, as a frame that has to draw
  // the quad anyway shows it.
  for (int step = 1; step <= cycle_steps; step++)
    program.step();
  ASSERT_TRUE(scene->grid_gl.stale) << "the cycle's last step commits a generation";
  const std::vector<uint8_t> after_commit = frame();
  scene->grid_gl.copy.forget();
  EXPECT_EQ(pixels_differing(after_commit, frame()), 0u);
  EXPECT_EQ(junk_pixels(after_commit), 0u);
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

} // namespace

namespace {

// Window sizes for the sweep: the sizes that once came out different, the
// corners of the range, odd, very wide and very tall ones, and pseudo-random
// ones (a fixed sequence, so that every run sweeps the same).
std::vector<std::pair<int, int>> sweep_sizes() {
  std::vector<std::pair<int, int>> sizes = {
      {1373, 772}, {622, 91}, {98, 841}, {222, 798}, {687, 1009},  {1, 1},       {2, 1},
      {1, 2},      {3, 3},    {17, 5},   {800, 600}, {1280, 1024}, {1920, 1080}, {1023, 767},
      {4000, 7},   {7, 3000}, {3000, 1}, {1, 2000},  {3840, 2160}, {3841, 2160}, {2160, 3840}};
  uint32_t r = 12345;
  auto next = [&r](int n) {
    r = r * 1103515245u + 12345u;
    return 1 + int((r >> 8) % uint32_t(n));
  };
  while (sizes.size() < 220)
    sizes.push_back({next(2600), next(1700)});
  return sizes;
}

} // namespace

// At every size the layer from draw() is the quad's, pixel for pixel, under
// the program's own projection and eye; beyond 4K pixels draw() draws the
// quad itself. Sizes where the quad's edges fall on pixel centres once came
// out with the picture's top and bottom edge rows swapped.
TEST_F(PictureCopy, EqualsTheQuadAtEverySize) {
  ProgramScreen program = screen(20240601u);
  wh_data* scene = program.scene.get();
  for (int step = 0; step < 300; step++) // ten generations: many colours
    program.step();
  brot_grid_gl& layer = scene->grid_gl;
  layer.take(); // the quad shows the picture last taken, as draw() would take it
  int copied = 0;
  for (auto [w, h] : sweep_sizes()) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    reshape(program, w, h);
    scene->move_before_draw();
    gl->swap(); // the driver takes the new size at the first draw after a swap
    glClear(GL_COLOR_BUFFER_BIT);
    layer.draw_quad();
    const std::vector<uint8_t> quad = gl->read_back_buffer();
    glClear(GL_COLOR_BUFFER_BIT);
    layer.draw();
    const std::vector<uint8_t> got = gl->read_back_buffer();
    const bool within = (long long)w * h <= 3840LL * 2160;
    EXPECT_EQ(layer.copy.fbo() != 0, within) << "the copy is used up to 4K pixels, not beyond";
    copied += layer.copy.fbo() != 0;
    EXPECT_EQ(pixels_differing(got, quad), 0u);
  }
  EXPECT_GE(copied, 200) << "too few sizes checked";
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}
