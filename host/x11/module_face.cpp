// The module's face, read from its record (quorvelshade.h) for every
// display system: the record is written in X's resource types, so it is
// made sense of here, beside the X11 backend, which drives the module
// through it. Its set-up runs once, before the command line is parsed.
#include "host.h"
#include "quorvelshade.h"

ModuleFace module_face() {
  static bool set_up = false;
  struct quorvelshade_function_table* ft = quorvelshade_function_table;
  if (!set_up) ft->setup_cb(ft, ft->setup_arg);
  set_up = true;
  return {ft->progclass, ft->defaults, ft->options};
}
