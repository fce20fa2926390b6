// Options and X resources.
//
// One table lists every option: its name, the resource it sets, how its value
// is checked, its default and its help line. The parser, the usage text and
// the host's defaults are all generated from it, so they cannot disagree.
// Options for the module's resources (delay, count, wireframe) are in the
// table too but are accepted only when the module's generated option list
// (built by lumatrove_setup from its defaults) offers them.
//
// Precedence: the command line beats the user's resources, which beat the
// defaults. On the command line, options and -xrm lines are one list read
// from left to right, and the last entry that sets a resource wins: each is a
// database of one entry, asked in turn from the last. So "-xrm '*delay: 5'"
// beats any delay in the user's resources however they bind it, and an alias
// that carries a -xrm line can still be overridden by an option typed after
// it, as "-delay 5 -delay 7" gives 7. One merged database would let a tightly
// bound user resource beat a loose -xrm line.
//
// Command-line values, -xrm lines included, are checked while parsing, so a
// typing error ends the run with the usage. Resource values that cannot be
// used are replaced by the default and noted as warnings rather than ending
// the run: a stale line in someone's X resources should not stop a
// screensaver. Settings that contradict each other (two answers to "where do
// I draw?") are an error wherever they came from, and the message names each
// the way the user wrote it: an option, a -xrm line, or a resource.
//
// Every value the user typed that ends up in a message goes through shown(),
// because it may be anything: 100 KB of junk, or escape codes that would
// repaint the terminal the message lands on.
//
// This file depends only on Xlib's resource manager and the module's face, so it can be tested
// without a display and without the rest of the host, and serves every backend.
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <vector>

#include "display_system.h"
#include "events.h"
#include "process.h"

