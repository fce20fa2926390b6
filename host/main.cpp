// The screensaver host: owns the process around a module.
//
// Start-up is one straight sequence: the heap's policy (before any thread
// starts), the process handlers (so that a signal or a fault ends the
// program cleanly from here on), the module's face, the command line, the
// display (the backend checks what it needs of it), the resources, the
// outputs, then the loop, which makes each output's scene. The program ends
// on a quit key, a close from the window manager, a signal to stop, the loss
// of the output or of the display, with -until-input at the user's input,
// and on the root window also with the process that started it: an idle
// timer that ends its shell must not leave the saver drawing. Nothing is
// torn down, since the module keeps its state until exit and orbitane keeps
// nothing between runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "backend.h"
#include "clock.h"
#include "display_system.h"
#include "host.h"
#include "loop.h"
#include "one_saver.h"
#include "orbitane.h"
#include "process.h"
#include "scrnsave_common.h"
#include "settings.h"

Host host;

namespace {

// The list of options, as after a bad command line (without its last newline,
// which die() adds).
std::string usage(const ModuleFace& module) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) die("out of memory");
  settings_usage(out, &module);
  fclose(out);
  std::string result(text, size);
  free(text);
  if (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

// The backends, in order of preference: Wayland where a Wayland display is
// named, X11 otherwise (also through a Wayland compositor's X server).
const Backend* const kBackends[] = {&wayland_backend, &x11_backend};

// The backend -x11 or -wayland names, else the first that can run here and
// knows every setting given; the settings it does not know are refused.
const Backend& choose_backend(const Settings& s, const ModuleFace& module) {
  std::vector<DisplayCandidate> candidates;
  for (const Backend* b : kBackends)
    candidates.push_back({b->system, b->here()});
  DisplaySystem d =
      choose_display_system(s.display_system, candidates, settings_systems(s, &module));
  std::string error;
  if (!settings_check_system(s, &module, d, error)) die("%s", error.c_str());
  for (const Backend* b : kBackends)
    if (b->system == d) return *b;
  die("internal error: no backend for %s", display_system_name(d));
}

} // namespace

int main(int argc, char** argv) {
  const pid_t parent = getppid(); // before anything can take time
  heap_policy_start();
  install_process_handlers();
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = strrchr(argv[0], '/');
    progname = slash ? slash + 1 : argv[0];
  }
  // The module's record is one for every display system.
  const ModuleFace module = module_face();

  Settings& s = host.settings;
  s.argc = argc;
  s.argv = argv;
  std::string error;
  if (!settings_parse(s, argc, argv, &module, error))
    die("%s\n%s", error.c_str(), usage(module).c_str());
  if (s.help) {
    settings_usage(stdout, &module);
    return 0;
  }
  if (s.version) {
    printf("orbitane %s\n", ORBITANE_VERSION);
    return 0;
  }

  host.backend = &choose_backend(s, module);
  const char* resources = host.backend->open(s);
  bool loaded = settings_load(s, resources, &module, error);
  for (const std::string& warning : s.warnings)
    fprintf(stderr, "%s: %s\n", progname, warning.c_str());
  if (!loaded) die("%s", error.c_str());
  if (s.overlay && saver_stands_down(host.backend->claim_saver(), monotonic_micros()))
    end_program(End::quit, kSaverStandsDown);
  // Once, before the first scene draws its first number.
  if (s.seed >= 0) scrnsave_seed(static_cast<unsigned long>(s.seed));
  if (s.root) follow_parent(parent);

  host.backend->start(host);
  rest_scenes = [](bool resting) { orbitane_rest(resting); };
  run(host);
}
