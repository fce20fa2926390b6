// Rendering apart from windowing: OpenGL through EGL for any backend that
// gives it a native display, and for each output a native window or memory
// to read frames into. It holds the display and the configuration, a
// context per output (all sharing the first's objects), each output's kept
// frame, the module driven through its portable layer, and the frame-rate
// overlay; it names no display system's types. A backend (host/wayland/
// today; one on DRM/KMS with GBM or on X11 would be others) brings the
// native display and windows, asks for a frame's pixels, and shows them.
//
// Per output, in this order: render_window (frames to a window surface) or
// nothing (frames to memory), render_init once, render_reshape at each new
// size, then per frame render_moved, render_draw and one of render_show or
// render_read.
#pragma once

#include <EGL/egl.h>

#include "scrnsave_common.h"

struct Output;

// Where frames go from the kept frame: a blit into a window surface and a
// swap (cheap on a GPU), or read into memory the backend hands over (where
// Mesa draws in software, one memcpy a row instead of a textured draw of
// every pixel).
enum class RenderWay { window, memory };

// What the EGL part keeps for one output; the backend holds it in its part
// of the output.
struct RenderScene {
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE; // the window surface (RenderWay::window)
  whatever_configuration screen = {};  // the module's per-screen record
  unsigned frame_fbo = 0;              // the last frame, kept where the window's buffer is not
  unsigned frame_color = 0;            // its colour texture, BGRA at the output's size
  int fbo_width = 0, fbo_height = 0;
};

// EGL on the backend's native display, with desktop OpenGL. `platform` is
// the EGL_PLATFORM_*_KHR of the native display; `display` says which in
// messages ("this Wayland display"); `memory_ok`: the backend can show
// frames read into memory. Ends the program when there is no OpenGL here.
RenderWay render_open(EGLenum platform, void* native_display, const char* display, bool memory_ok);
// The window surface of an output on its native window (the pointer
// eglCreatePlatformWindowSurface takes on the platform), made once; the
// backend resizes its native window itself.
void render_window(RenderScene& s, void* native_window);
// Drops the output's window surface (its window went); the context and the
// scene stay for the output that takes its place.
void render_drop_window(RenderScene& s);
// The module's scene for the output, at its size: the context, current, the
// kept frame, then the portable layer's init and first reshape. Sets the
// output's keeps_frames.
void render_init(RenderScene& s, Output& o);
// The module's reshape to the output's size.
void render_reshape(RenderScene& s, const Output& o);
// Whether the scene has moved since its last frame.
bool render_moved(RenderScene& s);
// Draws the scene into the kept frame, over the last one when `kept`.
void render_draw(RenderScene& s, const Output& o, bool kept);
// The kept frame to the window surface (a blit), the overlay over it, and a
// swap that never waits. Returns the pause the module asks for.
long long render_show(RenderScene& s, Output& o);
// The kept frame, the overlay drawn into it, read into `pixels`: the
// output's size in BGRA (XRGB8888 in memory), top row first, `stride` bytes
// a row (a multiple of 4). Returns the pause the module asks for.
long long render_read(RenderScene& s, Output& o, void* pixels, int stride);