namespace {

enum class Kind {
  Flag,
  Text,
  Number,
  WindowId,
  Geometry,
  Visual,
  Name,
  Line,
  Battery, // pause or run
  System,
  Help,
  Version
};

struct Option {
  const char* name;     // without the leading dash
  const char* resource; // resource the option sets; null when it sets none
  Kind kind;
  const char* value;    // for Flag: the value stored
  const char* fallback; // host default of the resource; null when the module gives it
  long lo, hi;          // for Number: values outside are clamped into this range
  bool module;          // offered only when the module's option list has it
  Systems systems;      // the display systems it works on; refused on any other
  const char* arg;      // value placeholder in the usage text
  const char* help;
};

const Systems kX11 = system_bit(DisplaySystem::x11), kWayland = system_bit(DisplaySystem::wayland),
              kEvery = kEverySystem;

const Option kOptions[] = {
    {"display", "display", Kind::Text, nullptr, nullptr, 0, 0, false, kX11, "NAME",
     "X display to connect to (default: $DISPLAY)"},
    {"name", nullptr, Kind::Name, nullptr, nullptr, 0, 0, false, kEvery, "NAME",
     "resource and WM_CLASS name (default: the file name)"},
    {"xrm", nullptr, Kind::Line, nullptr, nullptr, 0, 0, false, kEvery, "RESOURCE",
     "one resource line, as '*delay: 10000'; repeatable"},
    {"title", "title", Kind::Text, nullptr, nullptr, 0, 0, false, kEvery, "TEXT",
     "title of the window (default: the name)"},
    {"synchronous", "synchronous", Kind::Flag, "True", "False", 0, 0, false, kX11, nullptr,
     "send X requests one at a time, to debug X errors"},
    {"visual", "visualID", Kind::Visual, nullptr, nullptr, 0, 0, false, kX11, "VISUAL",
     "visual of the window: an id, or a class like TrueColor"},
    {"geometry", "geometry", Kind::Geometry, nullptr, "600x480", 0, 0, false, kEvery, "WxH+X+Y",
     "size and position of the window"},
    {"root", "root", Kind::Flag, "True", "False", 0, 0, false, kEvery, nullptr,
     "draw on the root window"},
    {"window-id", "windowID", Kind::WindowId, nullptr, nullptr, 0, 0, false, kX11, "ID",
     "draw into an existing window (decimal or 0x-hex)"},
    {"overlay", "overlay", Kind::Flag, "True", "False", 0, 0, false, kEvery, nullptr,
     "the saver: cover every monitor, above all windows, until the first input after a second"},
    {"on-battery", "onBattery", Kind::Battery, nullptr, "run", 0, 0, false, kEvery, "MODE",
     "on battery or in power-saver mode: pause (keep the last frame, rest) or run (default)"},
    {"output", "output", Kind::Text, nullptr, nullptr, 0, 0, false, kEvery, "NAME",
     "with -root or -overlay, draw only on the output NAME, as 'xrandr --listmonitors' (X11) "
     "or 'swaymsg -t get_outputs' (sway) names it; repeatable"},
    {"x11", nullptr, Kind::System, nullptr, nullptr, 0, 0, false, kX11, nullptr,
     "draw on X11, even where a Wayland display is set"},
    {"wayland", nullptr, Kind::System, nullptr, nullptr, 0, 0, false, kWayland, nullptr,
     "draw on Wayland (default where WAYLAND_DISPLAY or WAYLAND_SOCKET is set)"},
    {"dual", "dual", Kind::Flag, "True", "False", 0, 0, false, kEvery, nullptr,
     "open a second window in the same process"},
    {"fill", "fill", Kind::Flag, "True", "False", 0, 0, false, kEvery, nullptr,
     "cover the whole window or output, cropping the picture's edges evenly"},
    {"fps", "doFPS", Kind::Flag, "True", "False", 0, 0, false, kEvery, nullptr,
     "show frames per second and CPU load"},
    {"no-fps", "doFPS", Kind::Flag, "False", nullptr, 0, 0, false, kEvery, nullptr,
     "do not show frames per second"},
    {"until-input", "untilInput", Kind::Flag, "True", "False", 0, 0, false, kX11, nullptr,
     "end at the first key, click or pointer motion after a second"},
    {"delay", "delay", Kind::Number, nullptr, nullptr, 0, 100000000, true, kEvery, "USEC",
     "pause after each frame, in microseconds"},
    {"count", "count", Kind::Number, nullptr, nullptr, INT_MIN, INT_MAX, true, kEvery, "N",
     "accepted for compatibility; changes nothing"},
    {"wireframe", "wireframe", Kind::Flag, "True", nullptr, 0, 0, true, kEvery, nullptr,
     "accepted for compatibility; changes nothing"},
    {"no-wireframe", "wireframe", Kind::Flag, "False", nullptr, 0, 0, true, kEvery, nullptr,
     "accepted for compatibility; changes nothing"},
    {"seed", "seed", Kind::Number, nullptr, nullptr, 0, 4294967295L, false, kEvery, "N",
     "the same scene in every run: seed the random numbers with N (0 .. 4294967295)"},
    {"help", nullptr, Kind::Help, nullptr, nullptr, 0, 0, false, kEvery, nullptr,
     "print this text and exit (-h is the same)"},
    {"version", nullptr, Kind::Version, nullptr, nullptr, 0, 0, false, kEvery, nullptr,
     "print the version and exit"},
};

// Short spellings of options, kept out of the table so the usage text (and
// the manual page that mirrors it) lists each option once.
const struct {
  const char* alias;
  const char* name;
} kAliases[] = {{"h", "help"}};

// Xlib's defaults for every host: a black window with a white foreground.
const char kHostDefaults[] = "*background: black\n*foreground: white\n";

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  size_t b = s.find_first_not_of(" \t\n");
  size_t e = s.find_last_not_of(" \t\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A decimal integer with nothing after it. Values beyond the range, including
// ones that overflow a long, are clamped rather than rejected.
bool parse_number(const char* text, long lo, long hi, long& out) {
  std::string s = trimmed(text);
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0') return false;
  if (errno == ERANGE) v = (v < 0) ? LONG_MIN : LONG_MAX;
  out = v < lo ? lo : v > hi ? hi : v;
  return true;
}

// The value of c as a digit in base 10 or 16, or -1.
int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// Window ids come from other programs as decimal or 0x-hex, and a program
// that pads a decimal id with zeros means decimal: "010" is 10, not octal 8
// as strtoul(..., 0) would have it. 0 is no window; X ids are 32 bits.
bool parse_window_id(const char* text, WindowId& out) {
  std::string s = trimmed(text);
  const char* p = s.c_str();
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (*p == '\0') return false;
  unsigned long long v = 0;
  for (; *p; ++p) {
    int d = digit_value(*p, base);
    if (d < 0) return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) return false; // also stops before any overflow
  }
  if (v == 0) return false;
  out = static_cast<WindowId>(v);
  return true;
}

// Indexed by the class's value in X.h (StaticGray 0 ... DirectColor 5).
const char* const kVisualClasses[] = {"StaticGray",  "GrayScale", "StaticColor",
                                      "PseudoColor", "TrueColor", "DirectColor"};

const char* visual_class_name(int visual_class) {
  return visual_class >= 0 && visual_class < 6 ? kVisualClasses[visual_class] : "unknown class";
}

// Visual ids are X ids like window ids, so they are read the same way.
bool parse_visual(const char* text, unsigned long& id, int& visual_class) {
  std::string s = trimmed(text);
  for (int c = 0; c < 6; ++c)
    if (strcasecmp(s.c_str(), kVisualClasses[c]) == 0) {
      id = 0;
      visual_class = c;
      return true;
    }
  WindowId w;
  if (!parse_window_id(s.c_str(), w)) return false;
  id = w;
  visual_class = -1;
  return true;
}

std::string shown(const std::string& text) {
  const size_t kMax = 60;
  const char kCut[] = "...";
  std::string out;
  size_t keep = 0; // length of out after the last piece that still leaves room for kCut
  for (unsigned char c : text) {
    char piece[8];
    if (c == '\n')
      snprintf(piece, sizeof piece, "\\n");
    else if (c == '\t')
      snprintf(piece, sizeof piece, "\\t");
    else if (c == '\\' || c == '"') // so the quotes around a value stay unambiguous
      snprintf(piece, sizeof piece, "\\%c", c);
    else if (c < 0x20 || c >= 0x7f) // controls, DEL, and what 8-bit terminals take as controls
      snprintf(piece, sizeof piece, "\\x%02x", c);
    else
      snprintf(piece, sizeof piece, "%c", c);
    size_t len = strlen(piece);
    if (out.size() + len > kMax) {
      out.resize(keep); // never cut an escape in half
      return out + kCut;
    }
    out += piece;
    if (out.size() + strlen(kCut) <= kMax) keep = out.size();
  }
  return out;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as Unicode
// recommends: the lead byte's range decides how many bytes follow and the
// range of the first of them (which rules out overlong forms, surrogates and
// code points past U+10FFFF).
std::string clean_title(const std::string& text) {
  const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    unsigned long code = len == 1 ? c : c & (0x7F >> len);
    size_t j = i + 1;
    for (; j < i + len && j < text.size(); ++j) {
      unsigned char b = static_cast<unsigned char>(text[j]);
      if (b < lo || b > hi) break;
      code = code << 6 | (b & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
    if (j - i != len)
      out += kReplacement;
    else if (!control)
      out.append(text, i, len);
    i = j;
  }
  return out;
}

namespace {

bool parse_bool(const char* text, bool& out) {
  std::string s = trimmed(text);
  for (char& c : s)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const char* t : {"true", "on", "yes", "1"})
    if (s == t) {
      out = true;
      return true;
    }
  for (const char* f : {"false", "off", "no", "0"})
    if (s == f) {
      out = false;
      return true;
    }
  return false;
}

struct Geometry {
  int flags = 0, x = 0, y = 0;
  unsigned w = 0, h = 0;
};

// X's geometry, "[=][W][xH][{+-}X[{+-}Y]]", read as X's own parser reads
// it: an offset after "-" counts from the right or bottom edge, and the
// number may carry a sign of its own ("+-5" is 5 pixels left of the left
// edge). X keeps sizes and positions in 16 bits, so every number is clamped
// into them (a zero size is no window, so sizes start at 1), digits
// saturating as they are read: no length of number can overflow. A sign
// without digits is no number (X's parser took it for 0).
const long kMaxSize = 32767, kMinPosition = -32768, kMaxPosition = 32767;

bool read_digits(const char*& p, long cap, long& v) {
  const char* start = p;
  v = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p)
    v = std::min(cap, v * 10 + (*p - '0'));
  return p != start;
}

// One offset at p ("+5", "-5", "+-5", "--5"); X's sign convention: the value
// is negative after a single "-", and `far` says it counts from the far edge.
bool read_offset(const char*& p, int& v, bool& far) {
  far = *p++ == '-';
  long sign = far ? -1 : 1;
  if (*p == '+' || *p == '-') sign *= *p++ == '-' ? -1 : 1;
  long n;
  if (!read_digits(p, kMaxPosition + 1, n)) return false;
  v = static_cast<int>(std::max(kMinPosition, std::min(kMaxPosition, sign * n)));
  return true;
}

bool parse_geometry(const char* text, Geometry& g) {
  std::string s = trimmed(text);
  const char* p = s.c_str();
  g = Geometry();
  long n;
  if (*p == '=') ++p;
  if (read_digits(p, kMaxSize, n)) {
    g.w = static_cast<unsigned>(std::max(1L, n));
    g.flags |= kGeometryWidth;
  }
  if (*p == 'x' || *p == 'X') {
    ++p;
    if (!read_digits(p, kMaxSize, n)) return false;
    g.h = static_cast<unsigned>(std::max(1L, n));
    g.flags |= kGeometryHeight;
  }
  bool far = false;
  if (*p == '+' || *p == '-') {
    if (!read_offset(p, g.x, far)) return false;
    g.flags |= kGeometryX | (far ? kGeometryXNegative : 0);
    if (*p == '+' || *p == '-') {
      if (!read_offset(p, g.y, far)) return false;
      g.flags |= kGeometryY | (far ? kGeometryYNegative : 0);
    }
  }
  return *p == '\0' && g.flags != 0;
}

// What -name takes: a resource name component, which cannot hold bindings
// or blanks, and which WM_CLASS carries as it is.
bool valid_name(const char* text) {
  if (!*text) return false;
  for (const char* p = text; *p; ++p)
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_') return false;
  return true;
}

// What -xrm takes: one line "name: value", the name made of components
// (letters, digits, - and _, or "?") joined by "." and "*", ending in a
// component that is not "?". Xlib drops anything else without a word.
bool valid_line(const char* text) {
  std::string line = text;
  size_t colon = line.find(':');
  if (colon == std::string::npos || line.find('\n') != std::string::npos) return false;
  std::string name = trimmed(line.substr(0, colon).c_str());
  std::string component;
  for (char c : name) {
    if (c == '.' || c == '*') {
      if (component == "?" || component.empty() || component.find('?') == std::string::npos)
        component.clear();
      else
        return false; // "?" mixed with other characters
      continue;
    }
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '?') return false;
    component += c;
  }
  return !component.empty() && component.find('?') == std::string::npos;
}

bool value_ok(const Option& o, const char* text) {
  long n;
  WindowId w;
  Geometry g;
  unsigned long id;
  int visual_class;
  bool b;
  OnBattery on_battery;
  switch (o.kind) {
  case Kind::Flag:
    return parse_bool(text, b);
  case Kind::Number:
    return parse_number(text, o.lo, o.hi, n);
  case Kind::WindowId:
    return parse_window_id(text, w);
  case Kind::Geometry:
    return parse_geometry(text, g);
  case Kind::Visual:
    return parse_visual(text, id, visual_class);
  case Kind::Name:
    return valid_name(text);
  case Kind::Line:
    return valid_line(text);
  case Kind::Battery:
    return parse_on_battery(text, on_battery);
  default:
    return true;
  }
}

const char* what_is_expected(Kind k) {
  switch (k) {
  case Kind::Flag:
    return "is not True or False";
  case Kind::Number:
    return "is not a number";
  case Kind::WindowId:
    return "is not a window id (decimal or 0x-hex)";
  case Kind::Geometry:
    return "is not a geometry like 800x600+0+0";
  case Kind::Visual:
    return "is not a visual id (decimal or 0x-hex) or class (TrueColor, PseudoColor...)";
  case Kind::Name:
    return "is not a name (letters, digits, - and _)";
  case Kind::Line:
    return "is not one resource line like \"*delay: 10000\"";
  case Kind::Battery:
    return "is not pause or run";
  default:
    return "is not valid";
  }
}

// Does the module's option list (filled by its set-up) offer "-name"?
const XrmOptionDescRec* module_option(const ModuleFace* ft, const char* name) {
  for (const XrmOptionDescRec* r = ft->options; r && r->option; ++r)
    if (r->option[0] == '-' && strcmp(r->option + 1, name) == 0) return r;
  return nullptr;
}

// The option that sets a resource; every resource the host reads has one.
const Option* option_for(const char* resource) {
  for (const Option& o : kOptions)
    if (o.resource && strcmp(o.resource, resource) == 0) return &o;
  return nullptr;
}

const Option* find_option(const char* name) {
  for (const auto& a : kAliases)
    if (strcmp(a.alias, name) == 0) name = a.name;
  for (const Option& o : kOptions)
    if (strcmp(o.name, name) == 0) return &o;
  return nullptr;
}

// Resource names may not hold dots, stars or blanks; a renamed binary keeps working.
std::string instance_name(const char* argv0) {
  const char* slash = argv0 ? strrchr(argv0, '/') : nullptr;
  std::string name = slash ? slash + 1 : (argv0 ? argv0 : "");
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return name.empty() ? "orbitane" : name;
}

XrmDatabase defaults_database(const ModuleFace* ft) {
  std::string text = kHostDefaults;
  for (const Option& o : kOptions)
    if (o.fallback) text += std::string("*") + o.resource + ": " + o.fallback + "\n";
  XrmDatabase db = XrmGetStringDatabase(text.c_str());
  if (ft->defaults) XrmMergeDatabases(XrmGetStringDatabase(ft->defaults), &db);
  return db;
}

// Looks a resource up by name (instance.resource) and class (Orbitane.Resource).
const char* lookup(XrmDatabase db, const std::string& instance, const char* progclass,
                   const char* resource) {
  std::string name = instance + "." + resource;
  std::string cls = std::string(progclass) + "." + resource;
  size_t first = strlen(progclass) + 1; // class names of resources are capitalised
  cls[first] = static_cast<char>(toupper(static_cast<unsigned char>(cls[first])));
  char* type = nullptr;
  XrmValue value;
  if (!XrmGetResource(db, name.c_str(), cls.c_str(), &type, &value) || !value.addr) return nullptr;
  return value.addr;
}

// The command line's entries, each a database of its own, asked from the last.
class CommandLine {
public:
  CommandLine(const Settings& s, const char* progclass) : s_(s), progclass_(progclass) {
    for (const Settings::Entry& e : s.command_line) {
      XrmDatabase db = nullptr;
      if (e.option == "xrm")
        XrmPutLineResource(&db, e.value.c_str());
      else
        XrmPutStringResource(&db, (s.instance + "." + e.resource).c_str(), e.value.c_str());
      dbs_.push_back(db);
    }
  }
  ~CommandLine() {
    for (XrmDatabase db : dbs_)
      if (db) XrmDestroyDatabase(db);
  }
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // The value the command line gives `resource`, or null; `from` is the entry.
  const char* find(const char* resource, const Settings::Entry** from = nullptr) const {
    for (size_t i = dbs_.size(); i-- > 0;) {
      const char* value = dbs_[i] ? lookup(dbs_[i], s_.instance, progclass_, resource) : nullptr;
      if (!value) continue;
      if (from) *from = &s_.command_line[i];
      return value;
    }
    return nullptr;
  }

