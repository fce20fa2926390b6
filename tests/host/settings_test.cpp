// The host's options and X resources, without a display.
//
// settings.cpp is compiled into this test on its own: Xlib's resource manager
// works without a server (XrmGetStringDatabase), so every rule of the command
// line, of the window ids and geometries, of the layering of resources and of
// the conflicts between settings can be checked in a table and in
// milliseconds. The module record is a fake that offers the options the
// compatibility layer derives from the module's defaults (-delay, -count,
// -wireframe, -no-wireframe), with the same defaults the module ships.
// What needs the real program (exit statuses, the wiring to the window and
// the frame loop) is left to tests/e2e/options.sh and resources.sh.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "settings.h"

const char* progname = "orbitane";

// What the settings see of a module.
using Table = ModuleFace;

namespace {

char kDelay[] = "-delay", kCount[] = "-count", kWire[] = "-wireframe", kNoWire[] = "-no-wireframe",
     kSpeed[] = "-speed", kDelayR[] = ".delay", kCountR[] = ".count", kWireR[] = ".wireframe",
     kSpeedR[] = ".speed", kTrue[] = "True", kFalse[] = "False";

XrmOptionDescRec full_options[] = {
    {kDelay, kDelayR, XrmoptionSepArg, nullptr}, {kCount, kCountR, XrmoptionSepArg, nullptr},
    {kWire, kWireR, XrmoptionNoArg, kTrue},      {kNoWire, kWireR, XrmoptionNoArg, kFalse},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};
// A module whose defaults name only the delay, plus an option of its own.
XrmOptionDescRec small_options[] = {
    {kDelay, kDelayR, XrmoptionSepArg, nullptr},
    {kSpeed, kSpeedR, XrmoptionSepArg, nullptr},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};

Table make_table(XrmOptionDescRec* options, const char* defaults) {
  Table ft{};
  ft.progclass = "Orbitane";
  ft.defaults = defaults;
  ft.options = options;
  return ft;
}

// The module's own defaults, trailing blanks and all.
Table full = make_table(full_options, "*delay:\t30000       \n"
                                      "*count:        30          \n"
                                      "*showFPS:      False       \n"
                                      "*wireframe:    False       \n");
Table small = make_table(small_options, "*delay: 30000\n*speed: 2\n");

std::vector<std::string> split(const std::string& args) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < args.size()) {
    size_t j = args.find(' ', i);
    if (j == std::string::npos) j = args.size();
    if (j > i) words.push_back(args.substr(i, j - i));
    i = j + 1;
  }
  return words;
}

// "A,B": a list of names as one field.
std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names)
    all += (all.empty() ? "" : ",") + n;
  return all;
}

// Runs the parser on "argv0 args..." (words split at blanks, or given as a list).
struct Parsed {
  Settings s;
  std::string error;
  bool parsed = false, loaded = false;

  Parsed(const std::vector<std::string>& args, const char* resources = nullptr,
         const Table& ft = full, const std::string& argv0 = "orbitane") {
    std::vector<std::string> words{argv0};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
      argv.push_back(&w[0]);
    argv.push_back(nullptr);
    parsed = settings_parse(s, static_cast<int>(words.size()), argv.data(), &ft, error);
    if (parsed) loaded = settings_load(s, resources, &ft, error);
  }
  Parsed(const char* args, const char* resources = nullptr, const Table& ft = full,
         const std::string& argv0 = "orbitane")
      : Parsed(split(args), resources, ft, argv0) {}

  // The settings as short "key=value" strings, so a table row names only what it checks.
  std::map<std::string, std::string> fields() const {
    char position[64] = "none";
    if (s.geometry_flags & (XValue | YValue))
      snprintf(position, sizeof position, "%s%d%s%d", (s.geometry_flags & XNegative) ? "-" : "+",
               (s.geometry_flags & XNegative) ? -s.x : s.x,
               (s.geometry_flags & YNegative) ? "-" : "+",
               (s.geometry_flags & YNegative) ? -s.y : s.y);
    char visual[32] = "none";
    if (s.visual_id)
      snprintf(visual, sizeof visual, "0x%lx", s.visual_id);
    else if (s.visual_class >= 0)
      snprintf(visual, sizeof visual, "%s", visual_class_name(s.visual_class));
    return {{"delay", std::to_string(s.delay)},
            {"count", std::to_string(s.count)},
            {"seed", std::to_string(s.seed)},
            {"fill", std::to_string(s.module.fill)},
            {"wireframe", std::to_string(s.wireframe)},
            {"fps", std::to_string(s.fps)},
            {"root", std::to_string(s.root)},
            {"dual", std::to_string(s.dual)},
            {"window", std::to_string(s.window_id)},
            {"source", s.window_source},
            {"size", std::to_string(s.width) + "x" + std::to_string(s.height)},
            {"position", position},
            {"display", s.display_name},
            {"help", std::to_string(s.help)},
            {"version", std::to_string(s.version)},
            {"instance", s.instance},
            {"title", s.title},
            {"synchronous", std::to_string(s.synchronous)},
            {"until_input", std::to_string(s.until_input)},
            {"on_battery", s.on_battery == OnBattery::pause ? "pause" : "run"},
            {"visual", visual},
            {"visual_source", s.visual_source},
            {"outputs", joined(s.outputs)},
            {"warnings", std::to_string(s.warnings.size())}};
  }
};

// Checks "key=value" expectations against Parsed::fields().
void expect_fields(const Parsed& r, const std::vector<std::string>& want,
                   const std::string& label) {
  auto got = r.fields();
  for (const std::string& kv : want) {
    size_t eq = kv.find('=');
    ASSERT_NE(eq, std::string::npos) << kv;
    std::string key = kv.substr(0, eq);
    ASSERT_EQ(got.count(key), 1u) << "no field " << key;
    EXPECT_EQ(got[key], kv.substr(eq + 1)) << label << ": " << key;
  }
}

