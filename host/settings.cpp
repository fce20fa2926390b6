// Options and X resources.
//
// One table lists every option: its name, the resource it sets, how its value
// is checked, its default and its help line. The parser, the usage text and
// the host's defaults are all generated from it, so they cannot disagree.
// Options for the module's resources (delay, count, wireframe) are in the
// table too but are accepted only when the module's generated option list
// (built by lumatrove_setup from its defaults) offers them.
//
// Command-line values are checked while parsing and stored under the fully
// qualified name "instance.resource", the most specific binding there is, so
// they beat anything in the user's resources. Resource values that cannot be
// used are replaced by the default and noted as warnings rather than ending
// the run: a stale line in someone's X resources should not stop a
// screensaver. Settings that contradict each other (two answers to "where do
// I draw?") are an error wherever they came from, and the message names each
// the way the user wrote it: an option, or a resource.
//
// Every value the user typed that ends up in a message goes through shown(),
// because it may be anything: 100 KB of junk, or escape codes that would
// repaint the terminal the message lands on.
//
// This file depends only on Xlib's resource manager and the module record, so
// it can be tested without a display and without the rest of the host.
#include "settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <X11/Xutil.h>

#include "quorvelshade.h"

namespace {

enum class Kind { Flag, Text, Number, WindowId, Geometry, Help, Version };

struct Option {
  const char* name;     // without the leading dash
  const char* resource; // resource the option sets
  Kind kind;
  const char* value;    // for Flag: the value stored
  const char* fallback; // host default of the resource; null when the module gives it
  long lo, hi;          // for Number: values outside are clamped into this range
  bool module;          // offered only when the module's option list has it
  const char* arg;      // value placeholder in the usage text
  const char* help;
};

const Option kOptions[] = {
    {"display", "display", Kind::Text, nullptr, nullptr, 0, 0, false, "NAME",
     "X display to connect to (default: $DISPLAY)"},
    {"geometry", "geometry", Kind::Geometry, nullptr, "600x480", 0, 0, false, "WxH+X+Y",
     "size and position of the window"},
    {"root", "root", Kind::Flag, "True", "False", 0, 0, false, nullptr, "draw on the root window"},
    {"window-id", "windowID", Kind::WindowId, nullptr, nullptr, 0, 0, false, "ID",
     "draw into an existing window (decimal or 0x-hex)"},
    {"dual", "dual", Kind::Flag, "True", "False", 0, 0, false, nullptr,
     "open a second window in the same process"},
    {"fps", "doFPS", Kind::Flag, "True", "False", 0, 0, false, nullptr,
     "show frames per second and CPU load"},
    {"no-fps", "doFPS", Kind::Flag, "False", nullptr, 0, 0, false, nullptr,
     "do not show frames per second"},
    {"delay", "delay", Kind::Number, nullptr, nullptr, 0, 100000000, true, "USEC",
     "pause after each frame, in microseconds"},
    {"count", "count", Kind::Number, nullptr, nullptr, INT_MIN, INT_MAX, true, "N",
     "accepted for compatibility; changes nothing"},
    {"wireframe", "wireframe", Kind::Flag, "True", nullptr, 0, 0, true, nullptr,
     "accepted for compatibility; changes nothing"},
    {"no-wireframe", "wireframe", Kind::Flag, "False", nullptr, 0, 0, true, nullptr,
     "accepted for compatibility; changes nothing"},
    {"help", nullptr, Kind::Help, nullptr, nullptr, 0, 0, false, nullptr,
     "print this text and exit (-h is the same)"},
    {"version", nullptr, Kind::Version, nullptr, nullptr, 0, 0, false, nullptr,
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
bool parse_window_id(const char* text, Window& out) {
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
  out = static_cast<Window>(v);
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

// X limits window sizes and positions to 16 bits; a zero size is no window
// at all. XParseGeometry itself takes a sign without digits ("+-") as 0 and
// lets long numbers overflow, so those are refused before it sees them. Only
// significant digits count towards the length: leading zeros ("0600x0480")
// change no value and cannot overflow, so they are fine.
bool parse_geometry(const char* text, Geometry& g) {
  std::string s = trimmed(text);
  size_t digits = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    bool sign = s[i] == '+' || s[i] == '-';
    if (sign && (i + 1 == s.size() || !isdigit(static_cast<unsigned char>(s[i + 1])))) return false;
    if (!isdigit(static_cast<unsigned char>(s[i])))
      digits = 0;
    else if (digits > 0 || s[i] != '0')
      ++digits;
    if (digits > 5) return false;
  }
  g.flags = XParseGeometry(s.c_str(), &g.x, &g.y, &g.w, &g.h);
  if (g.flags == 0) return false;
  if (g.x < -32768 || g.x > 32767 || g.y < -32768 || g.y > 32767) return false;
  if ((g.flags & WidthValue) && (g.w == 0 || g.w > 32767)) return false;
  if ((g.flags & HeightValue) && (g.h == 0 || g.h > 32767)) return false;
  return true;
}

bool value_ok(const Option& o, const char* text) {
  long n;
  Window w;
  Geometry g;
  switch (o.kind) {
  case Kind::Number:
    return parse_number(text, o.lo, o.hi, n);
  case Kind::WindowId:
    return parse_window_id(text, w);
  case Kind::Geometry:
    return parse_geometry(text, g);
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
  default:
    return "is not valid";
  }
}

// Does the module's option list (filled by its set-up) offer "-name"?
const XrmOptionDescRec* module_option(const struct quorvelshade_function_table* ft,
                                      const char* name) {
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

XrmDatabase defaults_database(const struct quorvelshade_function_table* ft) {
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

// Reads typed resources from the merged database, falling back to the
// defaults-only database (with a warning) when the user's value is unusable.
// Command-line values were checked by the parser, so only a user's resource
// can be unusable here.
struct Reader {
  XrmDatabase all, defaults;
  const std::string& instance;
  const char* progclass;
  std::vector<std::string>& warnings;

  template <class T, class Parse> T get(const char* resource, Parse parse, T zero) {
    T v = zero;
    const char* text = lookup(all, instance, progclass, resource);
    if (!text || parse(text, v)) return v;
    warnings.push_back(std::string("resource ") + resource + ": \"" + shown(trimmed(text)) + "\" " +
                       what_is_expected(option_for(resource)->kind) + "; using the default");
    v = zero;
    text = lookup(defaults, instance, progclass, resource);
    if (!text || parse(text, v)) return v;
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

} // namespace

bool settings_parse(Settings& s, int argc, char** argv,
                    const struct quorvelshade_function_table* ft, std::string& error) {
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
    bool takes_value =
        o ? (o->kind != Kind::Flag && o->kind != Kind::Help && o->kind != Kind::Version)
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
    else if (o && strcmp(o->resource, "display") == 0)
      s.display_name = value;
    else {
      // The module's own options name their resource in the specifier (".name").
      std::string resource =
          o ? o->resource : std::string(m->specifier + strspn(m->specifier, ".*"));
      XrmPutStringResource(&s.command_line, (s.instance + "." + resource).c_str(),
                           value ? value : "");
    }
  }
  return true;
}

bool settings_load(Settings& s, const char* user_resources,
                   const struct quorvelshade_function_table* ft, std::string& error) {
  XrmInitialize();
  // Where a setting came from, as the user wrote it; asked before the merge
  // below consumes the command line's database.
  auto source = [&](const char* resource) {
    if (lookup(s.command_line, s.instance, ft->progclass, resource))
      return std::string("-") + option_for(resource)->name;
    return std::string("resource ") + resource;
  };
  const std::string root_source = source("root"), window_source = source("windowID"),
                    dual_source = source("dual");

  XrmDatabase defaults = defaults_database(ft);
  XrmDatabase all = defaults_database(ft);
  if (user_resources) XrmMergeDatabases(XrmGetStringDatabase(user_resources), &all);
  if (s.command_line) XrmMergeDatabases(s.command_line, &all); // consumes it
  s.command_line = nullptr;

  s.warnings.clear();
  Reader r{all, defaults, s.instance, ft->progclass, s.warnings};
  s.root = r.flag("root");
  s.dual = r.flag("dual");
  s.fps = r.flag("doFPS");
  s.wireframe = r.flag("wireframe");
  s.delay = r.number("delay");
  s.count = static_cast<int>(r.number("count"));
  s.window_id = r.get<Window>(
      "windowID", [](const char* t, Window& v) { return parse_window_id(t, v); }, 0);
  // The id as the user wrote it, so that messages match what they typed.
  s.window_source =
      s.window_id
          ? window_source + " " + shown(trimmed(lookup(all, s.instance, ft->progclass, "windowID")))
          : std::string();
  Geometry g = r.get<Geometry>(
      "geometry", [](const char* t, Geometry& v) { return parse_geometry(t, v); }, Geometry());
  s.geometry_flags = g.flags;
  s.x = g.x;
  s.y = g.y;
  if (g.flags & WidthValue) s.width = g.w;
  if (g.flags & HeightValue) s.height = g.h;
  XrmDestroyDatabase(all);
  XrmDestroyDatabase(defaults);

  // -root and -window-id both say which window to draw in; picking one
  // silently would draw somewhere the user did not ask for.
  if (s.root && s.window_id) {
    error = root_source + " cannot go with " + window_source + ": both name the window to draw in";
    return false;
  }
  if (s.dual && (s.root || s.window_id)) {
    error = dual_source + " cannot go with " + (s.root ? root_source : window_source) +
            ": it opens windows of its own";
    return false;
  }
  return true;
}

void settings_usage(FILE* out, const struct quorvelshade_function_table* ft) {
  XrmInitialize();
  XrmDatabase defaults = defaults_database(ft);
  fprintf(out, "Usage: %s [options]\n", progname);
  fprintf(out, "Options may be written with one dash or two.\n");
  for (const Option& o : kOptions) {
    if (o.module && !module_option(ft, o.name)) continue;
    std::string left = std::string("-") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    std::string help = o.help;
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
  fprintf(out, "Keys in the window: q, Escape or Ctrl-C quit.\n");
  XrmDestroyDatabase(defaults);
}
