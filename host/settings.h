// Options and X resources, read in one place. The command line is parsed into
// a list of resource entries (options and -xrm lines); after the display is
// open every setting the host needs is read from that list first and then
// from the user's resources layered over the module's and the host's defaults.
// Apart from the usage text nothing here prints or exits: errors and warnings
// come back as text and the host decides what to do with them.
#pragma once

#include <X11/Xresource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "battery.h"
#include "display_system.h"
#include "scrnsave_common.h"

// What the settings need of the module: its resource class ("Orbitane"),
// its resource defaults ("*name: value" lines) and its options.
struct ModuleFace {
  const char* progclass;
  const char* defaults;
  const XrmOptionDescRec* options; // ends with a null option
};

// A window id on an X display, as -window-id names it.
typedef unsigned long WindowId;

// The geometry's parts that were given, as bits of Settings::geometry_flags
// (the values of X's own geometry parser, which reads it).
const int kGeometryX = 0x1, kGeometryY = 0x2, kGeometryWidth = 0x4, kGeometryHeight = 0x8,
          kGeometryXNegative = 0x10, kGeometryYNegative = 0x20;

struct Settings {
  std::string instance;     // resource instance name: -name, or the program's name
  std::string display_name; // from -display; empty means $DISPLAY
  int argc = 0;             // the command line as given, for the window manager
  char** argv = nullptr;
  bool help = false;    // -help was given
  bool version = false; // -version was given
  // "x11" or "wayland" when -x11 or -wayland forces the display system; else empty.
  std::string display_system;

  // Read from the merged resources by settings_load().
  bool root = false;
  WindowId window_id = 0; // nonzero: draw into this window
  bool dual = false;
  bool overlay = false;             // Wayland: a saver over every output, ended by input
  std::vector<std::string> outputs; // -output: the monitors drawn on, by name; empty: all
  bool fps = false;
  scene_choices module = {}; // what the scene itself reads (-fill): scrnsave_common.h
  long delay = 0;            // microseconds, already clamped
  int count = 0;
  bool wireframe = false;
  long seed = -1;         // -seed: the random engine's seed, 0 .. 2^32-1; -1: the process's own
  int geometry_flags = 0; // kGeometry* bits; 0 when no geometry was given
  int x = 0, y = 0;
  unsigned width = 600, height = 480;
  std::string title; // of our own window, clean_title()'s; empty means the instance name
  bool synchronous = false;
  bool until_input = false;              // end at the user's first input (until_input.h)
  OnBattery on_battery = OnBattery::run; // -on-battery (battery.h)
  unsigned long visual_id = 0;           // nonzero: the visual the user named by id
  int visual_class = -1;                 // >= 0: the class the user named instead (X's numbers,
                                         // StaticGray 0 ... DirectColor 5)

  std::string window_source;         // how the user named the window, id as written:
                                     // "-window-id 010", "resource windowID 0x2a" (or empty)
  std::string visual_source;         // the same for the visual: "-visual 0x21"
  std::vector<std::string> warnings; // one line each (without the "progname: " prefix), for
                                     // unusable resource values

  // What the command line sets, in the order given: an option's value for
  // its resource, or a -xrm line (option "xrm", the line in value).
  struct Entry {
    std::string option, resource, value;
  };
  std::vector<Entry> command_line;
};

// Parses argv into s, checking every value, -xrm lines included. On a bad
// argument, returns false with a one-line reason.
bool settings_parse(Settings& s, int argc, char** argv, const ModuleFace* ft, std::string& error);

// Reads every setting: from the command line (the last option or -xrm line
// that sets it), else from the user's resources, else the default.
// user_resources is the text of the user's resource database
// (XResourceManagerString), may be null. An unusable resource value is
// replaced by its default and noted in s.warnings.
// Returns false with a one-line error when the settings conflict (-root with
// -window-id, -dual with either).
bool settings_load(Settings& s, const char* user_resources, const ModuleFace* ft,
                   std::string& error);

// A window id as other programs hand it over: decimal or 0x-hex (never octal),
// nonzero, 32 bits.
bool parse_window_id(const char* text, WindowId& out);

// A visual as -visual and the visualID resource take it: an id like a window
// id, or a class name in any letter case (TrueColor, PseudoColor...). Sets
// one of id and visual_class (the other becomes 0 or -1).
bool parse_visual(const char* text, unsigned long& id, int& visual_class);
// "TrueColor" for TrueColor, and so on.
const char* visual_class_name(int visual_class);

// A value shown in a message: cut to about 60 characters (with "..." when
// cut), control bytes and other non-printable bytes escaped (\n, \t, \xNN),
// so that a huge value or terminal escape codes never reach stderr as they are.
std::string shown(const std::string& text);

// A title as window systems take it: valid UTF-8, each ill-formed sequence
// replaced by U+FFFD, without control characters (C0, DEL, C1), which a
// title bar cannot show and a terminal listing windows might obey.
std::string clean_title(const std::string& text);

// The display systems on which every setting the command line gives works
// (the option table's column; -xrm lines count as the options whose
// resources they set). Settings the backend does not know are refused,
// never silently ignored.
Systems settings_systems(const Settings& s, const ModuleFace* ft);
// False with a one-line error naming the first setting given that does not
// work on `system`, as the user wrote it ("-window-id works on X11 only,
// not on Wayland").
bool settings_check_system(const Settings& s, const ModuleFace* ft, DisplaySystem system,
                           std::string& error);

// The usage text, generated from the same table the parser uses.
void settings_usage(FILE* out, const ModuleFace* ft);
