// EGL on the Wayland surfaces, and the module driven through its portable
// layer (scrnsave_init, scrnsave_draw, scrnsave_reshape): this backend's
// platform binding, doing with EGL what the platform layer does with GLX.
//
// Desktop OpenGL (eglBindAPI(EGL_OPENGL_API)) gives Mesa's compatibility
// profile, which the scene's fixed-function GL needs. Every output's context
// shares the first one's objects, as the X11 backend's contexts do. Swap
// interval 0: a swap never waits for the compositor, which sends no frame
// callbacks while a surface is hidden; the loop waits for them instead.
#include <EGL/egl.h>
#include <GL/gl.h>

#include "fps.h"
#include "wayland.h"

namespace {

EGLDisplay egl = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
EGLContext first_context = EGL_NO_CONTEXT; // the one the others share with

void make_current(const WaylandOutput& w) {
  if (!eglMakeCurrent(egl, w.egl_surface, w.egl_surface, w.context))
    die("cannot draw with OpenGL on %s (EGL error 0x%x)", "the Wayland surface", eglGetError());
}

} // namespace

void egl_open() {
  egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(wl.display));
  EGLint major = 0, minor = 0;
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, &major, &minor))
    die("no EGL on this Wayland display (EGL error 0x%x)", eglGetError());
  if (!eglBindAPI(EGL_OPENGL_API)) die("EGL on this Wayland display offers no desktop OpenGL");
  // Opaque RGB, no depth or stencil: the module never tests depth, and an
  // alpha channel would let the compositor blend the desktop through.
  const EGLint want[] = {EGL_SURFACE_TYPE,
                         EGL_WINDOW_BIT,
                         EGL_RENDERABLE_TYPE,
                         EGL_OPENGL_BIT,
                         EGL_RED_SIZE,
                         8,
                         EGL_GREEN_SIZE,
                         8,
                         EGL_BLUE_SIZE,
                         8,
                         EGL_NONE};
  EGLint n = 0;
  if (!eglChooseConfig(egl, want, &config, 1, &n) || n < 1)
    die("EGL on this Wayland display has no configuration OpenGL can draw windows with");
}

void egl_size(WaylandOutput& w, int width, int height) {
  if (!w.egl_window) {
    w.egl_window = wl_egl_window_create(w.surface, width, height);
    if (!w.egl_window) die("out of memory");
    w.egl_surface = eglCreateWindowSurface(
        egl, config, reinterpret_cast<EGLNativeWindowType>(w.egl_window), nullptr);
    if (w.egl_surface == EGL_NO_SURFACE)
      die("cannot make an EGL surface on the Wayland surface (EGL error 0x%x)", eglGetError());
  } else {
    wl_egl_window_resize(w.egl_window, width, height, 0, 0);
  }
}

void egl_drop(WaylandOutput& w) {
  if (w.egl_surface != EGL_NO_SURFACE) {
    // Current surfaces are only released when no longer current.
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(egl, w.egl_surface);
  }
  if (w.egl_window) wl_egl_window_destroy(w.egl_window);
  w.egl_surface = EGL_NO_SURFACE;
  w.egl_window = nullptr;
}

void egl_init_scene(Output& o) {
  WaylandOutput& w = wayland_of(o);
  w.context = eglCreateContext(egl, config, first_context, nullptr);
  if (w.context == EGL_NO_CONTEXT)
    die("couldn't create an OpenGL context with EGL (EGL error 0x%x)", eglGetError());
  if (first_context == EGL_NO_CONTEXT) first_context = w.context;
  make_current(w);
  eglSwapInterval(egl, 0);
  glDrawBuffer(GL_BACK);
  w.screen.is3d = scrnsave_init(&w.screen, o.width, o.height);
  scrnsave_reshape(&w.screen, o.width, o.height);
}

void egl_reshape(Output& o) {
  WaylandOutput& w = wayland_of(o);
  make_current(w);
  scrnsave_reshape(&w.screen, o.width, o.height);
}

void egl_present(Output& o) {
  WaylandOutput& w = wayland_of(o);
  make_current(w);
  // The back buffer is undefined after a swap here (no preserved swap, no
  // buffer age on Mesa's Wayland platform): every frame is drawn whole.
  w.screen.back_kept = 0;
  scrnsave_draw(&w.screen);
  if (host.settings.fps) fps_draw(o.fps, o.width, o.height);
  eglSwapBuffers(egl, w.egl_surface);
  if (host.settings.fps) fps_compute(o.fps);
}

bool egl_scene_moved(Output& o) {
  return scrnsave_changed(&wayland_of(o).screen) != 0;
}
