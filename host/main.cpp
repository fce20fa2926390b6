// The screensaver host: owns the process around a module.
//
// Start-up is one straight sequence: the process handlers (so that a signal
// or a fault ends the program cleanly from here on), the module's set-up,
// the command line, the display (with GLX checked), the resources, the
// window(s), the module once per window, then the loop. The program ends on
// a quit key, a window-manager close, SIGTERM/SIGINT, the loss of the window
// or of the X server; nothing is torn down, since the module keeps its state
// until exit and orbitane keeps nothing between runs.
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>

#include "host.h"
#include "lumatrove.h"
#include "quorvelshade.h"
#include "settings.h"

int main(int argc, char** argv) {
  install_process_handlers();
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = strrchr(argv[0], '/');
    progname = slash ? slash + 1 : argv[0];
  }
  host.ft = quorvelshade_function_table;
  host.ft->setup_cb(host.ft, host.ft->setup_arg);

  Settings& s = host.settings;
  std::string error;
  if (!settings_parse(s, argc, argv, host.ft, error)) {
    fprintf(stderr, "%s: %s\n", progname, error.c_str());
    settings_usage(stderr, host.ft);
    return 1;
  }
  if (s.help) {
    settings_usage(stdout, host.ft);
    return 0;
  }
  if (s.version) {
    printf("orbitane %s\n", ORBITANE_VERSION);
    return 0;
  }

  // The software GL driver allocates and frees buffers of about 100 KB every
  // frame, and its record of the frame's drawing (several MB at 1920 x 1080).
  // By default the C library hands the top of the heap back to the kernel
  // each time and faults it in again on the next frame: at 1920 x 1080 that
  // was 800 page faults a frame and a median frame of 30 ms instead of 19.
  // Keeping 4 MB of freed heap still left 175 faults a frame; 8 MB left none,
  // at 3840 x 2160 too; 64 MB only kept 10-14 MB more resident.
  mallopt(M_TRIM_THRESHOLD, 8 << 20);

  open_display();
  bool loaded = settings_load(s, XResourceManagerString(host.dpy), host.ft, error);
  for (const std::string& warning : s.warnings)
    fprintf(stderr, "%s: %s\n", progname, warning.c_str());
  if (!loaded) die("%s", error.c_str());
  if (s.synchronous) XSynchronize(host.dpy, True); // every X error at the request that caused it
  lumatrove_use_settings(s);

  make_windows(argc, argv);
  init_windows();
  run();
}