  // Whether the entry at `i` sets `resource`.
  bool entry_sets(size_t i, const char* resource) const {
    return dbs_[i] && lookup(dbs_[i], s_.instance, progclass_, resource);
  }

  // Where a setting came from, as the user wrote it: "-root", "-xrm root" or "resource root".
  std::string source(const char* resource) const {
    const Settings::Entry* e = nullptr;
    if (!find(resource, &e)) return std::string("resource ") + resource;
    if (e->option == "xrm") return std::string("-xrm ") + resource;
    return std::string("-") + option_for(resource)->name;
  }

private:
  const Settings& s_;
  const char* progclass_;
  std::vector<XrmDatabase> dbs_;
};

// Reads typed settings: from the command line, else from the merged
// resources, falling back to the defaults-only database (with a warning) when
// the user's value is unusable. The parser checked the command line's values,
// -xrm lines included, so only a user's resource can be unusable here.
struct Reader {
  const CommandLine& command_line;
  XrmDatabase all, defaults;
  const std::string& instance;
  const char* progclass;
  std::vector<std::string>& warnings;

  // The text that decides the resource, or null.
  const char* text(const char* resource) {
    const char* t = command_line.find(resource);
    return t ? t : lookup(all, instance, progclass, resource);
  }
  template <class T, class Parse> T get(const char* resource, Parse parse, T zero) {
    T v = zero;
    const char* t = command_line.find(resource);
    if (t && parse(t, v)) return v;
    v = zero;
    t = lookup(all, instance, progclass, resource);
    if (!t || parse(t, v)) return v;
    warnings.push_back(std::string("resource ") + resource + ": \"" + shown(trimmed(t)) + "\" " +
                       what_is_expected(option_for(resource)->kind) + "; using the default");
    v = zero;
    t = lookup(defaults, instance, progclass, resource);
    if (!t || parse(t, v)) return v;
    return zero;
  }
  bool flag(const char* resource) {
    return get<bool>(
        resource, [](const char* t, bool& v) { return parse_bool(t, v); }, false);
  }
  long number(const char* resource) {
    const Option* o = option_for(resource);
    return get<long>(
        resource, [o](const char* t, long& v) { return parse_number(t, o->lo, o->hi, v); }, 0L);
  }
};

// The -xrm lines that decide a setting the host reads get the same checks as
// options. Done after the whole command line is read: a later -name changes
// which lines apply.
bool check_lines(const Settings& s, const ModuleFace* ft, std::string& error) {
  CommandLine command_line(s, ft->progclass);
  for (const Option& o : kOptions) {
    const Settings::Entry* from = nullptr;
    const char* value = o.resource ? command_line.find(o.resource, &from) : nullptr;
    if (!value || from->option != "xrm" || value_ok(o, value)) continue;
    error = "option \"-xrm\": \"" + shown(from->value) + "\": " + o.resource + " " +
            what_is_expected(o.kind);
    return false;
  }
  return true;
}

// Calls `visit(source, systems)` for each setting the command line gives, in
// order, with the display systems it works on: each option ("-window-id"),
// each table resource a -xrm line sets ("-xrm windowID"), and -display,
// which names X's display apart from the list. Options of the module's own
// beyond the table work everywhere.
template <class Visit>
void each_setting_given(const Settings& s, const ModuleFace* ft, Visit visit) {
  if (!s.display_name.empty()) visit(std::string("-display"), find_option("display")->systems);
  CommandLine command_line(s, ft->progclass);
  for (size_t i = 0; i < s.command_line.size(); ++i) {
    const Settings::Entry& e = s.command_line[i];
    if (e.option != "xrm") {
      const Option* o = find_option(e.option.c_str());
      visit("-" + e.option, o ? o->systems : kEvery);
      continue;
    }
    for (const Option& o : kOptions)
      if (o.resource && o.systems != kEvery && command_line.entry_sets(i, o.resource))
        visit(std::string("-xrm ") + o.resource, o.systems);
  }
}

} // namespace