std::string usage(const Table& ft) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  settings_usage(out, &ft);
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

bool printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

TEST(Settings, NothingGivenGivesTheDefaults) {
  Parsed r("");
  ASSERT_TRUE(r.parsed && r.loaded) << r.error;
  expect_fields(
      r, {"delay=30000",   "count=30",      "seed=-1",     "wireframe=0",    "fps=0",
          "root=0",        "dual=0",        "window=0",    "source=",        "size=600x480",
          "position=none", "display=",      "help=0",      "version=0",      "instance=orbitane",
          "title=",        "synchronous=0", "visual=none", "visual_source=", "warnings=0"},
      "defaults");
}

// Accepted command lines, with one dash or two, and what they set.
TEST(Settings, AcceptedOptions) {
  struct Case {
    const char* args;
    std::vector<std::string> want;
  } cases[] = {
      {"-root", {"root=1", "window=0", "until_input=0"}},
      {"-root", {"outputs="}},
      {"-root -output HEADLESS-2", {"root=1", "outputs=HEADLESS-2"}},
      {"-root -output DP-1 --output HDMI-A-1", {"outputs=DP-1,HDMI-A-1"}}, // repeatable, in order
      {"-root -xrm *output:DP-1,\tTV", {"outputs=DP-1,TV"}},               // a resource: a list
      {"-root -xrm *output:TV -output DP-1", {"outputs=DP-1"}},            // the command line's own
      {"-root -until-input", {"root=1", "until_input=1"}},
      {"--until-input -xrm *untilInput:off", {"until_input=0"}},
      {"-root", {"on_battery=run"}}, // the default
      {"-on-battery pause", {"on_battery=pause"}},
      {"--on-battery RUN", {"on_battery=run"}},
      {"-xrm *onBattery:pause -on-battery run", {"on_battery=run"}}, // the last one wins
      {"-xrm *onBattery:pause", {"on_battery=pause"}},
      {"--root", {"root=1"}},
      {"-dual", {"dual=1"}},
      {"-fps", {"fps=1"}},
      {"--fps --no-fps", {"fps=0"}}, // the last one wins
      {"-no-fps -fps", {"fps=1"}},
      {"-delay 0 -count -3 --wireframe --no-wireframe", {"delay=0", "count=-3", "wireframe=0"}},
      {"-wireframe", {"wireframe=1"}},
      {"--geometry 320x200+10+10 --fps --no-fps", {"size=320x200", "position=+10+10", "fps=0"}},
      {"-display :4711", {"display=:4711"}},
      {"--display host:0.1", {"display=host:0.1"}},
      {"-window-id 0x2a00007", {"window=44040199", "source=-window-id 0x2a00007"}},
      {"--window-id 010", {"window=10", "source=-window-id 010"}},
      {"-help", {"help=1"}},
      {"--help", {"help=1"}},
      {"-h", {"help=1"}},
      {"--h", {"help=1"}},
      {"-version", {"version=1"}},
      {"--version", {"version=1"}},
      {"-delay 5 -delay 7", {"delay=7"}},
      {"-fill", {"fill=1"}},
      {"--fill -xrm *fill:off", {"fill=0"}},
      {"-seed 0", {"seed=0"}},
      {"--seed 4294967295", {"seed=4294967295"}},
      {"-seed 4294967296", {"seed=4294967295"}}, // clamped like every number
      {"-seed -5", {"seed=0"}},
      {"-xrm *seed:12 -seed 7", {"seed=7"}},
      {"-seed 7 -xrm *seed:12", {"seed=12"}},
      // The X conventions. Xrm needs no blank after the colon, which keeps these rows one word.
      {"-name saver", {"instance=saver"}},
      {"--name my-saver_2 -name b", {"instance=b"}},
      {"-title Hello", {"title=Hello"}},
      {"--title -root", {"title=-root", "root=0"}}, // a value, not an option
      {"-synchronous", {"synchronous=1"}},
      {"--synchronous", {"synchronous=1"}},
      {"-visual 0x21", {"visual=0x21", "visual_source=-visual 0x21"}},
      {"--visual 33", {"visual=0x21", "visual_source=-visual 33"}},
      {"-visual truecolor", {"visual=TrueColor", "visual_source=-visual truecolor"}},
      {"-visual PSEUDOCOLOR", {"visual=PseudoColor"}},
      {"-visual StaticGray", {"visual=StaticGray"}},
      {"-visual directColor", {"visual=DirectColor"}},
      {"-xrm *delay:5", {"delay=5"}},
      {"--xrm Orbitane.root:True --xrm *doFPS:on", {"root=1", "fps=1"}},
      {"-xrm *synchronous:yes -xrm *title:Hi", {"synchronous=1", "title=Hi"}},
      {"-xrm *windowID:010", {"window=10", "source=-xrm windowID 010"}},
      {"-xrm *visualID:TrueColor", {"visual=TrueColor", "visual_source=-xrm visualID TrueColor"}},
      {"-xrm *foreground:red", {"delay=30000"}}, // not the host's: taken, changes nothing
      {"-xrm other.delay:5", {"delay=30000"}},   // another program's
      // Options and -xrm lines: the last one that sets a resource wins, however it binds.
      {"-xrm *delay:5 -xrm *delay:7", {"delay=7"}},
      {"-xrm orbitane.delay:5 -delay 7", {"delay=7"}},
      {"-delay 7 -xrm *delay:5", {"delay=5"}},
      {"-root -xrm ?.root:False", {"root=0"}},
      {"-xrm *windowID:zz -xrm *windowID:42", {"window=42"}}, // the overridden line is not read
      // -name decides which lines apply, wherever it stands.
      {"-xrm saver.delay:5 -name saver", {"delay=5", "instance=saver"}},
      {"-name saver -xrm orbitane.delay:5", {"delay=30000"}},
  };
  for (const Case& c : cases) {
    Parsed r(c.args);
    ASSERT_TRUE(r.parsed && r.loaded) << c.args << ": " << r.error;
    expect_fields(r, c.want, c.args);
    expect_fields(r, {"warnings=0"}, c.args);
  }
}

