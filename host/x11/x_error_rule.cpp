#include "x_error_rule.h"

XErrorEnd x_error_end(const XErrorFacts& f) {
  switch (f.path) {
  case XErrorPath::in_trap:
    return XErrorEnd::ignore;
  case XErrorPath::connection:
    return XErrorEnd::lost;
  case XErrorPath::trap_failed:
    return f.vanished ? XErrorEnd::gone : XErrorEnd::message;
  case XErrorPath::unexpected:
    // Someone destroyed a window we draw into between our last look at the
    // event queue and this request.
    return f.ours && f.kind != XErrorKind::other ? XErrorEnd::gone : XErrorEnd::message;
  }
  return XErrorEnd::message;
}
