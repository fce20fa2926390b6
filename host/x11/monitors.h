// One scene per monitor on the root window (-root).
//
// Each monitor the server reports gets an output of its own: a canvas
// (canvas.h), a child of the root at the monitor's rectangle, with its own
// GL context and scene, drawn as if it were a window of the monitor's size.
// RandR tells when the monitors change; the event is only noted, and the
// next apply reads the monitors again and moves, resizes, makes or parks the
// outputs (monitor_plan.h decides which). A screen of one monitor has one
// canvas covering the root.
#pragma once

#include <X11/Xlib.h>

#include "x11.h"

// From the adoption of the root (`root`, its first output) on: follows its
// monitors, starting now.
void monitors_start(Output& root);
// Whether the event is about the monitors or the root's size; if so it is
// noted for monitors_apply.
bool monitors_note(const XEvent& ev);
// Applies what was noted: outputs placed, made or parked. The scenes of new
// outputs are made by the backend's apply right after.
void monitors_apply();