// Refused command lines: the one-line reason names what the user wrote.
TEST(Settings, RefusedOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* culprit;
  } cases[] = {
      // Not options at all.
      {{"-bogus"}, "unknown option \"-bogus\""},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"stray"}, "\"stray\""},
      {{"-"}, "\"-\""},
      {{"--"}, "\"--\""},
      {{"---root"}, "\"---root\""},
      {{"-hel"}, "\"-hel\""}, // no abbreviations
      {{"-H"}, "\"-H\""},
      {{"-Root"}, "\"-Root\""},
      {{"-root", "extra"}, "\"extra\""},
      // The value is missing.
      {{"-delay"}, "\"-delay\" needs a value"},
      {{"-root", "-count"}, "\"-count\" needs a value"},
      {{"-geometry"}, "\"-geometry\" needs a value"},
      {{"-window-id"}, "\"-window-id\" needs a value"},
      {{"-display"}, "\"-display\" needs a value"},
      {{"--delay"}, "\"--delay\" needs a value"},
      {{"-xrm"}, "\"-xrm\" needs a value"},
      {{"-root", "--xrm"}, "\"--xrm\" needs a value"},
      {{"-name"}, "\"-name\" needs a value"},
      {{"-title"}, "\"-title\" needs a value"},
      {{"-visual"}, "\"-visual\" needs a value"},
      {{"-synchronous", "yes"}, "unknown option \"yes\""},
      // Numbers.
      {{"-delay", "abc"}, "option \"-delay\": \"abc\" is not a number"},
      {{"-count", "3x"}, "\"3x\" is not a number"},
      {{"-seed", "0x10"}, "option \"-seed\": \"0x10\" is not a number"},
      {{"-seed"}, "option \"-seed\" needs a value"},
      {{"--delay", "1.5"}, "option \"--delay\": \"1.5\""},
      {{"-delay", ""}, "\"\" is not a number"},
      {{"-delay", "- 5"}, "\"- 5\""},
      {{"-delay", "0x10"}, "\"0x10\""},
      {{"-delay", "1e3"}, "\"1e3\""},
      // Window ids (the full set is in WindowIds).
      {{"-window-id", "zz"}, "option \"-window-id\": \"zz\" is not a window id"},
      {{"-window-id", "-1"}, "\"-1\" is not a window id"},
      {{"-window-id", "0"}, "\"0\" is not a window id"},
      {{"-window-id", "4294967296"}, "\"4294967296\""},
      // Geometries (the full set is in Geometries).
      {{"-geometry", "junk"}, "option \"-geometry\": \"junk\" is not a geometry"},
      {{"-geometry", "800x600junk"}, "\"800x600junk\""},
      {{"-geometry", "+-"}, "\"+-\""},
      {{"-geometry", "800x"}, "\"800x\""},
      // Names for resources and WM_CLASS.
      {{"-name", ""}, "option \"-name\": \"\" is not a name"},
      {{"-name", "my.saver"}, "\"my.saver\" is not a name"},
      {{"-name", "a b"}, "\"a b\" is not a name"},
      {{"--name", "*"}, "\"*\" is not a name"},
      // Visuals.
      {{"-visual", "0"}, "option \"-visual\": \"0\" is not a visual id"},
      {{"-visual", ""}, "\"\" is not a visual id"},
      {{"-visual", "truecolour"}, "\"truecolour\" is not a visual id"},
      {{"-visual", "True Color"}, "\"True Color\""},
      {{"-visual", "0x"}, "\"0x\""},
      {{"-visual", "-1"}, "\"-1\""},
      {{"--visual", "4294967296"}, "\"4294967296\""},
      // Resource lines Xlib would drop without a word.
      {{"-xrm", "junk"}, "option \"-xrm\": \"junk\" is not one resource line"},
      {{"-xrm", "*delay 5"}, "\"*delay 5\" is not one resource line"},
      {{"-xrm", ": 5"}, "\": 5\""},
      {{"-xrm", "*delay.: 5"}, "\"*delay.: 5\""},
      {{"-xrm", "Orbitane*: 5"}, "\"Orbitane*: 5\""},
      {{"-xrm", "*?: 5"}, "\"*?: 5\""},
      {{"-xrm", "a?b.delay: 5"}, "\"a?b.delay: 5\""},
      {{"-xrm", "*de lay: 5"}, "\"*de lay: 5\""},
      {{"-xrm", "#include \"/etc/passwd\""}, "is not one resource line"}, // orbitane reads no files
      {{"-xrm", "! *delay: 5"}, "is not one resource line"},
      {{"-xrm", "*delay: 5\n*root: True"}, "\"*delay: 5\\n*root: True\""},
      // Lines that set what the host reads get the option's checks.
      {{"-xrm", "*delay: abc"}, "option \"-xrm\": \"*delay: abc\": delay is not a number"},
      {{"--xrm", "Orbitane.root: maybe"}, "root is not True or False"},
      {{"-xrm", "*visualID: 0"}, "visualID is not a visual id"},
      {{"-xrm", "*geometry: junk"}, "geometry is not a geometry"},
      {{"-on-battery", "sometimes"}, "option \"-on-battery\": \"sometimes\" is not pause or run"},
      {{"-xrm", "*onBattery: stop"}, "onBattery is not pause or run"},
      {{"-xrm", "*windowID: 42", "-xrm", "*windowID: zz"}, "windowID is not a window id"},
      {{"-delay", "5", "-xrm", "*delay: abc"}, "delay is not a number"},
      {{"-xrm", "saver.windowID: zz", "-name", "saver"}, "windowID is not a window id"},
  };
  for (const Case& c : cases) {
    Parsed r(c.args);
    std::string label;
    for (const std::string& a : c.args)
      label += a + " ";
    EXPECT_FALSE(r.parsed) << label;
    EXPECT_NE(r.error.find(c.culprit), std::string::npos)
        << label << ": \"" << r.error << "\" does not contain " << c.culprit;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << label << ": not one line";
  }
}

