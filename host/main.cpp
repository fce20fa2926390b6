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

#include "backend.h"
#include "display_system.h"
#include "host.h"
#include "process.h"
#include "settings.h"

Host host;

Output& add_output(const std::string& name) {
  return add_output(host, name);
}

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

bool named(const char* variable) {
  const char* value = getenv(variable);
  return value && *value;
}

// Whether the command line gives an option only X has: X's windows and
// displays, and -until-input, which watches the input through X.
bool x_only_option(const Settings& s) {
  for (const Settings::Entry& e : s.command_line)
    if (e.resource == "windowID" || e.resource == "untilInput") return true;
  return !s.display_name.empty();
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
  const ModuleFace module = x11_backend.module();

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

  bool wayland_named = named("WAYLAND_DISPLAY") || named("WAYLAND_SOCKET");
  bool x_only = x_only_option(s);
  if (choose_display_system(s.display_system, wayland_named, x_only) == DisplaySystem::wayland) {
    if (x_only) die("-wayland cannot go with -window-id, -display or -until-input: they are X's");
    host.backend = &wayland_backend;
  } else {
    host.backend = &x11_backend;
  }
  const char* resources = host.backend->open(s);
  bool loaded = settings_load(s, resources, &module, error);
  for (const std::string& warning : s.warnings)
    fprintf(stderr, "%s: %s\n", progname, warning.c_str());
  if (!loaded) die("%s", error.c_str());
  if (s.root) follow_parent(parent);

  host.backend->start(host);
  run(host);
}
