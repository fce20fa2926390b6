// The host's one state object and what its files share with each other.
//
// The host is split by concern: connection.cpp (the X connection, X errors,
// signals and every way the program ends), window.cpp (our own window or the
// one we were given, checked for OpenGL), canvas.cpp (the child window GL
// actually draws into), monitors.cpp (a canvas per monitor of the root),
// loop.cpp (the event loop and the frames), ancestry.cpp
// (whether a window can be seen through its ancestors), power.cpp (whether
// the display is on), main.cpp (start-up as one straight sequence). What
// each keeps beyond `host` below is listed at the end of this file.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>

#include "clock.h"
#include "settings.h"

struct fps_state;
struct quorvelshade_function_table;

// The most windows one process draws into (-dual, or the monitors of the
// root); the canvases and the module's per-screen records are sized by it too.
const int kMaxWindows = 16;

// One window we draw into: ours, the root, or one another program gave us.
struct HostWindow {
  Window window = 0;       // the window the user sees (and named, if borrowed)
  std::string name;        // that window in messages, as the user knows it
  Window canvas = 0;       // where GL draws (canvas.h)
  void* closure = nullptr; // what the module's init returned for this window
  fps_state* fps = nullptr;
  bool visible = false;     // may be drawn: viewable, not obscured, display on
  bool viewable = false;    // mapped, and every ancestor too
  bool obscured = false;    // fully covered, as the server last said
  bool damaged = true;      // must be drawn: never drawn, exposed or reshaped
  bool fits = false;        // GL can draw at the window's size
  long long next_frame = 0; // monotonic microseconds; no frame before this
  bool parked = false;      // a scene kept for a monitor that has gone (monitors.h)
};

struct Host {
  struct quorvelshade_function_table* ft = nullptr;
  Settings settings;
  Display* dpy = nullptr;
  HostWindow windows[kMaxWindows];
  int nwindows = 0;
  Atom wm_protocols = None, wm_delete_window = None;
  int glx_error_base = -1;
};

extern Host host;

// ---- connection.cpp ----
// Prints "<progname>: <message>" on stderr and exits with status 1.
[[noreturn]] void die(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the program at once with `status`; nothing is torn down, since nothing is kept.
[[noreturn]] void quit(int status);
// The window we draw into is gone: say which and end with status 0.
[[noreturn]] void window_gone(Window w);
// From the first line of main: SIGTERM/SIGINT end the program at once with
// status 0; a crash in the driver on a dead connection and an allocation
// failure anywhere end it with a message and status 1.
void install_process_handlers();
// With SIGTERM when the parent process ends; `parent` is the parent's pid
// read at start-up: if it has already gone, the program ends here (status 0).
void follow_parent(pid_t parent);
// Connects with a time limit; checks for GLX; installs the X error handlers.
void open_display();
// Makes sure the server is still there before a call that cannot cope with
// its loss (the GL driver's set-up): a lost server ends the program here.
void x_check_connection();
// Brackets a risky X call: x_trap_end() syncs, restores the usual error
// handler and returns the error code the call caused, or 0. Traps do not
// nest: a trap begun inside another is a programming error and ends the
// program with "internal error".
void x_trap_begin();
int x_trap_end();
// The last trap's error as the server names it, with its request, for
// messages: "BadWindow (invalid Window parameter) (request 3.0)".
std::string x_trap_error_text();

// ---- window.cpp ----
// Adopts the window the settings name, or opens our own (one or two); on the
// root, one canvas per monitor.
void make_windows(int argc, char** argv);
// A window drawn into, with a canvas of its own; its scene is made by init_windows.
HostWindow& add_window(Window w, const std::string& name, bool visible);
// The visual -visual names on `screen`, or null when none was named. Ends the
// program when it names none there or one OpenGL cannot draw frames with.
Visual* requested_visual(Screen* screen);
HostWindow* find_window(Window w); // by window or canvas
Window
user_window_of(Window w); // the window the user knows for a window or canvas of ours; 0 if none

// ---- ancestry.cpp ----
// Watches the ancestors of `w` below the root for being mapped, unmapped or
// reparented (again after a reparenting); returns whether `w` is viewable.
bool follow_ancestors(Window w);
// Whether `ancestor` is one of the watched ancestors of `w`.
bool has_ancestor(Window w, Window ancestor);
// Asks the server whether `w` and all its ancestors are mapped.
bool window_viewable(Window w);

// ---- loop.cpp ----
// Makes the scene of every window that has none yet.
void init_windows();
[[noreturn]] void run();

// ---- State kept by each file besides `host` ----
// connection.cpp: the program's name (progname), the X connection's file
//   descriptor and the time-out message for the signal handlers, the error
//   trap (whether one is open and its first error).
// canvas.cpp: one record per canvas (window, sizes, GL's limit, context).
// monitors.cpp: the root, RandR's event base and version, where each
//   scene's canvas stands.
// lumatrove.cpp: the ModeInfo of each window, the module's option table and
//   the settings the windows are made from.
// ancestry.cpp: the watched ancestors of each window.
// loop.cpp: the display's power state (power.h) and when to give back the
//   free heap.
// settings.cpp, window.cpp, fps.cpp, power.cpp, main.cpp: none.