// The module decides which of -delay, -count, -wireframe exist; its own
// options beyond the table are passed through.
TEST(Settings, OptionsFollowTheModule) {
  struct Case {
    const char* args;
    bool ok;
  } cases[] = {
      {"-delay 10", true},   {"-speed 3", true},       {"--speed 3", true}, {"-count 3", false},
      {"-wireframe", false}, {"-no-wireframe", false}, {"-speed", false},
  };
  for (const Case& c : cases) {
    Parsed r(c.args, nullptr, small);
    EXPECT_EQ(r.parsed, c.ok) << c.args << ": " << r.error;
  }
  Parsed r("-delay 10", nullptr, small);
  ASSERT_TRUE(r.loaded) << r.error;
  expect_fields(r, {"delay=10", "count=0", "wireframe=0"}, "small module");
}

// Numbers are clamped into their range, however far outside they are.
TEST(Settings, NumbersAreClamped) {
  struct Case {
    const char* args;
    const char* want;
  } cases[] = {
      {"-delay -5", "delay=0"},
      {"-delay 999999999999", "delay=100000000"},
      {"-delay 100000000", "delay=100000000"},
      {"-delay 100000001", "delay=100000000"},
      {"--delay 99999999999999999999999", "delay=100000000"},
      {"-delay -99999999999999999999999", "delay=0"},
      {"-delay +250", "delay=250"},
      {"-delay 0010", "delay=10"},
      {"-count 2147483647", "count=2147483647"},
      {"-count 2147483648", "count=2147483647"},
      {"-count -2147483649", "count=-2147483648"},
      {"-count 99999999999999999999999", "count=2147483647"},
  };
  for (const Case& c : cases) {
    Parsed r(c.args);
    ASSERT_TRUE(r.parsed && r.loaded) << c.args << ": " << r.error;
    expect_fields(r, {c.want}, c.args);
  }
}

// Decimal or 0x-hex, never octal; nonzero; 32 bits; nothing else around the digits.
TEST(Settings, WindowIds) {
  struct Case {
    const char* text;
    bool ok;
    unsigned long want;
  } cases[] = {
      {"42", true, 42},
      {"010", true, 10}, // octal-looking, but decimal
      {"08", true, 8},
      {"0009", true, 9},
      {"0x10", true, 16},
      {"0X10", true, 16},
      {"0x2a00007", true, 0x2a00007},
      {"0x2A00007", true, 0x2a00007},
      {"0x0000000000000000000001", true, 1},
      {"00000000000000000000000042", true, 42},
      {"4294967295", true, 0xFFFFFFFFul},
      {"0xffffffff", true, 0xFFFFFFFFul},
      {"  42\t", true, 42}, // blanks around it, as resource files have them
      {"0", false, 0},
      {"00", false, 0},
      {"0x0", false, 0},
      {"4294967296", false, 0}, // 2^32
      {"0x100000000", false, 0},
      {"99999999999999999999999999", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"-0x10", false, 0},
      {"1 2", false, 0},
      {"0x 10", false, 0},
      {"12abc", false, 0},
      {"0x", false, 0},
      {"0xg", false, 0},
      {"x10", false, 0},
      {"1e3", false, 0},
      {"0b101", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"zz", false, 0},
  };
  for (const Case& c : cases) {
    Window w = 12345;
    EXPECT_EQ(parse_window_id(c.text, w), c.ok) << "\"" << c.text << "\"";
    EXPECT_EQ(w, c.ok ? c.want : 12345ul) << "\"" << c.text << "\": out changed or wrong";
  }
  // A null pointer is no id either.
  Window w = 0;
  EXPECT_FALSE(parse_window_id(nullptr, w));
}

