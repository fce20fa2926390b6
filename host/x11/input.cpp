// -until-input and the saver (-overlay) on X: the user's input anywhere on
// the display, from the XInput 2 extension's raw events on the root window.
//
// Raw events come from the devices themselves, whichever window has the
// focus or the pointer, and since XInput 2.1 even while another client grabs
// the device (a locker's password prompt). Selecting them takes nothing from
// anyone: orbitane never grabs. The handler only notes when input came; the
// loop decides (until_input.h).
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <string>

#include "clock.h"
#include "x11.h"

namespace {

int xi_opcode = -1; // the extension's major opcode, once watching

} // namespace

void watch_input() {
  const char* option = x11.host->settings.overlay ? "-overlay" : "-until-input";
  const std::string display = shown(DisplayString(x11.dpy));
  int event_base, error_base;
  if (!XQueryExtension(x11.dpy, "XInputExtension", &xi_opcode, &event_base, &error_base))
    die("%s: display %s has no XInput extension", option, display.c_str());
  // 2.1: raw events reach the root also while another client grabs.
  int major = 2, minor = 1;
  if (XIQueryVersion(x11.dpy, &major, &minor) != Success)
    die("%s: display %s has no XInput 2", option, display.c_str());
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask = {XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(x11.dpy, DefaultRootWindow(x11.dpy), &mask, 1);
}

bool note_input(const XEvent& ev) {
  if (ev.type != GenericEvent || ev.xcookie.extension != xi_opcode) return false;
  x11.host->input_at = monotonic_micros();
  return true;
}
