// The canvas: the drawable GL draws into for one window.
//
// X allows windows up to 32767 x 32767, but the GL driver cannot render that
// large: Mesa's llvmpipe draws at most 16384 x 16384 (GL_MAX_VIEWPORT_DIMS)
// and crashes in its rasteriser on a larger drawable, even after the drawable
// has shrunk again once a context was bound to it at that size. So the driver
// must never see a drawable larger than it can draw. GL draws into a child of
// the window that only we resize, and only to sizes GL can draw, however fast
// others resize the window; while the window is too large nothing is drawn.
//
// Every window has such a child, the root too: there it is an
// override-redirect window at the bottom of the stack, covering the screen,
// which takes no input, so clicks still reach the root; for the saver
// (-overlay) the same window is at the top of the stack (saver.cpp). In the root and in
// borrowed windows the child has a visual of its own, chosen for GL whatever
// its parent's (the module's pick_visual_hook); our own window is made on
// such a visual. Where it keeps its back buffer through a swap, frames are
// drawn over the last one in every mode. And it is told when it
// is covered, which X never tells the root.
#pragma once

#include <GL/glx.h>

#include "x11.h"

// Makes the canvas of the output drawn into `x.window`: a child of it, 1 x 1
// until the first bind (canvas_bind), and notes the window's size.
void canvas_create(X11Output& x, Output& o);
// Makes `context` current on the canvas. The first bind learns how large GL
// can draw, on a 1 x 1 stand-in, then gives the canvas the window's size and
// binds to it; while the window is too large the context stays on the
// stand-in. A failure ends the program: with status 0 when the window is
// gone, else with a message naming the window; a context whose answers show
// it cannot draw at all (gl_context_works) ends it with status 1.
void canvas_bind(X11Output& x, GLXContext context);
// Whether a visual's back buffer survives a swap (it swaps by copy), so that
// the next frame may be drawn over the last one instead of from scratch.
bool visual_keeps_frames(Screen* screen, Visual* visual);
// Puts the canvas at (x, y) in its window: the part of the window it stands
// for, as for a monitor of the root. The size follows as with canvas_resize.
void canvas_place(X11Output& x, Output& o, const MonitorRect& r);
// Follows the window's new size (o.width, o.height): sets o.fits, and says
// once when GL cannot draw that large; the canvas then keeps its last good size.
void canvas_resize(X11Output& x, Output& o);
// Just before a frame: when the canvas has another size than at the last
// frame (or was never bound to), makes the driver draw at the new size; then
// the module must reshape, before drawing. Returns whether it must.
bool canvas_take_size(X11Output& x);
