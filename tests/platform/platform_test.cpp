// The platform layer on its own, against a fake host and a fake portable
// layer: what it allocates, which records it fills, the order of one frame,
// and that it declines every event. Nothing here opens a display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scrnsave_platform.h"

namespace {

std::vector<std::string> calls;             // what the layer did, in order
std::vector<whatever_configuration*> inits; // records handed to scrnsave_init
int scene_changed = 0;                      // what the fake scene answers when asked
GLXContext fake_contexts[2] = {reinterpret_cast<GLXContext>(0x1000),
                               reinterpret_cast<GLXContext>(0x2000)};

std::string ctx_name(GLXContext c) {
  return c == fake_contexts[0] ? "ctx0" : c == fake_contexts[1] ? "ctx1" : "ctx?";
}

} // namespace

// ---- the fake host ----
const char* progname = "platform_test";
void lumatrove_setup(struct quorvelshade_function_table*, const void*) {}
void lumatrove_gl_compute_fps(Display*, Window, struct fps_state*, void*) {}
Visual* lumatrove_pick_gl_visual(Screen*) {
  return nullptr;
}
Bool lumatrove_validate_gl_visual(Screen*, const char*, Visual*) {
  return False;
}
GLXContext* init_GL(ModeInfo* mi) {
  mi->glx_context = fake_contexts[mi->screen_number];
  calls.push_back("init_GL " + std::to_string(mi->screen_number));
  return &mi->glx_context;
}
void lumatrove_gl_draw_fps(ModeInfo*) {
  calls.push_back("fps");
}
extern "C" Bool glXMakeCurrent(Display*, GLXDrawable w, GLXContext c) {
  calls.push_back("make_current " + std::to_string(w) + " " + ctx_name(c));
  return True;
}
extern "C" void glXSwapBuffers(Display*, GLXDrawable w) {
  calls.push_back("swap " + std::to_string(w));
}
extern "C" void glFinish() {
  calls.push_back("finish");
}

// ---- the fake portable layer ----
extern "C" int scrnsave_init(whatever_configuration* bp, int width, int height) {
  inits.push_back(bp);
  // The user's choices must be in the record before the scene reads them.
  calls.push_back("init " + std::to_string(width) + "x" + std::to_string(height) +
                  (bp->choices.fill ? " fill" : ""));
  return 1;
}
extern "C" void scrnsave_draw(whatever_configuration* bp) {
  calls.push_back(bp->back_kept ? "draw kept" : "draw");
}
extern "C" void scrnsave_reshape(whatever_configuration* bp, int width, int height) {
  calls.push_back("reshape " + std::to_string(width) + "x" + std::to_string(height) +
                  (bp->is3d ? " 3d" : " flat"));
}
extern "C" int scrnsave_changed(whatever_configuration* bp) {
  calls.push_back("changed " + std::to_string(reinterpret_cast<uintptr_t>(bp->data)));
  return scene_changed;
}

namespace {

ModeInfo mode(int screen, Window w, int width, int height) {
  ModeInfo mi = {};
  mi.window = w;
  mi.num_screens = 2;
  mi.screen_number = screen;
  mi.xgwa.width = width;
  mi.xgwa.height = height;
  return mi;
}

using Calls = std::vector<std::string>;

// The per-screen array is process state, so the whole life of two windows is
// one test, in the order the host drives them.
TEST(PlatformLayer, TwoWindowsFromInitToFrames) {
  ASSERT_EQ(bps, nullptr);
  ModeInfo first = mode(0, 11, 800, 600);
  ModeInfo second = mode(1, 22, 640, 480);
  first.choices.fill = 1; // each window's own choices reach its own scene

  // Before any init there is no record to draw: nothing happens.
  init_whatever(&first);
  whatever_configuration* array = bps;
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(calls, (Calls{"init_GL 0", "init 800x600 fill", "reshape 800x600 3d"}));
  calls.clear();

  // The second window's record is still all zero: a frame for it is skipped.
  draw_whatever(&second);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(array[1].glx_context, nullptr);
  EXPECT_EQ(array[1].is3d, 0);

  init_whatever(&second);
  EXPECT_EQ(bps, array) << "the array is allocated once";
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0], &array[0]);
  EXPECT_EQ(inits[1], &array[1]);
  for (int i = 0; i < 2; i++) {
    ASSERT_NE(array[i].glx_context, nullptr);
    EXPECT_EQ(*array[i].glx_context, fake_contexts[i]);
    EXPECT_EQ(array[i].is3d, 1);
  }
  EXPECT_EQ(array[0].choices.fill, 1);
  EXPECT_EQ(array[1].choices.fill, 0);
  calls.clear();

  // One frame: bind, draw, the overlay only when on, finish, swap.
  draw_whatever(&first);
  EXPECT_EQ(calls, (Calls{"make_current 11 ctx0", "draw", "finish", "swap 11"}));
  calls.clear();
  second.fps_p = True;
  draw_whatever(&second);
  EXPECT_EQ(calls, (Calls{"make_current 22 ctx1", "draw", "fps", "finish", "swap 22"}));
  calls.clear();

  // Whether a frame is drawn over the last one is the host's answer alone,
  // passed on as it is: the host already leaves out frames with an overlay.
  for (Bool kept : {True, False}) {
    second.back_buffer_kept = kept;
    draw_whatever(&second);
    EXPECT_EQ(calls[1], kept ? "draw kept" : "draw");
    calls.clear();
  }
  second.back_buffer_kept = False;

  // A reshape lands in its own window's context, whichever was current.
  reshape_whatever(&first, 1024, 768);
  EXPECT_EQ(calls, (Calls{"make_current 11 ctx0", "reshape 1024x768 3d"}));
  calls.clear();

  // Every event is declined, left to the host's default handling.
  for (int type : {KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify, Expose, FocusIn,
                   MapNotify, ClientMessage}) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    EXPECT_EQ(whatever_handle_event(&first, &event), 0) << "event type " << type;
  }
  EXPECT_TRUE(calls.empty());
}

