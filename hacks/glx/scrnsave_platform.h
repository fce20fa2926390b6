// The platform layer's callbacks, which the host reaches through the function
// tables in scrnsave_platform.cpp, and the per-screen records they keep.
#pragma once

#include "lumatrove.h"
#include "scrnsave_common.h"

// One record per screen, allocated by the first init; never freed.
extern whatever_configuration* bps;

extern "C" {
void init_whatever(ModeInfo* mi);
void draw_whatever(ModeInfo* mi);
void reshape_whatever(ModeInfo* mi, int width, int height);
int whatever_handle_event(ModeInfo* mi, XEvent* event);
// Whether a frame drawn now could differ from the one on screen.
int whatever_frame_changed(ModeInfo* mi);
}