Systems settings_systems(const Settings& s, const ModuleFace* ft) {
  Systems takes = kEvery;
  each_setting_given(s, ft, [&](const std::string&, Systems on) { takes &= on; });
  return takes;
}

bool settings_check_system(const Settings& s, const ModuleFace* ft, DisplaySystem system,
                           std::string& error) {
  error.clear();
  each_setting_given(s, ft, [&](const std::string& source, Systems on) {
    if (error.empty() && !(on & system_bit(system)))
      error = source + " works on " + display_system_names(on) + " only, not on " +
              display_system_name(system);
  });
  return error.empty();
}

bool settings_parse(Settings& s, int argc, char** argv, const ModuleFace* ft, std::string& error) {
  XrmInitialize();
  s.instance = instance_name(argc > 0 ? argv[0] : nullptr);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // One dash or two: "-root" and "--root" are the same option.
    const char* name = arg[0] == '-' ? arg + (arg[1] == '-' ? 2 : 1) : nullptr;
    const Option* o = name && *name ? find_option(name) : nullptr;
    const XrmOptionDescRec* m = name && *name ? module_option(ft, name) : nullptr;
    if (o && o->module && !m) o = nullptr;
    if (!o && !m) {
      error = "unknown option \"" + shown(arg) + "\"";
      return false;
    }
    bool takes_value = o ? (o->kind != Kind::Flag && o->kind != Kind::System &&
                            o->kind != Kind::Help && o->kind != Kind::Version)
                         : m->argKind == XrmoptionSepArg;
    const char* value = o ? o->value : m->value;
    if (takes_value) {
      if (i + 1 >= argc) {
        error = "option \"" + shown(arg) + "\" needs a value";
        return false;
      }
      value = argv[++i];
      if (o && !value_ok(*o, value)) {
        error =
            "option \"" + shown(arg) + "\": \"" + shown(value) + "\" " + what_is_expected(o->kind);
        return false;
      }
    }
    if (o && o->kind == Kind::Help)
      s.help = true;
    else if (o && o->kind == Kind::Version)
      s.version = true;
    else if (o && o->kind == Kind::System)
      s.display_system = o->name;
    else if (o && o->kind == Kind::Name)
      s.instance = value;
    else if (o && o->kind == Kind::Line)
      s.command_line.push_back({"xrm", "", value});
    else if (o && strcmp(o->resource, "display") == 0)
      s.display_name = value;
    else if (o)
      s.command_line.push_back({o->name, o->resource, value ? value : ""});
    else // the module's own options name their resource in the specifier (".name")
      s.command_line.push_back(
          {m->option + 1, m->specifier + strspn(m->specifier, ".*"), value ? value : ""});
  }
  return check_lines(s, ft, error);
}

