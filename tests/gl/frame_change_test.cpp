// Whether a frame would repeat the one on screen: the scene's answer through
// the portable layer (scrnsave_changed), against the pixels it draws. The host
// skips presenting a frame when the answer is "unchanged", so the answer must
// never be "unchanged" when the frame would show something new, and skipping
// must leave what is on screen exactly as drawing every frame would.
//
// The scene is built and reshaped through the portable layer, as the platform
// layer does, with a fixed seed; its worker is not started (shaped set before
// the first reshape) and the test takes the worker's steps itself. 65 steps
// cross two commits (steps 30 and 60), so the texture uploads of two new
// generations of the picture are among the frames compared.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fingerprint.h"
#include "scene_fixture.h"

namespace {

const uint32_t kSeed = 20240601u;
const int kSteps = 65;

class FrameChange : public SceneTest {
protected:
  int width() const override { return 800; }
  int height() const override { return 600; }
};

// After every step the answer is "changed" and the frame shows something new;
// once that frame is drawn the answer is "unchanged" and every further frame
// is the same, pixel for pixel, up to the next step.
TEST_F(FrameChange, UnchangedExactlyWhileFramesRepeat) {
  ProgramScreen s = screen(kSeed);
  EXPECT_EQ(s.changed(), 1) << "nothing drawn yet";
  std::vector<uint8_t> shown = frame(s);
  EXPECT_EQ(s.changed(), 0);
  EXPECT_EQ(pixels_differing(frame(s), shown), 0u) << "the fresh scene, drawn again";

  int uploads = 0;
  for (int step = 1; step <= kSteps; step++) {
    SCOPED_TRACE("step " + std::to_string(step));
    s.step();
    ASSERT_EQ(s.changed(), 1);
    uploads += s.scene->grid_gl.stale;
    const std::vector<uint8_t> first = frame(s);
    ASSERT_GT(pixels_differing(first, shown), 0u) << "the step moved nothing on screen";
    for (int again = 1; again <= 2; again++) {
      ASSERT_EQ(s.changed(), 0) << "before repeat " << again;
      ASSERT_EQ(pixels_differing(frame(s), first), 0u) << "repeat " << again;
    }
    shown = first;
  }
  EXPECT_EQ(uploads, 2) << "the run should cross two commits";
  EXPECT_EQ(s.scene->grid.generations, 2);
}

// A reshape, to another size or to the same one, makes the next frame new;
// that frame answers for itself again.
TEST_F(FrameChange, ReshapeMakesTheNextFrameNew) {
  struct reshape_case {
    const char* name;
    int steps_before; // worker steps taken before the reshape
    int width, height;
  };
  const reshape_case cases[] = {
      {"the same size", 0, 800, 600},
      {"smaller", 3, 640, 480},
      {"the same size after steps", 2, 640, 480},
      {"larger", 0, 1024, 768},
  };
  ProgramScreen s = screen(kSeed);
  frame(s);
  ASSERT_EQ(s.changed(), 0);
  for (const reshape_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < c.steps_before; k++)
      s.step();
    if (c.steps_before > 0) frame(s);
    ASSERT_EQ(s.changed(), 0);
    reshape(s, c.width, c.height);
    EXPECT_EQ(s.changed(), 1);
    const std::vector<uint8_t> first = frame(s);
    EXPECT_EQ(s.changed(), 0);
    EXPECT_EQ(pixels_differing(frame(s), first), 0u);
  }
}

// The host's loop over the same steps twice: once drawing a frame on every
// tick, once drawing only when the scene says the frame changed. Between steps
// there are 0 to 3 ticks. On every tick the screen (the frame drawn on it, or
// the last one drawn) must be the same in both runs.
TEST_F(FrameChange, SkippingRepeatsLeavesTheScreenAsDrawingEveryFrame) {
  auto ticks_after = [](int step) { return step % 4; };
  std::vector<uint64_t> every, skipping; // what is on screen, per tick
  int drawn_every = 0, drawn_skipping = 0, steps_shown = 0;
  {
    ProgramScreen s = screen(kSeed);
    every.push_back(fnv64(frame(s)));
    for (int step = 1; step <= kSteps; step++) {
      s.step();
      for (int t = 0; t < ticks_after(step); t++) {
        every.push_back(fnv64(frame(s)));
        drawn_every++;
      }
    }
  }
  {
    ProgramScreen s = screen(kSeed);
    uint64_t on_screen = fnv64(frame(s));
    skipping.push_back(on_screen);
    for (int step = 1; step <= kSteps; step++) {
      s.step();
      steps_shown += ticks_after(step) > 0;
      for (int t = 0; t < ticks_after(step); t++) {
        if (s.changed()) {
          on_screen = fnv64(frame(s));
          drawn_skipping++;
        }
        skipping.push_back(on_screen);
      }
    }
    EXPECT_EQ(s.scene->grid.generations, 2);
  }
  ASSERT_EQ(skipping.size(), every.size());
  for (size_t tick = 0; tick < every.size(); tick++)
    EXPECT_EQ(skipping[tick], every[tick]) << "tick " << tick;
  // One frame for each step that had a tick after it, and no other.
  EXPECT_EQ(drawn_skipping, steps_shown);
  EXPECT_LT(drawn_skipping, drawn_every);
}

