// The display's power state, asked of the server's DPMS extension.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include "x11.h"

PowerAnswer dpms_power() {
  Display* dpy = x11.dpy;
  int event_base, error_base;
  if (!DPMSQueryExtension(dpy, &event_base, &error_base) || !DPMSCapable(dpy))
    return PowerAnswer::no_dpms;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!DPMSInfo(dpy, &level, &enabled)) return PowerAnswer::no_dpms;
  // With DPMS disabled the server never powers the display down.
  return !enabled || level == DPMSModeOn ? PowerAnswer::on : PowerAnswer::off;
}