// X's geometries, with sizes clamped to 1..32767 and positions to
// -32768..32767 however many digits they have, and an offset's own sign
// ("+-5": left of the edge).
TEST(Settings, Geometries) {
  struct Case {
    const char* text;
    const char* size;     // null: refused
    const char* position; // "none" when none was given; "-" first: from the far edge
  } cases[] = {
      {"800x600", "800x600", "none"},
      {"=800x600+0+0", "800x600", "+0+0"},
      {"320x240-10+20", "320x240", "-10+20"},
      {"320x240-0-0", "320x240", "-0-0"},
      {"000000600x480", "600x480", "none"},
      {"0600x0480+000010+00020", "600x480", "+10+20"},
      {"32767x32767+32767-32768", "32767x32767", "+32767-32768"},
      {"1x1", "1x1", "none"},
      {"+5+6", "600x480", "+5+6"},
      {"-5", "600x480", "-5+0"},
      {"x100", "600x100", "none"},
      {"640X400", "640x400", "none"},
      {"  640x400  ", "640x400", "none"},
      // Offsets with a sign of their own.
      {"100x100+-5+-5", "100x100", "+-5+-5"},
      {"100x100-+5--5", "100x100", "-5--5"},
      // Clamped, however long the number.
      {"65535x65535", "32767x32767", "none"},
      {"0x0", "1x1", "none"},
      {"0000000000x480", "1x480", "none"},
      {"40000x300", "32767x300", "none"},
      {"123456789012345678901234567890x1", "32767x1", "none"},
      {"1x1+32768+0", "1x1", "+32767+0"},
      {"1x1+0-32769", "1x1", "+0-32768"},
      {"800x600+99999999999+-99999999999", "800x600", "+32767+-32768"},
      {"800x600-40000-0", "800x600", "-32768-0"},
      {"800x600+4294967296+0", "800x600", "+32767+0"},
      // Not geometries.
      {"junk", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"=", nullptr, nullptr},
      {"800x600junk", nullptr, nullptr},
      {"800x", nullptr, nullptr},
      {"800x-600", nullptr, nullptr},
      {"800x600+", nullptr, nullptr},
      {"800x600+-", nullptr, nullptr},
      {"800x600+5+", nullptr, nullptr},
      {"800x600+5+6+7", nullptr, nullptr},
      {"+-", nullptr, nullptr},
      {"+--5", nullptr, nullptr},
      {"800 x600", nullptr, nullptr},
      {"-800x600", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Parsed r(std::vector<std::string>{"-geometry", c.text});
    EXPECT_EQ(r.parsed, c.size != nullptr) << "\"" << c.text << "\": " << r.error;
    if (c.size && r.parsed) {
      ASSERT_TRUE(r.loaded) << r.error;
      expect_fields(r, {std::string("size=") + c.size, std::string("position=") + c.position},
                    c.text);
    }
    // The same rules hold for the resource, where a refused value means the default.
    std::string res = std::string("Orbitane.geometry: ") + c.text + "\n";
    Parsed from_resource("", res.c_str());
    ASSERT_TRUE(from_resource.loaded) << from_resource.error;
    expect_fields(from_resource,
                  {std::string("size=") + (c.size ? c.size : "600x480"),
                   std::string("position=") + (c.size ? c.position : "none"),
                   std::string("warnings=") + (c.size ? "0" : "1")},
                  std::string("resource ") + c.text);
  }
}

// Titles reach the window system as valid UTF-8 without control characters:
// each ill-formed sequence (its longest start that could still have been
// valid) is one U+FFFD, and controls (C0, DEL, C1) are dropped. -title goes
// through the same rule.
TEST(Settings, Titles) {
  const std::string R = "\xEF\xBF\xBD"; // U+FFFD
  struct Case {
    std::string text, want;
  } cases[] = {
      {"Bedroom", "Bedroom"},
      {"Größe 2", "Größe 2"},
      {"\xE2\x82\xAC \xF0\x9F\x8C\x8D", "\xE2\x82\xAC \xF0\x9F\x8C\x8D"}, // three and four bytes
      {R, R},
      {"", ""},
      {"a\nb\tc\rd", "abcd"},
      {"\x1B]0;owned\x07", "]0;owned"},
      {"del\x7F", "del"},
      {"C1\xC2\x85\xC2\x9B", "C1"},        // NEL and CSI as two-byte characters
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},    // the first character past C1 stays
      {"caf\xE9", "caf" + R},              // Latin-1
      {"\xC3\x28", R + "("},               // a lead byte without its continuation
      {"\xE2\x82", R},                     // cut short at the end
      {"\xE2\x82x", R + "x"},              // cut short in the middle
      {"\x80\xBF", R + R},                 // continuation bytes alone
      {"\xC0\xAF", R + R},                 // an overlong "/"
      {"\xE0\x80\xAF", R + R + R},         // another
      {"\xED\xA0\x80", R + R + R},         // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R}, // past U+10FFFF
      {"\xF5\xFE\xFF", R + R + R},         // never in UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_title(c.text), c.want) << "\"" << shown(c.text) << "\"";
    Parsed r(std::vector<std::string>{"-title", c.text});
    ASSERT_TRUE(r.loaded) << r.error;
    EXPECT_EQ(r.s.title, c.want) << "-title \"" << shown(c.text) << "\"";
  }
}