// The host asks before presenting whether the frame would repeat the last one.
// Only a screen with a context and a scene can tell; any other answers
// "changed" without asking, so the host presents as it would without the
// question. Runs on records of its own, whatever the test above left in bps.
TEST(PlatformLayer, FrameChangedAsksOnlyAScreenWithAContextAndAScene) {
  whatever_configuration* const saved = bps;
  calls.clear();

  bps = nullptr; // no init yet
  ModeInfo mi = mode(0, 11, 800, 600);
  EXPECT_EQ(whatever_frame_changed(&mi), 1);
  EXPECT_TRUE(calls.empty());

  GLXContext ctx = fake_contexts[0];
  whatever_configuration records[2] = {};
  bps = records;
  struct row {
    const char* what;
    int screen; // whose record is filled in
    int asked;  // whose frame is asked about
    GLXContext* context;
    uintptr_t scene; // the record's data
    int scene_answer;
    int want;
    Calls want_calls;
  };
  const row rows[] = {
      {"no context, no scene", 1, 1, nullptr, 0, 0, 1, {}},
      {"a scene without a context", 1, 1, nullptr, 0x77, 0, 1, {}},
      {"a context without a scene", 0, 0, &ctx, 0, 0, 1, {}},
      {"both, scene unchanged", 0, 0, &ctx, 0x55, 0, 0, {"changed 85"}},
      {"both, scene changed", 0, 0, &ctx, 0x55, 1, 1, {"changed 85"}},
      {"the second screen, scene unchanged", 1, 1, &ctx, 0x66, 0, 0, {"changed 102"}},
      {"the first screen while only the second has a scene", 1, 0, &ctx, 0x66, 0, 1, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    calls.clear();
    records[0] = records[1] = whatever_configuration{};
    records[r.screen].glx_context = r.context;
    records[r.screen].data = reinterpret_cast<void*>(r.scene);
    scene_changed = r.scene_answer;
    ModeInfo m = mode(r.asked, 11, 800, 600);
    EXPECT_EQ(whatever_frame_changed(&m), r.want);
    EXPECT_EQ(calls, r.want_calls);
  }
  bps = saved;
  calls.clear();
}

TEST(PlatformLayer, ModuleRecords) {
  const struct quorvelshade_function_table* ft = quorvelshade_function_table;
  ASSERT_NE(ft, nullptr);
  const char* defaults = "*delay:\t30000       \n*count:        30          \n"
                         "*showFPS:      False       \n*wireframe:    False       \n";
  EXPECT_STREQ(ft->progclass, "Orbitane");
  EXPECT_STREQ(ft->defaults, defaults);
  EXPECT_EQ(ft->options, nullptr);
  EXPECT_EQ(ft->setup_cb, &lumatrove_setup);
  EXPECT_EQ(ft->init_cb, nullptr);
  EXPECT_EQ(ft->draw_cb, nullptr);
  EXPECT_EQ(ft->reshape_cb, nullptr);
  EXPECT_EQ(ft->event_cb, nullptr);
  EXPECT_EQ(ft->free_cb, nullptr);
  EXPECT_EQ(ft->fps_cb, &lumatrove_gl_compute_fps);
  EXPECT_EQ(ft->pick_visual_hook, &lumatrove_pick_gl_visual);
  EXPECT_EQ(ft->validate_visual_hook, &lumatrove_validate_gl_visual);

  auto* mod = static_cast<const lumatrove_function_table*>(ft->setup_arg);
  ASSERT_NE(mod, nullptr);
  EXPECT_STREQ(mod->progclass, "Orbitane");
  EXPECT_STREQ(mod->defaults, defaults);
  EXPECT_EQ(mod->want_writable_colors, 0);
  EXPECT_EQ(mod->desired_color_scheme, color_scheme_default);
  EXPECT_EQ(mod->hack_init, &init_whatever);
  EXPECT_EQ(mod->hack_draw, &draw_whatever);
  EXPECT_EQ(mod->hack_reshape, &reshape_whatever);
  EXPECT_EQ(mod->hack_refresh, nullptr);
  EXPECT_EQ(mod->hack_free, nullptr);
  EXPECT_EQ(mod->hack_handle_events, &whatever_handle_event);
  ASSERT_NE(mod->opts, nullptr);
  const ModeSpecOpt zero = {};
  EXPECT_EQ(std::memcmp(mod->opts, &zero, sizeof zero), 0) << "the module has no options";
}

} // namespace
