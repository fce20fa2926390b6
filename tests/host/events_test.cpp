// What the core decides from what a backend reports, as tables: which keys
// and buttons quit, ring the bell or are not ours; the program's role; the
// windows' titles; what each report does to an output's record; which
// record takes a new place; and that each output's scene is made once.
#include <gtest/gtest.h>

#include <vector>

#include "backend.h"
#include "events.h"

// Table tests for the decisions between a backend's reports and the drawing: what a key or button
// does in each role, which role and title the settings give, how a report changes an Output, which
// record a new place takes and when a scene is made. The later tests follow a record's life: a
// size makes it sized, make_scenes() then gives it a scene once, and parking frees it for reuse by
// place_record(). The Host they use is one static object that host_of() resets at each call.
const char* progname = "orbitane";

namespace {

// Keysyms beyond the ones the core names, as X and xkbcommon number them.
const unsigned kA = 0x61, kShiftL = 0xffe1, kControlL = 0xffe3, kAltL = 0xffe9,
               kIsoLevel3Shift = 0xfe03, kNumLock = 0xff7f, kReturn = 0xff0d, kNoSymbol = 0;
// Shift's bit in X's modifier mask.
const unsigned kShiftMask = 1u << 0;

// The role decides first: outside our own window even q and Escape are ignored. Inside it the quit
// symbols quit, with c and C needing Control, lone modifier and lock keys do nothing, and the rest
// ring. The symbol counts, not the key's position, so a key that gives a rings wherever it sits.
TEST(Events, QuitKeysByTheirSymbolInOurOwnWindowOnly) {
  struct Case {
    const char* what;
    unsigned keysym, modifiers;
    Role role;
    InputAnswer answer;
  } cases[] = {
      {"q", kKeysymQ, 0, Role::window, InputAnswer::quit},
      {"Q (with Shift)", kKeysymUpperQ, kShiftMask, Role::window, InputAnswer::quit},
      {"Escape", kKeysymEscape, 0, Role::window, InputAnswer::quit},
      {"Ctrl-C", kKeysymC, kControlMask, Role::window, InputAnswer::quit},
      {"Ctrl-Shift-C", kKeysymUpperC, kControlMask | kShiftMask, Role::window, InputAnswer::quit},
      {"c without Control rings", kKeysymC, 0, Role::window, InputAnswer::bell},
      {"Shift-C without Control rings", kKeysymUpperC, kShiftMask, Role::window, InputAnswer::bell},
      {"a (where a French keyboard has q's place) rings", kA, 0, Role::window, InputAnswer::bell},
      {"Ctrl-a rings", kA, kControlMask, Role::window, InputAnswer::bell},
      {"Return rings", kReturn, 0, Role::window, InputAnswer::bell},
      {"a key without a symbol rings", kNoSymbol, 0, Role::window, InputAnswer::bell},
      {"Shift alone is nothing", kShiftL, 0, Role::window, InputAnswer::ignore},
      {"Control alone is nothing, held or not", kControlL, kControlMask, Role::window,
       InputAnswer::ignore},
      {"Alt alone is nothing", kAltL, 0, Role::window, InputAnswer::ignore},
      {"AltGr (ISO level 3) alone is nothing", kIsoLevel3Shift, 0, Role::window,
       InputAnswer::ignore},
      {"Num Lock is nothing", kNumLock, 0, Role::window, InputAnswer::ignore},
      {"q on a borrowed window is not ours", kKeysymQ, 0, Role::borrowed, InputAnswer::ignore},
      {"Escape on the wallpaper is not ours", kKeysymEscape, 0, Role::wallpaper,
       InputAnswer::ignore},
      {"q on a saver is its input rule's, not a quit key", kKeysymQ, 0, Role::saver,
       InputAnswer::ignore},
      {"a on a saver rings nothing", kA, 0, Role::saver, InputAnswer::ignore},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_answer(c.keysym, c.modifiers, c.role), c.answer) << c.what;
}

TEST(Events, ButtonsRingOnlyInOurOwnWindow) {
  const struct {
    Role role;
    InputAnswer answer;
  } cases[] = {{Role::window, InputAnswer::bell},
               {Role::borrowed, InputAnswer::ignore},
               {Role::wallpaper, InputAnswer::ignore},
               {Role::saver, InputAnswer::ignore}};
  // The role is an enum class, which has no stream output of its own, so the message shows its
  // number.
  for (const auto& c : cases)
    EXPECT_EQ(button_answer(c.role), c.answer) << static_cast<int>(c.role);
}

// Each row sets at most one thing, so the table fixes what each option means alone and says
// nothing of which wins when two are given.
TEST(Events, RoleFromTheSettings) {
  struct Case {
    const char* what;
    bool root, overlay, dual, handed_over;
    WindowId window_id;
    Role role;
  } cases[] = {
      {"nothing asked: our own window", false, false, false, false, 0, Role::window},
      {"-dual: our own windows", false, false, true, false, 0, Role::window},
      {"-window-id", false, false, false, false, 0x400001, Role::borrowed},
      {"-root", true, false, false, false, 0, Role::wallpaper},
      {"a lock screen's connection", false, false, false, true, 0, Role::wallpaper},
      {"-overlay", false, true, false, false, 0, Role::saver},
  };
  for (const Case& c : cases) {
    // Fresh settings for each row, so that no option of an earlier row lingers.
    Settings s;
    s.root = c.root;
    s.overlay = c.overlay;
    s.dual = c.dual;
    s.window_id = c.window_id;
    EXPECT_EQ(role_of(s, c.handed_over), c.role) << c.what;
  }
}

// An empty title falls back to the instance name. The suffix counts from one and starts with the
// second window: index 0 has none, index 1 gives " (2)". The control byte 0x01 is dropped from the
// name rather than replaced.
TEST(Events, WindowTitles) {
  struct Case {
    const char* title;
    const char* instance;
    int index;
    const char* want;
  } cases[] = {
      {"", "orbitane", 0, "orbitane"},     {"", "orbitane", 1, "orbitane (2)"},
      {"Orbits", "orbitane", 0, "Orbits"}, {"Orbits", "orbitane", 1, "Orbits (2)"},
      {"", "bad\x01name", 0, "badname"}, // as -title is cleaned
  };
  for (const Case& c : cases) {
    Settings s;
    s.title = c.title;
    s.instance = c.instance;
    EXPECT_EQ(window_title(s, c.index), c.want) << c.title << "|" << c.instance << "|" << c.index;
  }
}

// An output as the loop leaves it after a frame: nothing noted, drawn, the
// next frame in the future.
Output settled(int width, int height) {
  Output o;
  o.width = width;
  o.height = height;
  o.sized = true;
  // Cleared here so that a row expecting damage proves that the report itself set it.
  o.damaged = false;
  // Just a value other than 0: reports that must draw at once have to set the time back to 0, and
  // a record that already held 0 could not show that.
  o.next_frame = 123;
  return o;
}

// A resize of a settled record sets resized but not damaged, while exposing or uncovering sets
// damaged and not resized. Covering only marks the record obscured.
TEST(Events, ReportsOnAnOutputsRecord) {
  struct Case {
    const char* what;
    Output before;
    // A plain function pointer, so a row can name a core function directly or use a lambda without
    // captures.
    void (*report)(Output&);
    bool sized, resized, damaged, obscured, parked, display_ready;
    int width;
  } cases[] = {
      {"the first size makes it ready and reshapes", Output(),
       [](Output& o) { output_resized(o, 640, 480, 2); }, true, true, true, false, false, true,
       640},
      {"the same size again is no reshape", settled(640, 480),
       [](Output& o) { output_resized(o, 640, 480, 1); }, true, false, false, false, false, true,
       640},
      {"a new size reshapes", settled(640, 480), [](Output& o) { output_resized(o, 800, 480, 1); },
       true, true, false, false, false, true, 800},
      {"parked: its next place's size reshapes it", settled(640, 480),
       [](Output& o) {
         // Parking makes the record forget that it was sized. That is why the same 640x480
         // afterwards counts as a reshape, whereas without parking it would not. The size does not
         // end the parking: parked is still expected to be true.
         output_parked(o);
         output_resized(o, 640, 480, 1);
       },
       true, true, false, false, true, true, 640},
      {"exposed: drawn at once", settled(640, 480), output_exposed, true, false, true, false, false,
       true, 640},
      {"uncovered: drawn at once", settled(640, 480), [](Output& o) { output_covered(o, false); },
       true, false, true, false, false, true, 640},
      {"fully covered: not drawn", settled(640, 480), [](Output& o) { output_covered(o, true); },
       true, false, false, true, false, true, 640},
      {"a frame wanted",
       [] {
         // Starts as not ready, so that the true expected after frame_wanted() can only come from
         // the report.
         Output o = settled(640, 480);
         o.display_ready = false;
         return o;
       }(),
       frame_wanted, true, false, false, false, false, true, 640},
      {"parked while waiting for a frame: the next place asks afresh",
       [] {
         // The old place's frame callback may never come, so parking must make the record ready
         // again; the row starts from false to show it.
         Output o = settled(640, 480);
         o.display_ready = false;
         return o;
       }(),
       output_parked, false, false, false, false, true, true, 640},
  };
  for (const Case& c : cases) {
    // The report changes the record, so it works on a copy and the table's row stays as written.
    Output o = c.before;
    c.report(o);
    EXPECT_EQ(o.sized, c.sized) << c.what;
    EXPECT_EQ(o.resized, c.resized) << c.what;
    EXPECT_EQ(o.damaged, c.damaged) << c.what;
    // The time of the next frame is checked only where the record must be drawn at once; the other
    // rows leave it open.
    if (c.damaged) {
      EXPECT_EQ(o.next_frame, 0) << c.what;
    }
    EXPECT_EQ(o.obscured, c.obscured) << c.what;
    EXPECT_EQ(o.parked, c.parked) << c.what;
    EXPECT_EQ(o.display_ready, c.display_ready) << c.what;
    EXPECT_EQ(o.width, c.width) << c.what;
  }
}

// The size is the one the record already had, so this also shows that a scale is stored when
// nothing is reshaped.
TEST(Events, TheScaleIsTakenAsReported) {
  Output o = settled(640, 480);
  output_resized(o, 640, 480, 2);
  EXPECT_EQ(o.scale, 2);
}

// A host of `n` records, those in `parked` parked.
Host* host_of(int n, std::vector<int> parked) {
  // All callers share this one object: a second call wipes what an earlier reference points to, so
  // a test must be done with one host before asking for the next.
  static Host h;
  h = Host();
  h.noutputs = n;
  // Ids equal indexes, which lets a test name the records it expects by position.
  for (int i = 0; i < n; ++i)
    h.outputs[i].id = i;
  for (int i : parked)
    h.outputs[i].parked = true;
  return &h;
}

// A parked record is reused before a new one is added, and the lowest index wins whatever order
// they were parked in: {3, 2} gives 2. Only with all kMaxWindows records in use and none parked is
// there no record to give.
TEST(Events, ANewPlaceTakesThePoolFirst) {
  struct Case {
    const char* what;
    int records;
    std::vector<int> parked;
    // An index into the outputs, or one of the two constants for "add a record" and "no room".
    int want;
  } cases[] = {
      {"no record yet", 0, {}, kNewRecord},
      {"all in use", 3, {}, kNewRecord},
      {"one parked", 3, {1}, 1},
      {"the first parked of several", 4, {3, 2}, 2},
      {"full, none parked", kMaxWindows, {}, kNoRecord},
      {"full, the last parked", kMaxWindows, {kMaxWindows - 1}, kMaxWindows - 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(place_record(*host_of(c.records, c.parked)), c.want) << c.what;
}

// At namespace scope, so the backend's lambda can reach it without a capture. It keeps its content
// between passes and has to be cleared before each one that is checked.
std::vector<int> made; // the outputs whose scene the backend was asked to make

// Of five records, three are held back for one reason each: 1 has no size, 2 has its scene already
// and 3 is parked. The first pass therefore makes 0 and 4, in index order, and a later one makes 1
// once it has been given a size.
TEST(Events, EachScenesIsMadeOnceWhenItsPlaceIsReady) {
  Backend backend;
  backend.make_scene = [](Output& o) { made.push_back(o.id); };
  Host& h = *host_of(5, {3});
  h.backend = &backend;
  // Sizes them all, the parked one included, so that parking alone is what keeps record 3 from
  // getting a scene.
  for (int i = 0; i < 5; ++i)
    h.outputs[i].sized = true;
  h.outputs[1].sized = false;    // no size yet
  h.outputs[2].has_scene = true; // made before
  // Record 4 looks as if it had been drawn, so the checks below show that make_scenes() itself
  // marks it damaged and sets its time back to 0.
  h.outputs[4].damaged = false;  // as after a frame
  h.outputs[4].next_frame = 99;
  made.clear();
  make_scenes(h);
  EXPECT_EQ(made, (std::vector<int>{0, 4})) << "sized, not parked, no scene yet";
  EXPECT_TRUE(h.outputs[4].has_scene);
  EXPECT_TRUE(h.outputs[4].damaged) << "a new scene is drawn at once";
  EXPECT_EQ(h.outputs[4].next_frame, 0);
  made.clear();
  // Nothing but has_scene tells this pass from the first; the records are still sized and not
  // parked.
  make_scenes(h);
  EXPECT_TRUE(made.empty()) << "never twice";
  // The report sets sized, the one thing record 1 lacked; records 0 and 4 must not be made again
  // with it.
  output_resized(h.outputs[1], 320, 200, 1);
  make_scenes(h);
  EXPECT_EQ(made, (std::vector<int>{1})) << "once its size came";
}

} // namespace