// Defaults < the user's resources < the command line; instance beats class;
// unusable resource values give the default and one warning.
TEST(Settings, ResourcesAreLayered) {
  struct Case {
    const char* resources;
    const char* args;
    const char* argv0;
    std::vector<std::string> want;
    const char* warning; // the one expected warning, or null for none
  } cases[] = {
      {"Orbitane.geometry: 320x240", "", "orbitane", {"size=320x240"}, nullptr},
      {"orb-res.geometry: 330x250", "", "/tmp/x/orb-res", {"size=330x250"}, nullptr},
      {"orbitane.geometry: 330x250", "", "/tmp/x/orb-res", {"size=600x480"}, nullptr},
      {"*geometry: 300x200", "", "orbitane", {"size=300x200"}, nullptr},
      {"Orbitane.geometry: 320x240", "-geometry 200x100", "orbitane", {"size=200x100"}, nullptr},
      {"Orbitane.geometry: 320x240\norb-res.geometry: 340x260",
       "",
       "orb-res",
       {"size=340x260"},
       nullptr},
      {"orb-res.geometry: 340x260\nOrbitane.geometry: 320x240",
       "",
       "orb-res",
       {"size=340x260"},
       nullptr},
      {"*geometry: 300x200\nOrbitane.geometry: 320x240", "", "orbitane", {"size=320x240"}, nullptr},
      {"Orbitane.Geometry: 310x210", "", "orbitane", {"size=310x210"}, nullptr},
      {"Orbitane.delay: 20000", "", "orbitane", {"delay=20000"}, nullptr},
      {"orbitane.delay: 20000", "", "orbitane", {"delay=20000"}, nullptr},
      {"Orbitane.Delay: 20000", "", "orbitane", {"delay=20000"}, nullptr},
      {"other.delay: 20000", "", "orbitane", {"delay=30000"}, nullptr},
      {"Orbitane.delay: 20000", "-delay 100", "orbitane", {"delay=100"}, nullptr},
      // The same fully qualified name: only the order of the layers decides.
      {"orbitane.delay: 20000", "-delay 100", "orbitane", {"delay=100"}, nullptr},
      {"orb-res.geometry: 320x240", "-geometry 200x100", "orb-res", {"size=200x100"}, nullptr},
      {"Orbitane.delay: 999999999999", "", "orbitane", {"delay=100000000"}, nullptr},
      {"Orbitane.count: 5\nOrbitane.wireframe: on",
       "",
       "orbitane",
       {"count=5", "wireframe=1"},
       nullptr},
      {"Orbitane.doFPS: YES", "", "orbitane", {"fps=1"}, nullptr},
      {"Orbitane.doFPS: true", "-no-fps", "orbitane", {"fps=0"}, nullptr},
      {"Orbitane.showFPS: True", "", "orbitane", {"fps=0"}, nullptr}, // accepted, changes nothing
      {"Orbitane.dual: 1", "", "orbitane", {"dual=1"}, nullptr},
      {"Orbitane.root: On", "", "orbitane", {"root=1"}, nullptr},
      {"Orbitane.windowID: 010",
       "",
       "orbitane",
       {"window=10", "source=resource windowID 010"},
       nullptr},
      {"Orbitane.windowID: 0x10",
       "-window-id 7",
       "orbitane",
       {"window=7", "source=-window-id 7"},
       nullptr},
      // Unusable values: the default, and a warning naming the resource and the value.
      {"Orbitane.geometry: bogus",
       "",
       "orbitane",
       {"size=600x480"},
       "resource geometry: \"bogus\" is not a geometry"},
      {"Orbitane.delay: abc",
       "",
       "orbitane",
       {"delay=30000"},
       "resource delay: \"abc\" is not a number; using the default"},
      {"Orbitane.delay: abc", "-delay 100", "orbitane", {"delay=100"}, nullptr},
      {"Orbitane.delay: 5000\nOrbitane.doFPS: maybe",
       "",
       "orbitane",
       {"delay=5000", "fps=0"},
       "resource doFPS: \"maybe\" is not True or False; using the default"},
      {"Orbitane.count: 3x", "", "orbitane", {"count=30"}, "resource count: \"3x\""},
      {"Orbitane.seed: 99", "", "orbitane", {"seed=99"}, nullptr},
      {"Orbitane.onBattery: pause", "", "orbitane", {"on_battery=pause"}, nullptr},
      {"Orbitane.onBattery: later",
       "",
       "orbitane",
       {"on_battery=run"},
       "resource onBattery: \"later\""},
      {"Orbitane.seed: lucky", "", "orbitane", {"seed=-1"}, "resource seed: \"lucky\""},
      {"Orbitane.windowID: 0",
       "",
       "orbitane",
       {"window=0", "source="},
       "resource windowID: \"0\" is not a window id"},
      {"Orbitane.windowID: 4294967296",
       "",
       "orbitane",
       {"window=0", "source="},
       "resource windowID: \"4294967296\""},
      {"Orbitane.root: maybe\nOrbitane.windowID: 42",
       "",
       "orbitane",
       {"root=0", "window=42"},
       "resource root: \"maybe\""},
      // -name picks the resources: those for the file name no longer apply.
      {"saver.delay: 20000\nOrbitane.delay: 100",
       "-name saver",
       "orbitane",
       {"delay=20000", "instance=saver"},
       nullptr},
      {"orbitane.delay: 20000", "-name saver", "orbitane", {"delay=30000"}, nullptr},
      // -xrm lines beat the user's resources, even a loose line a tight resource.
      {"Orbitane.delay: 20000", "-xrm *delay:5", "orbitane", {"delay=5"}, nullptr},
      {"orbitane.delay: 20000", "-xrm Orbitane*Delay:5", "orbitane", {"delay=5"}, nullptr},
      {"Orbitane.delay: abc", "-xrm *delay:5", "orbitane", {"delay=5"}, nullptr},
      {"Orbitane.delay: 20000", "-xrm other.delay:5", "orbitane", {"delay=20000"}, nullptr},
      {"Orbitane.title: A saver  ", "", "orbitane", {"title=A saver  "}, nullptr},
      {"Orbitane.title: From resources", "-title Typed", "orbitane", {"title=Typed"}, nullptr},
      {"Orbitane.synchronous: on", "", "orbitane", {"synchronous=1"}, nullptr},
      {"Orbitane.visualID: pseudocolor",
       "",
       "orbitane",
       {"visual=PseudoColor", "visual_source=resource visualID pseudocolor"},
       nullptr},
      {"Orbitane.visualID: 0x22", "-visual 0x21", "orbitane", {"visual=0x21"}, nullptr},
      {"Orbitane.visualID: green",
       "",
       "orbitane",
       {"visual=none", "visual_source="},
       "resource visualID: \"green\" is not a visual id"},
      {"Orbitane.synchronous: maybe",
       "",
       "orbitane",
       {"synchronous=0"},
       "resource synchronous: \"maybe\" is not True or False"},
      // Xrm turns \033 in a resource file into the escape byte; it must not reach stderr.
      {"Orbitane.delay: \\033[2J",
       "",
       "orbitane",
       {"delay=30000"},
       "resource delay: \"\\x1b[2J\" is not a number"},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.resources) + " | " + c.args;
    Parsed r(c.args, c.resources, full, c.argv0);
    ASSERT_TRUE(r.parsed && r.loaded) << label << ": " << r.error;
    expect_fields(r, c.want, label);
    if (!c.warning) {
      EXPECT_TRUE(r.s.warnings.empty()) << label << ": " << r.s.warnings.front();
      continue;
    }
    ASSERT_EQ(r.s.warnings.size(), 1u) << label;
    EXPECT_NE(r.s.warnings[0].find(c.warning), std::string::npos)
        << label << ": \"" << r.s.warnings[0] << "\"";
    EXPECT_TRUE(printable(r.s.warnings[0])) << label;
  }
}

