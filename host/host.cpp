// The host's records, apart from main() so that tests can make them.
#include "host.h"

#include "fps.h"
#include "process.h"

Output& add_output(Host& h, const std::string& name) {
  if (h.noutputs == kMaxWindows) die("internal error: more than %d outputs", kMaxWindows);
  Output& o = h.outputs[h.noutputs];
  o.id = h.noutputs++;
  o.name = name;
  o.fps = fps_new();
  o.scene = scene_settings(h.settings);
  return o;
}
