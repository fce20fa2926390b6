// The Wayland side of drawing with EGL (host/egl/render.h): the native
// display and windows the EGL part draws with, and where its frames go.
//
// On a GPU each output's frames go to an EGL window surface on a
// wl_egl_window of the output's surface, which EGL commits at each swap.
// Where Mesa draws in software the EGL part reads each frame into a wl_shm
// buffer of ours instead (shm_frames.cpp), which is committed here, and no
// wl_egl_window is made.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "wayland.h"

namespace {

RenderWay way = RenderWay::window;

} // namespace

void egl_open() {
  way =
      render_open(EGL_PLATFORM_WAYLAND_KHR, wl.display, "this Wayland display", wl.shm != nullptr);
}

void egl_size(WaylandOutput& w, int width, int height) {
  w.sized = true;
  if (way == RenderWay::memory) return; // our buffers are made at each frame's size
  if (w.egl_window) {
    wl_egl_window_resize(w.egl_window, width, height, 0, 0);
    return;
  }
  w.egl_window = wl_egl_window_create(w.surface, width, height);
  if (!w.egl_window) die("out of memory");
  render_window(w.render, w.egl_window);
}

void egl_drop(WaylandOutput& w) {
  w.sized = false;
  shm_drop(w);
  render_drop_window(w.render);
  if (w.egl_window) wl_egl_window_destroy(w.egl_window);
  w.egl_window = nullptr;
}

void egl_init_scene(Output& o) {
  render_init(wayland_of(o).render, o);
}

void egl_reshape(Output& o) {
  render_reshape(wayland_of(o).render, o);
}

long long egl_present(Output& o, bool kept) {
  WaylandOutput& w = wayland_of(o);
  render_draw(w.render, o, kept);
  if (way == RenderWay::window) return render_show(w.render, o);
  ShmBuffer* b = shm_free_buffer(o, o.width, o.height);
  if (!b) {
    // Kept, not sent: drawn again over itself once the compositor gives a buffer back.
    w.waiting_for_buffer = true;
    return o.scene.pause;
  }
  long long pause = render_read(w.render, o, b->data, b->stride);
  shm_commit(w, *b);
  return pause;
}

bool egl_scene_moved(Output& o) {
  return render_moved(wayland_of(o).render);
}