bool settings_load(Settings& s, const char* user_resources, const ModuleFace* ft,
                   std::string& error) {
  XrmInitialize();
  CommandLine command_line(s, ft->progclass);
  XrmDatabase defaults = defaults_database(ft);
  XrmDatabase all = defaults_database(ft);
  if (user_resources) XrmMergeDatabases(XrmGetStringDatabase(user_resources), &all);

  s.warnings.clear();
  Reader r{command_line, all, defaults, s.instance, ft->progclass, s.warnings};
  s.root = r.flag("root");
  s.dual = r.flag("dual");
  s.overlay = r.flag("overlay");
  s.fps = r.flag("doFPS");
  s.module.fill = r.flag("fill");
  s.wireframe = r.flag("wireframe");
  s.synchronous = r.flag("synchronous");
  s.until_input = r.flag("untilInput");
  s.on_battery = r.get<OnBattery>("onBattery", parse_on_battery, OnBattery::run);
  s.delay = r.number("delay");
  s.count = static_cast<int>(r.number("count"));
  s.seed = r.get<long>(
      "seed",
      [](const char* t, long& v) {
        const Option* o = option_for("seed");
        return parse_number(t, o->lo, o->hi, v);
      },
      -1L);
  // Repeatable: every -output given, in order; else the resource's names,
  // separated by commas.
  s.outputs.clear();
  for (const Settings::Entry& e : s.command_line)
    if (e.option == "output" && !e.value.empty()) s.outputs.push_back(e.value);
  if (s.outputs.empty())
    if (const char* names = r.text("output")) {
      std::string all_names = names;
      for (size_t at = 0; at <= all_names.size();) {
        size_t comma = std::min(all_names.find(',', at), all_names.size());
        std::string name = trimmed(all_names.substr(at, comma - at).c_str());
        if (!name.empty()) s.outputs.push_back(name);
        at = comma + 1;
      }
    }
  const char* title = r.text("title");
  s.title = title ? clean_title(title) : "";
  s.window_id = r.get<WindowId>(
      "windowID", [](const char* t, WindowId& v) { return parse_window_id(t, v); }, 0);
  // The id as the user wrote it, so that messages match what they typed.
  s.window_source = s.window_id
                        ? command_line.source("windowID") + " " + shown(trimmed(r.text("windowID")))
                        : std::string();
  struct Choice {
    unsigned long id;
    int visual_class;
  };
  Choice v = r.get<Choice>(
      "visualID", [](const char* t, Choice& c) { return parse_visual(t, c.id, c.visual_class); },
      Choice{0, -1});
  s.visual_id = v.id;
  s.visual_class = v.visual_class;
  s.visual_source = v.id || v.visual_class >= 0
                        ? command_line.source("visualID") + " " + shown(trimmed(r.text("visualID")))
                        : std::string();
  Geometry g = r.get<Geometry>(
      "geometry", [](const char* t, Geometry& v) { return parse_geometry(t, v); }, Geometry());
  s.geometry_flags = g.flags;
  s.x = g.x;
  s.y = g.y;
  if (g.flags & kGeometryWidth) s.width = g.w;
  if (g.flags & kGeometryHeight) s.height = g.h;
  XrmDestroyDatabase(all);
  XrmDestroyDatabase(defaults);

  // -root and -window-id both say which window to draw in; picking one
  // silently would draw somewhere the user did not ask for.
  const std::string root_source = command_line.source("root"),
                    window_source = command_line.source("windowID"),
                    dual_source = command_line.source("dual");
  if (s.root && s.window_id) {
    error = root_source + " cannot go with " + window_source + ": both name the window to draw in";
    return false;
  }
  const std::string overlay_source = command_line.source("overlay");
  if (s.overlay && (s.root || s.window_id || s.dual)) {
    error = overlay_source + " cannot go with " +
            (s.root        ? root_source
             : s.window_id ? window_source
                           : dual_source) +
            ": it covers every output of its own";
    return false;
  }
  if (s.dual && (s.root || s.window_id)) {
    error = dual_source + " cannot go with " + (s.root ? root_source : window_source) +
            ": it opens windows of its own";
    return false;
  }
  return true;
}

