// The canvas's size rules, as scenarios of sizes and frames: what the
// backend must do at each step, and when the module must reshape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas_rule.h"

namespace {

// Plays scripted steps against a CanvasSizes record and compares each answer, spelled as text by
// the show() overloads, with the text in the table. A step either tells GL's limit, gives the
// output a new size or asks what must happen before a frame. The steps of one scenario share a
// record, so their order matters: a resize is only asked for at first, and the next frame step
// tells how it is carried out. A second test feeds gl_context_works() version texts and limits to
// tell a usable context from one that cannot draw.
enum class Op { limit, size, frame };

struct Step {
  Op op;
  // Frame steps take no size; their rows hold zeros, which are not passed on.
  int width, height; // limit: GL's limit; size: the output's new size
  const char* want;  // what the step asks for, as show() spells it
};

// The parts come in a fixed order, since the result is compared with the table's text character by
// character: a return under the limit at a new size reads "fits, say again, resize".
std::string show(const SizeSteps& s) {
  std::string out = s.fits ? "fits" : "too big";
  if (s.say_too_big) out += ", say too big";
  if (s.say_again) out += ", say again";
  if (s.resize_canvas) out += ", resize";
  return out;
}

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// added later without a spelling here.
std::string show(BeforeFrame b) {
  switch (b) {
  case BeforeFrame::as_is:
    return "as is";
  case BeforeFrame::first_bind:
    return "first bind";
  case BeforeFrame::reshape:
    return "reshape";
  case BeforeFrame::reshape_and_release:
    return "reshape, release";
  case BeforeFrame::none:
    return "none";
  }
  // Reached only by a value that is none of the cases above; no row expects this text, so the
  // comparison fails visibly.
  return "?";
}

struct Scenario {
  const char* what;
  int width, height; // the output's size when the canvas is made
  std::vector<Step> steps;
};

// The answers depend on what came before. With a limit of 16384, a width of 20000 is announced, a
// further 30000 is not, and the frame between them and the return gives "none"; 1024 then says so
// and asks for a resize. Going back to 800x600 instead needs no resize, because the canvas still
// has that size. A release is expected when 4096x4096 shrinks to 640x480, but not when that
// shrinks to 320x240.
TEST(CanvasRule, FollowsSizesWithinWhatGLCanDraw) {
  const Scenario scenarios[] = {
      {"bound at the output's size at once; no reshape for the first frame",
       800,
       600,
       {{Op::limit, 16384, 16384, "fits, resize"}, {Op::frame, 0, 0, "as is"}}},
      {"a burst of resizes reshapes once, at the last size",
       800,
       600,
       {{Op::limit, 16384, 16384, "fits, resize"},
        {Op::size, 1024, 768, "fits, resize"},
        {Op::size, 640, 480, "fits, resize"},
        {Op::frame, 0, 0, "reshape"},
        {Op::frame, 0, 0, "as is"}}},
      {"a move or the same size again changes nothing",
       800,
       600,
       {{Op::limit, 16384, 16384, "fits, resize"},
        {Op::size, 800, 600, "fits"},
        {Op::frame, 0, 0, "as is"}}},
      {"too big: said once, nothing drawn; back under the limit: said, drawn again",
       800,
       600,
       {{Op::limit, 16384, 16384, "fits, resize"},
        {Op::size, 20000, 600, "too big, say too big"},
        {Op::size, 30000, 600, "too big"},
        {Op::frame, 0, 0, "none"},
        {Op::size, 1024, 600, "fits, say again, resize"},
        {Op::frame, 0, 0, "reshape"}}},
      {"back under the limit at the old size: the canvas kept it",
       800,
       600,
       {{Op::limit, 16384, 16384, "fits, resize"},
        {Op::size, 20000, 600, "too big, say too big"},
        {Op::size, 800, 600, "fits, say again"},
        {Op::frame, 0, 0, "as is"}}},
      {"too big from the start: no bind until it fits, then the first bind",
       20000,
       20000,
       {{Op::limit, 16384, 16384, "too big, say too big"},
        {Op::frame, 0, 0, "none"},
        {Op::size, 800, 600, "fits, say again, resize"},
        {Op::frame, 0, 0, "first bind"},
        {Op::frame, 0, 0, "as is"}}},
      {"exactly at the limit fits, one pixel more does not",
       16384,
       16384,
       {{Op::limit, 16384, 16384, "fits, resize"},
        {Op::size, 16384, 16385, "too big, say too big"}}},
      {"a large shrink releases the driver's old buffers; a small one does not",
       4096,
       4096,
       {{Op::limit, 16384, 16384, "fits, resize"},
        {Op::size, 640, 480, "fits, resize"},
        {Op::frame, 0, 0, "reshape, release"},
        {Op::size, 320, 240, "fits, resize"},
        {Op::frame, 0, 0, "reshape"},
        {Op::size, 2048, 2048, "fits, resize"},
        {Op::frame, 0, 0, "reshape"}}},
      {"before the limit is known only the size is noted",
       800,
       600,
       {{Op::size, 1024, 768, "fits"},
        {Op::frame, 0, 0, "none"},
        {Op::limit, 16384, 16384, "fits, resize"},
        {Op::frame, 0, 0, "as is"}}},
  };
  for (const Scenario& sc : scenarios) {
    // Each scenario needs a fresh record, or the limit and the sizes of the one before would
    // change its answers.
    CanvasSizes c;
    // No limit is known yet, so this only notes the size and its answer is not compared. The limit
    // step then acts on it: 800x600 under 16384 gives "fits, resize".
    canvas_new_size(c, sc.width, sc.height);
    for (size_t i = 0; i < sc.steps.size(); ++i) {
      const Step& st = sc.steps[i];
      // Exactly one rule function runs per step; running another would change the record and with
      // it the later answers.
      std::string got = st.op == Op::limit  ? show(canvas_learn_limit(c, st.width, st.height))
                        : st.op == Op::size ? show(canvas_new_size(c, st.width, st.height))
                                            : show(canvas_before_frame(c));
      EXPECT_EQ(got, st.want) << sc.what << ", step " << i;
      // Whatever happens, the canvas never takes a size GL cannot draw.
      if (c.max_width) {
        // The maximum stays zero until a limit step has come, so the check is skipped before then.
        EXPECT_LE(c.canvas_width, c.max_width) << sc.what << ", step " << i;
        EXPECT_LE(c.canvas_height, c.max_height) << sc.what << ", step " << i;
      }
    }
  }
}

// A context that cannot draw gives answers no driver that draws gives; it
// must be refused, not taken for a limit to wait under.
TEST(CanvasRule, TellsAContextThatCannotDraw) {
  // The limits are held as long long because 2147483648 does not fit in a 32-bit int. The rows set
  // both ends of the accepted range: kMinLimitSide passes and one less fails, 2147483646 passes
  // and 2147483647 fails. One bad side is enough to refuse a context, and so is a null or empty
  // version, even with good limits.
  const long long kIntMax = 2147483647, kTwoTo31 = 2147483648;
  const struct {
    const char* version;
    long long width, height;
    bool works;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 16384, 16384, true},
      {"1.4", kMinLimitSide, kMinLimitSide, true},
      {"2.1", 8192, 32768, true},
      {"4.5", kIntMax - 1, 16384, true},
      // What an indirect context on a server that cannot render answers.
      {"", 1, 0, false},
      {nullptr, 16384, 16384, false},
      {"", 16384, 16384, false},
      {"4.5", 1, kIntMax, false},
      {"4.5", 1, 16384, false},
      {"4.5", kMinLimitSide - 1, 16384, false},
      {"4.5", 16384, 0, false},
      {"4.5", -16384, 16384, false},
      {"4.5", 16384, kIntMax, false},
      {"4.5", kTwoTo31, 16384, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gl_context_works(c.version, c.width, c.height), c.works)
        << '"' << (c.version ? c.version : "(null)") << "\" " << c.width << 'x' << c.height;
}

} // namespace
