// The screensaver host: owns the process around a module.
//
// Start-up is one straight sequence: the process handlers (so that a signal
// or a fault ends the program cleanly from here on), the module's set-up,
// the command line, the display (with GLX checked), the resources, the
// window(s), the module once per window, then the loop. The program ends on
// a quit key, a window-manager close, SIGTERM/SIGINT, the loss of the window
// or of the X server, and on the root window also with the process that
// started it: an idle timer that ends its shell must not leave the saver
// drawing. Nothing is torn down, since the module keeps its state until exit
// and orbitane keeps nothing between runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host.h"
#include "lumatrove.h"
#include "quorvelshade.h"
#include "settings.h"

namespace {

// A compositing manager paints the screen from its own copies of the
// windows, and may paint its own background where the root window is.
void say_if_composited() {
  int screen = DefaultScreen(host.dpy);
  char selection[32];
  snprintf(selection, sizeof selection, "_NET_WM_CM_S%d", screen);
  if (XGetSelectionOwner(host.dpy, XInternAtom(host.dpy, selection, False)) != None)
    fprintf(stderr,
            "%s: a compositing manager runs on screen %d; what is drawn on the root window "
            "may not be seen\n",
            progname, screen);
}

// The list of options, as after a bad command line (without its last newline,
// which die() adds).
std::string usage() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) die("out of memory");
  settings_usage(out, host.ft);
  fclose(out);
  std::string result(text, size);
  free(text);
  if (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

} // namespace

int main(int argc, char** argv) {
  const pid_t parent = getppid(); // before anything can take time
  install_process_handlers();
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = strrchr(argv[0], '/');
    progname = slash ? slash + 1 : argv[0];
  }
  host.ft = quorvelshade_function_table;
  host.ft->setup_cb(host.ft, host.ft->setup_arg);

  Settings& s = host.settings;
  std::string error;
  if (!settings_parse(s, argc, argv, host.ft, error)) die("%s\n%s", error.c_str(), usage().c_str());
  if (s.help) {
    settings_usage(stdout, host.ft);
    return 0;
  }
  if (s.version) {
    printf("orbitane %s\n", ORBITANE_VERSION);
    return 0;
  }

  open_display();
  bool loaded = settings_load(s, XResourceManagerString(host.dpy), host.ft, error);
  for (const std::string& warning : s.warnings)
    fprintf(stderr, "%s: %s\n", progname, warning.c_str());
  if (!loaded) die("%s", error.c_str());
  if (s.synchronous) XSynchronize(host.dpy, True); // every X error at the request that caused it
  lumatrove_use_settings(s);
  if (s.root) {
    follow_parent(parent);
    say_if_composited();
  }

  make_windows(argc, argv);
  init_windows();
  run();
}
