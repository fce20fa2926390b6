// The frames-per-second overlay: a line of text in the lower left corner with
// the frame rate and the process's CPU load over the last second. Free of any
// window system: it needs only a current GL context.
#pragma once

struct fps_state;

fps_state* fps_new();
// Gives the counters back (the GL lists go with their context).
void fps_free(fps_state* fps);
// Counts a frame; prepares the font in the current GL context on first use.
void fps_compute(fps_state* fps);
// Whether the text would change if a frame were counted now (a second has passed).
bool fps_due(const fps_state* fps);
// Draws the text into the current frame, leaving every piece of GL state as it was.
void fps_draw(fps_state* fps, int width, int height);