// The instance is the program's name, made usable as a resource name.
TEST(Settings, InstanceName) {
  struct Case {
    const char* argv0;
    const char* instance;
  } cases[] = {
      {"orbitane", "orbitane"},
      {"/usr/bin/orbitane", "orbitane"},
      {"/tmp/x/orb-res1", "orb-res1"},
      {"./my.saver", "my_saver"},
      {"a*b c", "a_b_c"},
      {"/usr/bin/", "orbitane"},
  };
  for (const Case& c : cases) {
    Parsed r("", nullptr, full, c.argv0);
    ASSERT_TRUE(r.parsed) << r.error;
    expect_fields(r, {std::string("instance=") + c.instance}, c.argv0);
  }
}

// Settings that disagree about where to draw are refused, wherever they came
// from, and the message names each the way the user wrote it.
TEST(Settings, Conflicts) {
  struct Case {
    const char* args;
    const char* resources;
    const char* error; // null: accepted
  } cases[] = {
      {"-root -window-id 42", nullptr, "-root cannot go with -window-id"},
      {"--window-id 0x2a --root", nullptr, "-root cannot go with -window-id"},
      {"-window-id 42", "Orbitane.root: True", "resource root cannot go with -window-id"},
      {"-root", "Orbitane.windowID: 42", "-root cannot go with resource windowID"},
      {"", "Orbitane.root: True\nOrbitane.windowID: 42",
       "resource root cannot go with resource windowID"},
      {"-root", "Orbitane.root: True\nOrbitane.windowID: 42",
       "-root cannot go with resource windowID"},
      {"-dual -root", nullptr, "-dual cannot go with -root"},
      {"-dual -window-id 42", nullptr, "-dual cannot go with -window-id"},
      {"-root", "Orbitane.dual: True", "resource dual cannot go with -root"},
      {"-dual", "*windowID: 0x42", "-dual cannot go with resource windowID"},
      {"-xrm *root:True -window-id 42", nullptr, "-xrm root cannot go with -window-id"},
      {"-xrm *dual:on -root", nullptr, "-xrm dual cannot go with -root"},
      {"-root -xrm *windowID:42", nullptr, "-root cannot go with -xrm windowID"},
      // Not conflicts.
      {"-xrm *root:True -xrm *root:False -window-id 42", nullptr, nullptr},
      {"-root", nullptr, nullptr},
      {"-dual", nullptr, nullptr},
      {"-window-id 42", nullptr, nullptr},
      {"-root", "Orbitane.dual: False\nOrbitane.windowID: bogus", nullptr},
      {"-window-id 42", "Orbitane.root: maybe", nullptr},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.args) + " | " + (c.resources ? c.resources : "");
    Parsed r(c.args, c.resources);
    ASSERT_TRUE(r.parsed) << label << ": " << r.error;
    EXPECT_EQ(r.loaded, c.error == nullptr) << label << ": " << r.error;
    if (c.error) {
      EXPECT_EQ(r.error.find(c.error), 0u) << label << ": \"" << r.error << "\"";
      EXPECT_EQ(r.error.find('\n'), std::string::npos) << label;
    }
  }
}

// Each setting given works on some display systems (the option table's
// column): the choice of a backend avoids the ones that do not know a
// setting given, and the chosen one refuses such a setting in one line,
// named the way the user wrote it, rather than ignore it.
TEST(Settings, DisplaySystemsOfTheSettingsGiven) {
  const Systems kX = system_bit(DisplaySystem::x11);
  struct Case {
    const char* args;
    Systems takes;          // where every setting given works
    const char* on_wayland; // the refusal on Wayland; null: none
  } cases[] = {
      {"", kEverySystem, nullptr},
      {"-root -fps -delay 5 -title t -name n -geometry 300x200", kEverySystem, nullptr},
      {"-overlay", kEverySystem, nullptr},
      {"-root -output HEADLESS-2 -output DP-1", kEverySystem, nullptr},
      {"-overlay -xrm *output:DP-1,HDMI-A-1", kEverySystem, nullptr},
      {"-dual -no-fps -count 3 -wireframe -no-wireframe", kEverySystem, nullptr},
      {"-window-id 42", kX, "-window-id works on X11 only, not on Wayland"},
      {"--until-input", kX, "-until-input works on X11 only, not on Wayland"},
      {"-display :5", kX, "-display works on X11 only, not on Wayland"},
      {"-visual TrueColor", kX, "-visual works on X11 only, not on Wayland"},
      {"-synchronous", kX, "-synchronous works on X11 only, not on Wayland"},
      {"-fps -until-input -window-id 42", kX, "-until-input works on X11 only, not on Wayland"},
      {"-xrm *untilInput:True", kX, "-xrm untilInput works on X11 only, not on Wayland"},
      {"-xrm orbitane.windowID:42", kX, "-xrm windowID works on X11 only, not on Wayland"},
      // A -xrm line for another program's instance sets nothing here.
      {"-xrm other.untilInput:True", kEverySystem, nullptr},
      {"-xrm *delay:5 -xrm *doFPS:on", kEverySystem, nullptr},
  };
  // Options of the module's own beyond the table work everywhere.
  for (const Case& c : cases) {
    Parsed r(c.args);
    ASSERT_TRUE(r.parsed && r.loaded) << c.args << ": " << r.error;
    EXPECT_EQ(settings_systems(r.s, &full), c.takes) << c.args;
    std::string error = "stale";
    EXPECT_TRUE(settings_check_system(r.s, &full, DisplaySystem::x11, error)) << c.args;
    EXPECT_EQ(error, "") << c.args;
    bool ok = settings_check_system(r.s, &full, DisplaySystem::wayland, error);
    EXPECT_EQ(ok, c.on_wayland == nullptr) << c.args;
    EXPECT_EQ(error, c.on_wayland ? c.on_wayland : "") << c.args;
  }
  Parsed own("-speed 3", nullptr, small);
  ASSERT_TRUE(own.parsed) << own.error;
  EXPECT_EQ(settings_systems(own.s, &small), kEverySystem);
}

