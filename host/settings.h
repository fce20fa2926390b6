// Options and X resources, read in one place. The command line is parsed into
// a resource database of its own; after the display is open that database is
// layered over the host's defaults, the module's defaults and the user's
// resources, and every setting the host needs is read from the result.
// Apart from the usage text nothing here prints or exits: errors and warnings
// come back as text and the host decides what to do with them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdio>
#include <string>
#include <vector>

struct quorvelshade_function_table;

struct Settings {
  std::string instance;     // resource instance name: the program's name
  std::string display_name; // from -display; empty means $DISPLAY
  bool help = false;        // -help was given
  bool version = false;     // -version was given

  // Read from the merged resources by settings_load().
  bool root = false;
  Window window_id = 0; // nonzero: draw into this window
  bool dual = false;
  bool fps = false;
  long delay = 0; // microseconds, already clamped
  int count = 0;
  bool wireframe = false;
  int geometry_flags = 0; // XParseGeometry flags; 0 when no geometry was given
  int x = 0, y = 0;
  unsigned width = 600, height = 480;

  std::string window_source;         // how the user named the window, id as written:
                                     // "-window-id 010", "resource windowID 0x2a" (or empty)
  std::vector<std::string> warnings; // one line each (without the "progname: " prefix), for
                                     // unusable resource values

  XrmDatabase command_line = nullptr;
};

// Parses argv into s. On a bad argument, returns false with a one-line reason.
bool settings_parse(Settings& s, int argc, char** argv,
                    const struct quorvelshade_function_table* ft, std::string& error);

// Layers the databases and reads every setting. user_resources is the text of
// the user's resource database (XResourceManagerString), may be null. An
// unusable resource value is replaced by its default and noted in s.warnings.
// Returns false with a one-line error when the settings conflict (-root with
// -window-id, -dual with either).
bool settings_load(Settings& s, const char* user_resources,
                   const struct quorvelshade_function_table* ft, std::string& error);

// A window id as other programs hand it over: decimal or 0x-hex (never octal),
// nonzero, 32 bits.
bool parse_window_id(const char* text, Window& out);

// A value shown in a message: cut to about 60 characters (with "..." when
// cut), control bytes and other non-printable bytes escaped (\n, \t, \xNN),
// so that a huge value or terminal escape codes never reach stderr as they are.
std::string shown(const std::string& text);

// The usage text, generated from the same table the parser uses.
void settings_usage(FILE* out, const struct quorvelshade_function_table* ft);