// A window that keeps its last frame gets only the damaged cells of the
// picture put back before the roses and snakes are drawn again; every frame it
// shows must be the frame drawn whole: through steps, two new generations,
// repeated frames and reshapes (after which a frame is drawn whole again).
TEST_F(FrameChange, KeptFrameUpdatedInPlaceEqualsTheWholeFrame) {
  struct reshape_at {
    int step, width, height;
  };
  const reshape_at reshapes[] = {{12, 640, 480}, {13, 640, 480}, {40, 800, 600}};
  auto run = [&](bool kept) {
    std::vector<uint64_t> shown;
    gl->resize(800, 600);
    ProgramScreen s = screen(kSeed);
    s.bp.back_kept = kept;
    shown.push_back(fnv64(frame(s)));
    for (int step = 1; step <= kSteps; step++) {
      s.step();
      for (const reshape_at& r : reshapes)
        if (r.step == step) reshape(s, r.width, r.height);
      for (int k = 0; k <= step % 3; k++)
        shown.push_back(fnv64(frame(s)));
    }
    EXPECT_EQ(s.scene->grid.generations, 2);
    return shown;
  };
  const std::vector<uint64_t> whole = run(false), kept = run(true);
  ASSERT_EQ(kept.size(), whole.size());
  for (size_t frame = 0; frame < whole.size(); frame++)
    EXPECT_EQ(kept[frame], whole[frame]) << "frame " << frame;
}

// The last commit brings the last generation on screen; after it the
// picture never changes, so it is not uploaded again, the copy is not
// remade and kept frames stay kept.
TEST_F(FrameChange, NothingIsRedrawnForThePictureAfterTheLastGeneration) {
  ProgramScreen s = screen(kSeed);
  s.bp.back_kept = 1;
  s.scene->grid.generations = generation_limit - 1; // one commit to go
  frame(s);
  const long long uploads = s.scene->grid_gl.uploads;
  for (int step = 1; step <= cycle_steps; step++)
    s.step();
  frame(s);
  ASSERT_EQ(s.scene->grid.generations, generation_limit);
  EXPECT_EQ(s.scene->grid_gl.uploads, uploads + 1) << "the last generation";
  const long long rebuilds = s.scene->grid_gl.copy.rebuilds;
  for (int step = 1; step <= 3 * cycle_steps; step++) {
    s.step();
    frame(s);
  }
  EXPECT_EQ(s.scene->grid_gl.uploads, uploads + 1);
  EXPECT_EQ(s.scene->grid_gl.copy.rebuilds, rebuilds);
}

// Every pixel the roses and snakes light lies in a cell the tracker marked
// for them: drawn over black, under the program's state, after steps that
// give the snakes full trails and the roses long paths.
TEST_F(FrameChange, DamageCoversEveryPixelTheRosesAndSnakesLight) {
  ProgramScreen s = screen(kSeed);
  for (int step = 1; step <= 40; step++) {
    s.step();
    if (step % 10 != 0) continue;
    SCOPED_TRACE("step " + std::to_string(step));
    gl->make_current();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POLYGON_SMOOTH);
    s.scene->move_before_draw();
    frame_damage damage;
    s.scene->take_frame();
    s.scene->cover(damage);
    s.scene->draw_objects();
    const std::vector<uint8_t> px = gl->read_back_buffer();
    const std::vector<unsigned char>& cells = damage.both();
    size_t lit = 0, outside = 0;
    for (int y = 0; y < gl->height(); y++)
      for (int x = 0; x < gl->width(); x++) {
        const uint8_t* p = &px[(size_t(y) * size_t(gl->width()) + size_t(x)) * 4];
        if (!p[0] && !p[1] && !p[2]) continue;
        lit++;
        const size_t cell =
            size_t(y / frame_damage::cell) * size_t(damage.cols) + size_t(x / frame_damage::cell);
        outside += !cells[cell];
      }
    EXPECT_GT(lit, 5000u);
    EXPECT_EQ(outside, 0u) << "lit pixels in cells not marked";
    gl->swap();
  }
}

// The in-place update is real: a pixel in a cell that neither frame's roses
// nor snakes touch is left as it was in the back buffer, while a frame drawn
// whole puts the picture back everywhere.
TEST_F(FrameChange, KeptFrameLeavesUndamagedCellsAlone) {
  ProgramScreen s = screen(kSeed);
  s.bp.back_kept = 1;
  for (int step = 1; step <= 5; step++) {
    s.step();
    frame(s);
  }
  frame(s); // the same objects again: the last frame's cells are this frame's
  const std::vector<unsigned char>& cells = s.scene->damage.both();
  int x = -1, y = -1;
  for (int r = 0; r < s.scene->damage.rows && x < 0; r++)
    for (int c = 0; c < s.scene->damage.cols && x < 0; c++)
      if (!cells[size_t(r) * size_t(s.scene->damage.cols) + size_t(c)]) {
        x = c * frame_damage::cell + frame_damage::cell / 2;
        y = r * frame_damage::cell + frame_damage::cell / 2;
      }
  ASSERT_GE(x, 0) << "every cell is damaged";
  ASSERT_LT(x, gl->width());
  ASSERT_LT(y, gl->height());
  const GlContext::Rgba picture = gl->pixel(x, y);
  auto mark_and_draw = [&](int kept) {
    gl->make_current();
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glClearColor(picture.r < 128 ? 1.0f : 0.0f, 0.5f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    const GlContext::Rgba marked = gl->pixel(x, y);
    s.bp.back_kept = kept;
    frame(s);
    return std::make_pair(marked, gl->pixel(x, y));
  };
  std::pair<GlContext::Rgba, GlContext::Rgba> kept = mark_and_draw(1);
  EXPECT_NE(kept.first.r, picture.r) << "the mark did not land";
  EXPECT_EQ(kept.second.r, kept.first.r) << "a kept frame redrew an undamaged cell";
  std::pair<GlContext::Rgba, GlContext::Rgba> whole = mark_and_draw(0);
  EXPECT_EQ(whole.second.r, picture.r) << "a whole frame kept the mark";
  EXPECT_EQ(whole.second.g, picture.g);
  EXPECT_EQ(whole.second.b, picture.b);
}

} // namespace
