// Whether our places are covered under a compositing manager: see stacking.cpp.
#pragma once

#include <X11/Xlib.h>

#include "x11.h"

// Follows whether a compositor runs, from now on (after the windows are made).
void stacking_start();
// Whether the event is about the compositor or the stacking order; if so it
// is noted for stacking_apply.
bool stacking_note(const XEvent& ev);
// Applies what was noted: each output's stack_covered, and its obscured.
void stacking_apply(Host& h);
// An output no longer covered by the stack: obscured only if the server says
// so, and drawn anew if it can be seen (backend.cpp).
void stacking_show(Output& o);