// Values in messages are cut and escaped.
TEST(Settings, ShownValues) {
  std::string sixty(60, 'a'), long_escapes(100, '\n');
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"a\nb", "a\\nb"},
      {"\t", "\\t"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\r\x7f", "\\x0d\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"back\\slash", "back\\\\slash"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {sixty, sixty},                                                    // exactly the limit: whole
      {sixty + "b", std::string(57, 'a') + "..."},                       // one more: cut
      {std::string(56, 'a') + "\x01zzzz", std::string(56, 'a') + "..."}, // no half escape
      {long_escapes, repeat("\\n", 28) + "..."}, // 28 escapes fit before the "..."
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(c.text), c.want) << "input of " << c.text.size() << " bytes";

  std::string huge(100 * 1024, 'x');
  huge[5] = '\x1b';
  std::string s = shown(huge);
  EXPECT_LE(s.size(), 60u);
  EXPECT_EQ(s.substr(s.size() - 3), "...");
  EXPECT_EQ(s.substr(0, 9), "xxxxx\\x1b");
}

// Values the user typed reach the error and the warnings only through shown().
TEST(Settings, MessagesShowValuesSafely) {
  std::string huge(100 * 1024, '7');
  huge += "x";
  std::string escape = "\x1b]0;owned\x07";
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{huge}},
      {{escape}},
      {{"-delay", huge}},
      {{"-geometry", escape}},
      {{"-window-id", huge}},
      {{"-" + escape}},
  };
  for (const Case& c : cases) {
    Parsed r(c.args);
    ASSERT_FALSE(r.parsed);
    EXPECT_LT(r.error.size(), 200u);
    EXPECT_TRUE(printable(r.error)) << r.error;
  }
  std::string resources = "Orbitane.delay: " + huge + "\nOrbitane.geometry: \\033]0;owned\\007\n";
  Parsed r("", resources.c_str());
  ASSERT_TRUE(r.loaded) << r.error;
  ASSERT_EQ(r.s.warnings.size(), 2u);
  for (const std::string& w : r.s.warnings) {
    EXPECT_LT(w.size(), 200u);
    EXPECT_TRUE(printable(w)) << w;
  }
}

// The usage lists every option the module offers, with defaults, and says
// which ones are accepted without doing anything.
TEST(Settings, Usage) {
  std::string text = usage(full);
  EXPECT_EQ(text.rfind("Usage: orbitane", 0), 0u) << text;
  for (const char* opt : {"-display", "-name", "-xrm", "-title", "-synchronous", "-visual",
                          "-geometry", "-root", "-window-id", "-dual", "-fps", "-no-fps", "-delay",
                          "-count", "-wireframe", "-no-wireframe", "-help", "-version"})
    EXPECT_NE(text.find(std::string("\n  ") + opt + " "), std::string::npos)
        << opt << " not listed:\n"
        << text;
  // Each line of the usage, by the option that starts it.
  std::map<std::string, std::string> line;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    std::string l = text.substr(i, end - i);
    size_t dash = l.find_first_not_of(' ');
    if (dash != std::string::npos && dash > 0 && l[dash] == '-')
      line[l.substr(dash, l.find(' ', dash) - dash)] = l;
    i = end + 1;
  }
  for (const char* opt : {"-count", "-wireframe", "-no-wireframe"})
    EXPECT_NE(line[opt].find("accepted for compatibility; changes nothing"), std::string::npos)
        << line[opt];
  for (const char* opt : {"-delay", "-geometry", "-root", "-fps", "-dual"})
    EXPECT_EQ(line[opt].find("changes nothing"), std::string::npos) << line[opt];
  EXPECT_NE(line["-delay"].find("(default: 30000)"), std::string::npos) << line["-delay"];
  EXPECT_NE(line["-count"].find("(default: 30)"), std::string::npos) << line["-count"];
  EXPECT_NE(line["-geometry"].find("(default: 600x480)"), std::string::npos) << line["-geometry"];
  EXPECT_NE(line["-window-id"].find("decimal or 0x-hex"), std::string::npos);
  EXPECT_NE(line["-help"].find("-h "), std::string::npos) << line["-help"];
  // Where an option works, when not everywhere.
  for (const char* opt : {"-display", "-synchronous", "-visual", "-window-id", "-until-input"})
    EXPECT_NE(line[opt].find(" [X11] "), std::string::npos) << line[opt];
  for (const char* opt : {"-root", "-overlay", "-dual", "-fps", "-delay", "-geometry", "-title"})
    EXPECT_EQ(line[opt].find("["), std::string::npos) << line[opt];
  EXPECT_EQ(line.count("-h"), 0u) << "-h has a line of its own";

  // A module without -count and -wireframe: they are not offered; its own option is.
  std::string small_text = usage(small);
  EXPECT_NE(small_text.find("\n  -delay "), std::string::npos);
  EXPECT_NE(small_text.find("\n  -speed VALUE"), std::string::npos) << small_text;
  for (const char* opt : {"-count", "-wireframe", "-no-wireframe"})
    EXPECT_EQ(small_text.find(std::string("\n  ") + opt + " "), std::string::npos) << opt;
}

} // namespace
