// The frames-per-second overlay and its font. The overlay draws into the
// module's frame, so it must show nothing before it has been computed once,
// put exactly its text and the text's shadow in the lower left corner
// whatever state the scene left, and hand the next frame back exactly the GL
// state it found. The glyphs are checked against pictures drawn here, apart
// from the font's own, and against each other.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "font.h"
#include "fps.h"
#include "gl_context.h"

namespace {
long long now_micros = 0;
} // namespace

// The host's clock, played by the tests: the overlay's seconds pass when they say.
long long monotonic_micros() {
  return now_micros;
}

namespace {

// The font's cell as designed: a 6-pixel advance and a 13-pixel line, from 2
// rows below the baseline.
const int kCellWidth = 6, kCellHeight = 13, kBelowBaseline = 2;
const int kWidth = 640, kHeight = 480; // the fixture's window

typedef std::vector<std::string> Picture; // rows from the top down

// A rectangle of the back buffer as characters: '#' white (text), 'o' black
// (its shadow), '.' anything else, such as the grey the tests clear to.
Picture picture(const GlContext& gl, int x, int y, int w, int h) {
  const std::vector<uint8_t> rgba = gl.read_pixels(x, y, w, h);
  Picture p(h, std::string(w, '.'));
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const uint8_t* px = &rgba[4 * ((h - 1 - row) * w + col)];
      if (std::min({px[0], px[1], px[2]}) >= 250) p[row][col] = '#';
      if (std::max({px[0], px[1], px[2]}) <= 5) p[row][col] = 'o';
    }
  return p;
}

Picture whole_window(const GlContext& gl) {
  return picture(gl, 0, 0, kWidth, kHeight);
}

// Everything in a whole-window picture that is not the grey background:
// left, bottom, right, top in window pixels.
typedef std::array<int, 4> Box;
const Box kNothing = {kWidth, kHeight, -1, -1};
Box lit_box(const Picture& p) {
  Box box = kNothing;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col)
      if (p[row][col] != '.') {
        const int y = kHeight - 1 - row;
        box = {std::min(box[0], col), std::min(box[1], y), std::max(box[2], col),
               std::max(box[3], y)};
      }
  return box;
}

