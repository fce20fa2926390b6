// What the X11 backend's files share: the connection, the X11 part of each
// output, and the error trap.
//
// The backend is split by concern: backend.cpp (the verbs of backend.h, and
// the event handlers, which only note), connection.cpp (the connection and
// X errors), window.cpp (our own window or the one we were given, checked
// for OpenGL), canvas.cpp (the child window GL actually draws into),
// monitors.cpp (a canvas per monitor of the root), ancestry.cpp (whether a
// window can be seen through its ancestors), input.cpp (the user's input,
// for -until-input and the saver), saver.cpp (the saver's windows, -overlay),
// power_dpms.cpp (whether the display is on), stacking.cpp (whether a
// compositor's windows cover ours), lumatrove.cpp and quorvelshade.h (the
// module's record and its compatibility layer), module_face.cpp (the
// module's face, which the core reads for every display system).
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "canvas_rule.h"
#include "host.h"
#include "monitor_plan.h"
#include "one_saver.h"
#include "power.h"
#include "process.h"

struct quorvelshade_function_table;

// What the server last said of a window's visibility, since the last apply.
enum class Covered { unknown, fully, not_fully };

// The X11 part of one output.
struct X11Output : BackendOutput {
  Window window = 0;             // the window the user sees (and named, if borrowed)
  Window canvas = 0;             // the child GL draws into (canvas.h)
  Window stand_in = 0;           // 1 x 1, where the context waits until the canvas is bound
  GLXContext context = nullptr;  // made by the module's init (init_GL)
  bool is_root = false;          // the canvas covers (part of) the root window (-root, -overlay)
  CanvasSizes sizes;             // the output's, the canvas's and GL's sizes (canvas_rule.h)
  void* closure = nullptr;       // what the module's init returned for this output
  MonitorRect monitor;           // on the root: the monitor the canvas stands for
  std::vector<Window> ancestors; // watched ancestors below the root, parent first
  bool ask_viewable = false;     // noted: a map or unmap; ask the server whether it is viewable
  bool walk_ancestors = false;   // noted: a reparenting; watch the new ancestors
  bool server_obscured = false;  // the server said it is fully covered (VisibilityNotify)
  bool stack_covered = false;    // covered by the windows above it, under a compositor
  bool unmapped = false;         // noted: the window was unmapped
  int noted_width = -1;          // noted: the window's new size; -1: none since the last apply
  int noted_height = -1;
  Covered covered = Covered::unknown; // noted: the last visibility the server told
  bool exposed = false;               // noted: part of it must be drawn again
};

struct X11 {
  Host* host = nullptr; // the one start was given: the backend's files reach the records through it
  struct quorvelshade_function_table* ft = nullptr; // the module's record
  Display* dpy = nullptr;
  Atom wm_protocols = None, wm_delete_window = None;
  int glx_error_base = -1;
};

extern X11 x11;

X11Output& x11_of(Output& o);
// The output drawn into `w`, by its window or its canvas; null if none.
Output* output_of_window(Window w);

// ---- connection.cpp ----
// Connects with a time limit; checks for GLX; installs the X error handlers.
void open_display(const Settings& s);
// Makes sure the server is still there before a call that cannot cope with
// its loss (the GL driver's set-up): a lost server ends the program here.
void x_check_connection();
// The window we draw into is gone: say which and end with status 0.
[[noreturn]] void window_gone(Window w);
// Whether `w` still exists (asked inside a trap).
bool window_exists(Window w);
// A trapped call about `w` failed with `line`: the end the rule gives (gone
// when `w` vanished, else the line).
[[noreturn]] void trapped_failure(Window w, const std::string& line);

// Brackets risky X calls: errors they cause are recorded instead of ending
// the program. Traps do not nest: one begun inside another is a programming
// error and ends the program with "internal error".
class ErrorTrap {
public:
  ErrorTrap();  // syncs first: errors of earlier requests are not these calls'
  ~ErrorTrap(); // ends the trap, if end() has not
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Syncs and ends the trap; the error code the calls caused, or 0.
  int end();
  // The first error as the server names it, with its request, for messages:
  // "BadWindow (invalid Window parameter) (request 3.0)".
  std::string text() const;

private:
  bool open_ = true;
};

// ---- window.cpp ----
// Adopts the window the settings name, or opens our own (one or two); on the
// root, one canvas per monitor.
void make_windows(Host& h);
// A new output drawn into `w`, with a canvas of its own; its scene comes
// with the next apply.
Output& add_x11_output(Window w, const std::string& name, bool viewable);
// Whether OpenGL can draw RGBA with `visual`.
bool visual_draws_gl(Display* dpy, Visual* visual);

// ---- canvas.cpp (the rest in canvas.h) ----
// Whether a frame buffer configuration's back buffer survives a swap (it
// swaps by copy, GLX_OML_swap_method).
bool config_keeps_frames(int screen, GLXFBConfig config);

// ---- ancestry.cpp ----
// Watches the ancestors of the output's window below the root for being
// mapped, unmapped or reparented (again after a reparenting); returns
// whether the window is viewable.
bool follow_ancestors(X11Output& x);
// Asks the server whether `w` and all its ancestors are mapped.
bool window_viewable(Window w);

// ---- input.cpp ----
// -until-input and the saver: selects the user's input on the whole display (keys, buttons,
// pointer motion), without a grab; ends the program when the display cannot.
void watch_input();
// Notes input that watch_input() selected (host.input_at); false for any
// other event.
bool note_input(const XEvent& ev);

// ---- saver.cpp ----
// Makes the canvas of a monitor the saver's window (-overlay): at the top of
// the stack, without a cursor, with our class.
void saver_dress(Window canvas);
// Claims the screen for this process's saver (Backend::claim_saver), and
// leaves the mark of its end by input (Backend::mark_saver_ended).
SaverClaim saver_claim();
void saver_mark_ended(long long at);

// ---- power_dpms.cpp ----
PowerAnswer dpms_power();
