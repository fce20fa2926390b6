// The canvas: the drawable GL draws into for one window.
//
// X allows windows up to 32767 x 32767, but the GL driver cannot render that
// large: Mesa's llvmpipe draws at most 16384 x 16384 (GL_MAX_VIEWPORT_DIMS)
// and crashes in its rasteriser on a larger drawable, even after the drawable
// has shrunk again once a context was bound to it at that size. So the driver
// must never see a drawable larger than it can draw. GL draws into a child of
// the window that only we resize, and only to sizes GL can draw, however fast
// others resize the window; while the window is too large nothing is drawn.
// The root window cannot have such a child (it would be a window of its own)
// and cannot be resized, so it is its own canvas, and a root that is too
// large is never drawn.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

// A 1 x 1 child of `window` (the root: the root itself), so that the first
// bind is safe whatever the window's size.
Window canvas_create(Display* dpy, Window window);
// The size of the window the canvas stands for, as last told.
void canvas_size(Window canvas, int& width, int& height);
// Makes `context` current on the canvas. The first bind learns how large GL
// can draw. A failure ends the program: with status 0 when the window is
// gone, else with a message naming the window.
void canvas_bind(Display* dpy, Window canvas, GLXContext context);
// Whether the canvas's back buffer still holds a frame after it was swapped
// (a visual whose buffers swap by copy), so that the next frame may be drawn
// over the last one instead of from scratch.
bool canvas_keeps_frames(Window canvas);
// The same for a visual: asked of its frame buffer configuration, where the
// display says how its visuals swap (GLX_OML_swap_method).
bool visual_keeps_frames(Display* dpy, Screen* screen, Visual* visual);
// Follows the window's new size. Returns false, and says so once, while GL
// cannot draw that large; the canvas then keeps its last good size.
bool canvas_resize(Display* dpy, Window canvas, int width, int height);