void clear_to_grey() {
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Draws `text` in white with the font, the baseline's left end at window pixel (x, y).
void draw_white(const GlContext& gl, GLuint lists, int x, int y, const std::string& text) {
  gl.pixel_projection();
  glColor3f(1, 1, 1);
  glRasterPos2i(x, y);
  font_draw(lists, text.c_str());
}

float raster_x() {
  GLfloat pos[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
  return pos[0];
}

class FpsOverlayTest : public GlTest {};

struct GlyphCase {
  char c;
  Picture cell; // kCellWidth x kCellHeight; the baseline is the third row from the bottom
};

// A capital that shows any flip or mirror, a descender, the digit that must
// not pass for an O, a glyph of the overlay's own text, the last glyph, and
// the space, which draws nothing but still advances.
const GlyphCase kGlyphs[] = {
    {'F',
     {"......", "......", "#####.", "#.....", "#.....", "#.....", "####..", "#.....", "#.....",
      "#.....", "#.....", "......", "......"}},
    {'g',
     {"......", "......", "......", "......", "......", ".####.", "#...#.", "#...#.", "#...#.",
      "#...#.", ".####.", "....#.", ".###.."}},
    {'0',
     {"......", "......", ".###..", "#...#.", "#...#.", "#..##.", "#.#.#.", "##..#.", "#...#.",
      "#...#.", ".###..", "......", "......"}},
    {'%',
     {"......", "......", "##....", "##..#.", "...#..", "...#..", "..#...", ".#....", ".#....",
      "#..##.", "...##.", "......", "......"}},
    {'~',
     {"......", "......", "......", "......", "......", ".##.#.", "#..#..", "......", "......",
      "......", "......", "......", "......"}},
    {' ',
     {"......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......", "......", "......", "......"}},
};

TEST_F(FpsOverlayTest, GlyphsAreDrawnAsDesigned) {
  // The lists are made under whatever pixel storage the scene left; the
  // glyphs must not depend on it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  const GLuint lists = font_make_lists();
  ASSERT_NE(lists, 0u);
  const int x = 20, y = 30;
  for (const GlyphCase& g : kGlyphs) {
    SCOPED_TRACE(std::string("glyph '") + g.c + "'");
    clear_to_grey();
    draw_white(*gl, lists, x, y, std::string(1, g.c));
    EXPECT_EQ(picture(*gl, x, y - kBelowBaseline, kCellWidth, kCellHeight), g.cell);
    EXPECT_EQ(raster_x(), x + kCellWidth) << "advance";
  }
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(FpsOverlayTest, EveryGlyphIsItsOwnAndKeepsToItsCell) {
  const GLuint lists = font_make_lists();
  ASSERT_NE(lists, 0u);
  std::string all;
  for (char c = 32; c < 127; ++c)
    all += c;
  const int x = 10, y = 100;
  clear_to_grey();
  draw_white(*gl, lists, x, y, all);
  EXPECT_EQ(raster_x(), x + kCellWidth * int(all.size())) << "advance";

  Picture rest = whole_window(*gl);
  const int top = kHeight - kCellHeight - (y - kBelowBaseline); // the cells' top row in `rest`
  std::set<Picture> seen;
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(std::string("glyph '") + all[i] + "'");
    const int left = x + kCellWidth * int(i);
    Picture cell;
    for (int row = top; row < top + kCellHeight; ++row) {
      cell.push_back(rest[row].substr(left, kCellWidth));
      rest[row].replace(left, kCellWidth, kCellWidth, '.');
    }
    const bool lit = std::any_of(cell.begin(), cell.end(),
                                 [](const std::string& r) { return r.find('#') != r.npos; });
    EXPECT_EQ(lit, all[i] != ' ');
    // The cell's last column stays blank, so neighbouring glyphs never touch.
    for (const std::string& r : cell)
      EXPECT_EQ(r.back(), '.');
    EXPECT_TRUE(seen.insert(cell).second) << "looks like an earlier glyph";
  }
  EXPECT_EQ(lit_box(rest), kNothing) << "pixels outside the glyphs' cells";
  // Characters outside printable ASCII show as '?' rather than as nothing or
  // some other display list of the context.
  clear_to_grey();
  draw_white(*gl, lists, x, y, "?");
  const Picture question = whole_window(*gl);
  ASSERT_NE(lit_box(question), kNothing);
  for (const char* odd : {"\x7f", "\x1f", "\xe9"}) {
    clear_to_grey();
    draw_white(*gl, lists, x, y, odd);
    EXPECT_TRUE(whole_window(*gl) == question) << "character " << int(odd[0]);
  }
}

// The text and its shadow as the overlay must draw them: `text` (white
// pixels only) again one pixel right and one down, in black, underneath.
Picture with_shadow(const Picture& text) {
  Picture p = text;
  for (size_t row = 1; row < p.size(); ++row)
    for (size_t col = 1; col < p[row].size(); ++col)
      if (p[row][col] != '#' && text[row - 1][col - 1] == '#') p[row][col] = 'o';
  return p;
}

// What a frame's GL state may be when the overlay is drawn over it.
struct SceneCase {
  const char* name; // the test's name
  void (*leave)();
};

// Everything that would move, tint, hide or texture the text if the overlay
// kept it: an offset viewport, a perspective projection, a moved model-view,
// a red texture, additive blending, a depth buffer the text would fail,
// lighting, fog, and the module's own pixel storage.
void scene_state() {
  glViewport(5, 6, 300, 200);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30, 1.3, 1, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(3, 4, -5);
  glRotatef(20, 0, 0, 1);
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const GLubyte red[4] = {255, 0, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE); // adding would wash the shadow out
  glColor4f(1, 0, 0, 0.5f);
  glClearDepth(0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  const GLfloat fog[4] = {1, 0, 0, 1};
  glFogfv(GL_FOG_COLOR, fog);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, -2); // all fog even at the eye, where the overlay's text is
  glFogf(GL_FOG_END, -1);
  glEnable(GL_FOG);
  glEnable(GL_CULL_FACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void PrintTo(const SceneCase& s, std::ostream* os) {
  *os << s.name;
}

const SceneCase kScenes[] = {{"FreshContext", [] {}}, {"SceneState", scene_state}};

class FpsOverlaySceneTest : public GlTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(FpsOverlaySceneTest, NothingBeforeTheFirstComputeThenTheTextInTheLowerLeftCorner) {
  // The text before the first second has passed, drawn by the font alone.
  clear_to_grey();
  draw_white(*gl, font_make_lists(), 10, 12, "FPS: --  CPU: --%");
  const Picture text = whole_window(*gl);

  fps_state* fps = fps_new();
  clear_to_grey();
  GetParam().leave();
  fps_draw(fps, kWidth, kHeight);
  EXPECT_EQ(lit_box(whole_window(*gl)), kNothing) << "drawn before the first compute";

  fps_compute(fps);
  fps_draw(fps, kWidth, kHeight);
  const Picture shown = whole_window(*gl);
  // 17 glyphs 6 pixels apart 10 pixels in from the corner, capitals 9 rows
  // high on a baseline 12 pixels up, and the shadow down and to the right.
  EXPECT_EQ(lit_box(shown), (Box{10, 11, 111, 20}));
  // Pixel for pixel, the rows the text stands in (a whole picture would
  // flood a failure's message).
  const Picture want = with_shadow(text);
  for (int y = 11; y <= 20; ++y)
    EXPECT_EQ(shown[kHeight - 1 - y], want[kHeight - 1 - y]) << "row " << y;
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Scenes, FpsOverlaySceneTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FpsOverlayTest, TextGivesTheFramesOfTheLastSecond) {
  now_micros = 7000000;
  fps_state* fps = fps_new();
  EXPECT_TRUE(fps_due(fps)) << "before the first frame";
  fps_compute(fps); // the first frame starts the first second
  EXPECT_FALSE(fps_due(fps));
  for (int frame = 1; frame < 20; ++frame) {
    now_micros += 50000;
    fps_compute(fps);
  }
  now_micros += 49999;
  EXPECT_FALSE(fps_due(fps)) << "a microsecond before the second is out";
  now_micros += 1;
  EXPECT_TRUE(fps_due(fps));
  fps_compute(fps); // the 20th frame, at the end of the second
  EXPECT_FALSE(fps_due(fps)) << "the next second has begun";

  clear_to_grey();
  fps_draw(fps, kWidth, kHeight);
  // The white of the first 16 glyphs, from the baseline up; the CPU load
  // after them is this process's own and varies.
  const std::string shown_prefix = "FPS: 20.0  CPU: ";
  const int w = kCellWidth * int(shown_prefix.size()), h = kCellHeight - kBelowBaseline;
  Picture shown = picture(*gl, 10, 12, w, h);
  for (std::string& row : shown)
    std::replace(row.begin(), row.end(), 'o', '.');
  clear_to_grey();
  draw_white(*gl, font_make_lists(), 10, 12, shown_prefix);
  EXPECT_EQ(shown, picture(*gl, 10, 12, w, h));
}

struct State {
  GlContext::Matrix projection, modelview;
  std::array<int, 4> viewport;
  std::array<float, 4> color, raster_position, raster_color;
  std::vector<GLboolean> enabled;
  GLint matrix_mode, blend_src, blend_dst, shade_model, mv_depth, proj_depth;
  GLint unpack_alignment, unpack_lsb_first;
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
  glGetFloatv(GL_CURRENT_RASTER_POSITION, s.raster_position.data());
  glGetFloatv(GL_CURRENT_RASTER_COLOR, s.raster_color.data());
  for (GLenum cap : kCaps)
    s.enabled.push_back(glIsEnabled(cap));
  glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
  glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
  glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
  glGetIntegerv(GL_SHADE_MODEL, &s.shade_model);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.mv_depth);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.proj_depth);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpack_alignment);
  glGetIntegerv(GL_UNPACK_LSB_FIRST, &s.unpack_lsb_first);
  glGetFloatv(GL_LINE_WIDTH, &s.line_width);
  return s;
}

TEST_F(FpsOverlayTest, LeavesTheSceneStateAsItFoundIt) {
  // A frame's state as the scene leaves it, with every value unlike the overlay's own.
  glViewport(5, 6, 300, 200);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.75f, 0.25f, 0.5f, 0.25f);
  glRasterPos2f(0.5f, 0.25f); // window pixel (230, 131), in that colour
  glMatrixMode(GL_PROJECTION);
  gluPerspective(30, 1.3, 1, 1000);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(3, 4, -5);
  glRotatef(20, 0, 0, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_POLYGON_SMOOTH);
  glShadeModel(GL_SMOOTH);
  glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
  glLineWidth(2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  const State before = snapshot();

  fps_state* fps = fps_new();
  fps_compute(fps); // makes the font's lists
  fps_draw(fps, 640, 480);
  const State after = snapshot();

  EXPECT_EQ(after.projection, before.projection);
  EXPECT_EQ(after.modelview, before.modelview);
  EXPECT_EQ(after.viewport, before.viewport);
  EXPECT_EQ(after.color, before.color);
  EXPECT_EQ(after.raster_position, before.raster_position);
  EXPECT_EQ(after.raster_color, before.raster_color);
  EXPECT_EQ(after.enabled, before.enabled);
  EXPECT_EQ(after.matrix_mode, before.matrix_mode);
  EXPECT_EQ(after.blend_src, before.blend_src);
  EXPECT_EQ(after.blend_dst, before.blend_dst);
  EXPECT_EQ(after.shade_model, before.shade_model);
  EXPECT_EQ(after.mv_depth, before.mv_depth);
  EXPECT_EQ(after.proj_depth, before.proj_depth);
  EXPECT_EQ(after.unpack_alignment, before.unpack_alignment);
  EXPECT_EQ(after.unpack_lsb_first, before.unpack_lsb_first);
  EXPECT_EQ(after.line_width, before.line_width);
  EXPECT_EQ(GlContext::take_error(), GLenum(GL_NO_ERROR));
}

} // namespace
