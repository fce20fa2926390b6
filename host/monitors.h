// One scene per monitor on the root window (-root).
//
// Each monitor the server reports gets a canvas of its own (canvas.h), a
// child of the root at the monitor's rectangle, with its own GL context and
// scene, drawn as if it were a window of the monitor's size. RandR tells when
// the monitors change; they are then read again and the canvases moved,
// resized, made or hidden (monitor_plan.h decides which). A screen of one
// monitor has one canvas covering the root, as without this file.
#pragma once

#include <X11/Xlib.h>

// From the adoption of the root on: follows its monitors, starting now (the
// scenes of new monitors are made by init_windows, as the first one is).
void monitors_start();
// Whether the event was about the monitors or the root's size, and then
// handled here: the canvases follow, and scenes for new monitors are made.
bool monitors_event(const XEvent& ev);