void settings_usage(FILE* out, const ModuleFace* ft) {
  XrmInitialize();
  XrmDatabase defaults = defaults_database(ft);
  fprintf(out, "Usage: %s [options]\n", progname);
  fprintf(out, "Options may be written with one dash or two.\n");
  fprintf(out, "Options marked [X11] or [Wayland] work there only; elsewhere they are refused.\n");
  for (const Option& o : kOptions) {
    if (o.module && !module_option(ft, o.name)) continue;
    std::string left = std::string("-") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    std::string help = o.help;
    // -x11 and -wayland choose the system they name: no need to say it.
    if (o.systems != kEvery && o.kind != Kind::System)
      help = "[" + display_system_names(o.systems) + "] " + help;
    if (o.kind == Kind::Number || o.kind == Kind::Geometry) {
      const char* d = lookup(defaults, progname, ft->progclass, o.resource);
      if (d) help += " (default: " + trimmed(d) + ")";
    }
    fprintf(out, "  %-22s %s\n", left.c_str(), help.c_str());
  }
  // Options a module adds of its own, beyond the ones the table knows.
  for (const XrmOptionDescRec* r = ft->options; r && r->option; ++r)
    if (!find_option(r->option + 1))
      fprintf(out, "  %-22s\n",
              (std::string(r->option) + (r->argKind == XrmoptionSepArg ? " VALUE" : "")).c_str());
  fprintf(out, "Keys in the window: %s quit.\n", kQuitKeysText);
  XrmDestroyDatabase(defaults);
}
