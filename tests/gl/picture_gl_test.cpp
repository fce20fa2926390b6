// The escape-time picture in a real GL context: palette, pixel layout, texture
// size and set-up, when the pixels are uploaded, what reshape touches, and what
// a frame shows, from the first generation to the transparent inside.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gl_context.h"
#include "orbitane.h"

namespace {

class PictureGl : public GlTest {
protected:
  // Scene coordinates = window pixels, with the blending every frame uses.
  void frame_setup(GLubyte bg_r, GLubyte bg_g, GLubyte bg_b) {
    gl->pixel_projection();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(bg_r / 255.0f, bg_g / 255.0f, bg_b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Level 0 of the picture's texture, RGBA bytes, rows from t = 0 up.
  static std::vector<rgba_rec> texels(const brot_grid_gl& p, int* w = nullptr, int* h = nullptr) {
    GLint tw = 0, th = 0;
    glBindTexture(GL_TEXTURE_2D, p.tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    std::vector<rgba_rec> out(size_t(tw) * size_t(th));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (w) *w = tw;
    if (h) *h = th;
    return out;
  }

  // Counts the pixels of the window rectangle [x0, x1) x [y0, y1) whose colour
  // differs from (r, g, b).
  int pixels_not(int x0, int y0, int x1, int y1, int r, int g, int b) {
    std::vector<uint8_t> px = gl->read_pixels(x0, y0, x1 - x0, y1 - y0);
    int bad = 0;
    for (size_t k = 0; k < px.size(); k += 4)
      bad += px[k] != r || px[k + 1] != g || px[k + 2] != b;
    return bad;
  }
};

bool same(const rgba_rec& a, const rgba_rec& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string show(const rgba_rec& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
         ", " + std::to_string(c.a) + ")";
}

#define EXPECT_SAME_RGBA(a, b) EXPECT_TRUE(same((a), (b))) << show(a) << " vs " << show(b)

TEST_F(PictureGl, Palette) {
  brot_grid grid = region_grid(2, 2);
  brot_grid_gl p(grid, 2, 2);
  ASSERT_EQ(p.colors.size(), 97u);
  EXPECT_SAME_RGBA(p.colors[0], (rgba_rec{153, 45, 45, 255}));
  EXPECT_SAME_RGBA(p.colors[32], (rgba_rec{40, 40, 136, 255}));
  EXPECT_SAME_RGBA(p.colors[64], (rgba_rec{35, 119, 35, 255}));
  EXPECT_SAME_RGBA(p.colors[95], (rgba_rec{102, 38, 34, 255}));
  EXPECT_SAME_RGBA(p.colors[96], (rgba_rec{0, 0, 0, 0}));
  for (int i = 0; i < 96; i++)
    EXPECT_EQ(p.colors[i].a, 255) << "entry " << i;
}

// Sample [i][j] lands in image row ny - 1 - j, column i. The palette is
// replaced by distinct colours, so that any misplaced sample shows.
TEST_F(PictureGl, RecolorLayout) {
  const int nx = 37, ny = 3; // wider than one band of the repaint
  brot_grid grid(-1.0f, -0.5f, 0.5f, 0.5f, nx, ny);
  brot_grid_gl p(grid, nx, ny);
  ASSERT_EQ(p.pixels.size(), size_t(nx * ny));
  for (int k = 0; k <= generation_limit; k++)
    p.colors[k] = rgba_rec{GLubyte(k), GLubyte(255 - k), GLubyte(k * 2), GLubyte(k + 100)};
  auto gen = [](int i, int j) { return (i * ny + j) % (generation_limit + 1); };
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      grid.points[i][j].generation = gen(i, j);

  p.stale = false;
  p.recolor();
  EXPECT_TRUE(p.stale);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      EXPECT_SAME_RGBA(p.pixels[size_t((ny - 1 - j) * nx + i)], p.colors[gen(i, j)])
          << "sample [" << i << "][" << j << "]";
}

// Power-of-two texture of at least 2 x 2 holding the picture at its origin;
// linear filtering, clamped, level 0 only.
TEST_F(PictureGl, TextureSize) {
  struct Size {
    int nx, ny, tw, th;
    float use_w, use_h;
  };
  const Size sizes[] = {
      {1, 1, 2, 2, 0.5f, 0.5f},
      {2, 3, 2, 4, 1.0f, 0.75f},
      {680, 510, 1024, 512, 0.6640625f, 0.99609375f},
      {1025, 2, 2048, 2, 1025 / 2048.0f, 1.0f},
      {5, 1024, 8, 1024, 0.625f, 1.0f},
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.nx << " x " << s.ny);
    brot_grid grid = region_grid(s.nx, s.ny);
    brot_grid_gl p(grid, 680, 510);
    EXPECT_EQ(p.tex_use_w, s.use_w);
    EXPECT_EQ(p.tex_use_h, s.use_h);
    EXPECT_EQ(p.width, 680);
    EXPECT_EQ(p.height, 510);
    EXPECT_NE(p.tex, 0u);
    ASSERT_EQ(glIsTexture(p.tex), GL_TRUE);
    glBindTexture(GL_TEXTURE_2D, p.tex);
    GLint tw = 0, th = 0, level1 = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
    EXPECT_EQ(tw, s.tw);
    EXPECT_EQ(th, s.th);
    EXPECT_EQ(level1, 0) << "no mipmaps";
    GLint param = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &param);
    EXPECT_EQ(param, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &param);
    EXPECT_EQ(param, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &param);
    EXPECT_EQ(param, GL_CLAMP);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &param);
    EXPECT_EQ(param, GL_CLAMP);
    EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
  }
}

// The texture starts transparent black everywhere; the first draw uploads the
// picture into its corner, and the texels beyond it stay cleared.
TEST_F(PictureGl, TexelsOutsideThePictureAreCleared) {
  const int nx = 3, ny = 5; // texture 4 x 8
  brot_grid grid(-0.2f, -0.2f, 0.2f, 0.2f, nx, ny);
  brot_grid_gl p(grid, nx, ny);
  int tw = 0, th = 0;
  std::vector<rgba_rec> tex = texels(p, &tw, &th);
  ASSERT_EQ(tw, 4);
  ASSERT_EQ(th, 8);
  for (const rgba_rec& t : tex)
    EXPECT_SAME_RGBA(t, (rgba_rec{0, 0, 0, 0}));

  frame_setup(0, 0, 0);
  p.draw();
  tex = texels(p);
  for (int t = 0; t < th; t++)
    for (int s = 0; s < tw; s++) {
      const rgba_rec want = s < nx && t < ny ? p.colors[0] : rgba_rec{0, 0, 0, 0};
      EXPECT_SAME_RGBA(tex[size_t(t * tw + s)], want) << "texel " << s << ", " << t;
    }
}

// Uploads happen on the first draw and after each repaint, never otherwise:
// junk written into the texture behind the picture's back survives a draw
// without a repaint in between.
TEST_F(PictureGl, UploadsOnlyWhenStale) {
  const int nx = 4, ny = 4;
  brot_grid grid(-0.2f, -0.2f, 0.2f, 0.2f, nx, ny);
  brot_grid_gl p(grid, 100, 100);
  EXPECT_TRUE(p.stale);
  frame_setup(0, 0, 0);

  p.draw();
  EXPECT_FALSE(p.stale);
  std::vector<rgba_rec> tex = texels(p);
  EXPECT_SAME_RGBA(tex[0], p.colors[0]);

  const std::vector<rgba_rec> junk(nx * ny, rgba_rec{1, 2, 3, 4});
  glBindTexture(GL_TEXTURE_2D, p.tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, nx, ny, GL_RGBA, GL_UNSIGNED_BYTE, junk.data());
  p.draw();
  EXPECT_FALSE(p.stale);
  tex = texels(p);
  EXPECT_SAME_RGBA(tex[0], junk[0]);
  EXPECT_SAME_RGBA(tex[size_t(3 * 4 + 3)], junk[0]);

  p.recolor();
  EXPECT_TRUE(p.stale);
  p.draw();
  EXPECT_FALSE(p.stale);
  tex = texels(p);
  EXPECT_SAME_RGBA(tex[0], p.colors[0]);
  EXPECT_SAME_RGBA(tex[size_t(3 * 4 + 3)], p.colors[0]);
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

// A fresh picture shows colors[0] over the whole rectangle (0, 0) .. (width,
// height) and nothing beyond it.
TEST_F(PictureGl, FreshPictureShowsTheFirstColour) {
  brot_grid grid = region_grid(68, 51);
  brot_grid_gl p(grid, 680, 510);
  p.reshape(400, 300);
  frame_setup(0, 0, 255);
  p.draw();
  // Inside, away from the edges where filtering mixes in the cleared texels.
  EXPECT_EQ(pixels_not(4, 4, 396, 296, 153, 45, 45), 0);
  // Beyond the rectangle: the background.
  EXPECT_EQ(pixels_not(404, 0, 640, 480, 0, 0, 255), 0);
  EXPECT_EQ(pixels_not(0, 304, 640, 480, 0, 0, 255), 0);
}

// Reshape changes the drawn rectangle only: the pixel buffer, the upload flag
// and the texture stay as they are.
TEST_F(PictureGl, ReshapeOnlyResizesTheRectangle) {
  brot_grid grid(-0.2f, -0.2f, 0.2f, 0.2f, 6, 4);
  brot_grid_gl p(grid, 680, 510);
  frame_setup(0, 0, 255);
  p.draw();
  const std::vector<rgba_rec> pixels = p.pixels;
  const std::vector<rgba_rec> tex = texels(p);

  p.reshape(200, 100);
  EXPECT_EQ(p.width, 200);
  EXPECT_EQ(p.height, 100);
  EXPECT_FALSE(p.stale);
  ASSERT_EQ(p.pixels.size(), pixels.size());
  EXPECT_EQ(std::memcmp(p.pixels.data(), pixels.data(), pixels.size() * sizeof(rgba_rec)), 0);
  const std::vector<rgba_rec> tex_after = texels(p);
  EXPECT_EQ(std::memcmp(tex_after.data(), tex.data(), tex.size() * sizeof(rgba_rec)), 0);

  frame_setup(0, 0, 255);
  p.draw();
  // Inside, a texel (33 x 25 pixels) away from the edges, where linear
  // filtering mixes in the cleared texels beyond the picture.
  EXPECT_EQ(pixels_not(34, 25, 166, 75, 153, 45, 45), 0);
  EXPECT_EQ(pixels_not(204, 0, 640, 480, 0, 0, 255), 0);
  EXPECT_EQ(pixels_not(0, 104, 640, 480, 0, 0, 255), 0);
}

// Around c = 0 every orbit stays inside: after 95 generations the picture is
// colors[95], after the 96th it is transparent and the background shows.
TEST_F(PictureGl, FinishedInsideIsTransparent) {
  brot_grid grid(-0.2f, -0.2f, 0.2f, 0.2f, 8, 8);
  brot_grid_gl p(grid, 300, 200);
  for (int g = 0; g < 95; g++)
    grid.iterate();
  p.recolor();
  frame_setup(0, 128, 0);
  p.draw();
  EXPECT_EQ(pixels_not(38, 25, 262, 175, 102, 38, 34), 0); // a texel in from the edges

  grid.iterate();
  ASSERT_EQ(grid.points[3][3].generation, 96);
  p.recolor();
  frame_setup(0, 128, 0);
  p.draw();
  EXPECT_EQ(pixels_not(0, 0, 640, 480, 0, 128, 0), 0);
  EXPECT_EQ(texels(p)[0].a, 0);
}

// The escape-time picture over the scene's region, at a coarse resolution:
// every sample whose neighbours share its generation shows colors[generation]
// at its texel's centre, escaped samples in the colour of their escape and the
// inside in the current generation's; after the last generation the inside is
// transparent and the escaped samples keep their colours.
TEST_F(PictureGl, EscapeTimesAfterManyGenerations) {
  const int nx = 58, ny = 48, W = 580, H = 480;
  brot_grid grid = region_grid(nx, ny);
  brot_grid_gl p(grid, W, H);
  p.reshape(W, H);

  // Checks every sample with a uniform 3 x 3 neighbourhood; returns the
  // generations seen.
  auto check = [&](int gens) {
    p.recolor();
    frame_setup(0, 0, 255);
    p.draw();
    std::vector<uint8_t> px = gl->read_pixels(0, 0, W, H);
    std::vector<int> seen(generation_limit + 1, 0);
    for (int i = 1; i + 1 < nx; i++)
      for (int j = 1; j + 1 < ny; j++) {
        const int g = grid.points[i][j].generation;
        bool uniform = true;
        for (int di = -1; di <= 1; di++)
          for (int dj = -1; dj <= 1; dj++)
            uniform = uniform && grid.points[i + di][j + dj].generation == g;
        if (!uniform) continue;
        seen[g]++;
        // Image row ny - 1 - j is drawn upward from y = 0.
        const int x = (2 * i + 1) * W / (2 * nx), y = (2 * (ny - 1 - j) + 1) * H / (2 * ny);
        const uint8_t* got = &px[size_t(y * W + x) * 4];
        const rgba_rec want = g == generation_limit ? rgba_rec{0, 0, 255, 255} : p.colors[g];
        EXPECT_TRUE(got[0] == want.r && got[1] == want.g && got[2] == want.b)
            << "after " << gens << " generations, sample [" << i << "][" << j << "] (generation "
            << g << ") shows " << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2]);
      }
    return seen;
  };

  for (int g = 0; g < 10; g++)
    grid.iterate();
  std::vector<int> seen = check(10);
  EXPECT_GT(seen[10], 20) << "the inside, still at the current generation";
  int escaped_kinds = 0;
  for (int g = 1; g < 10; g++)
    escaped_kinds += seen[g] > 0;
  EXPECT_GE(escaped_kinds, 3);

  for (int g = 10; g < 96; g++)
    grid.iterate();
  seen = check(96);
  EXPECT_GT(seen[96], 20) << "the inside, now transparent";
}

} // namespace
