// EGL on the Wayland surfaces, and the module driven through its portable
// layer (scrnsave_init, scrnsave_draw, scrnsave_reshape): this backend's
// platform binding, doing with EGL what the platform layer does with GLX.
//
// Desktop OpenGL (eglBindAPI(EGL_OPENGL_API)) gives Mesa's compatibility
// profile, which the scene's fixed-function GL needs. Every output's context
// shares the first one's objects, as the X11 backend's contexts do. Swap
// interval 0: a swap never waits for the compositor, which sends no frame
// callbacks while a surface is hidden; the loop waits for them instead.
//
// Mesa's Wayland platform keeps nothing of a frame through a swap (no
// preserved swap, no buffer age), so each output's frame is drawn into a
// framebuffer object of ours that keeps it; the scene then redraws only
// what changed there, and each frame reaches the surface in one blit. The
// frame-rate overlay is drawn after the blit, so it never enters the kept frame.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "fps.h"
#include "wayland.h"

namespace {

EGLDisplay egl = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
EGLContext first_context = EGL_NO_CONTEXT; // the one the others share with

// Framebuffer objects are core in OpenGL 3.0, reached through EGL.
PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;

template <class F> void find(F& f, const char* name) {
  f = reinterpret_cast<F>(eglGetProcAddress(name));
  if (!f) die("OpenGL on this Wayland display lacks %s", name);
}

void make_current(const WaylandOutput& w) {
  if (!eglMakeCurrent(egl, w.egl_surface, w.egl_surface, w.context))
    die("cannot draw with OpenGL on the Wayland surface (EGL error 0x%x)", eglGetError());
}

// The output's kept frame at its buffer's size, bound for drawing. A new
// size starts from an undefined frame: the next one is drawn whole (the
// core's damage after a reshape sees to that).
void bind_kept_frame(WaylandOutput& w, int width, int height) {
  if (!w.frame_fbo) {
    gen_framebuffers(1, &w.frame_fbo);
    gen_renderbuffers(1, &w.frame_color);
  }
  bind_framebuffer(GL_FRAMEBUFFER, w.frame_fbo);
  if (w.fbo_width == width && w.fbo_height == height) return;
  bind_renderbuffer(GL_RENDERBUFFER, w.frame_color);
  renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, w.frame_color);
  if (check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    die("OpenGL cannot draw a %dx%d frame here", width, height);
  w.fbo_width = width;
  w.fbo_height = height;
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
  // EGL lists deeper colour first (10 bits a channel on Mesa), which the
  // compositor would convert on every frame, and which would blend other
  // than the scene's 8 bits do on X11: exactly 8 bits a channel is taken.
  EGLint n = 0;
  eglChooseConfig(egl, want, nullptr, 0, &n);
  std::vector<EGLConfig> configs(static_cast<size_t>(n > 0 ? n : 0));
  if (n < 1 || !eglChooseConfig(egl, want, configs.data(), n, &n))
    die("EGL on this Wayland display has no configuration OpenGL can draw windows with");
  config = configs[0];
  for (EGLConfig c : configs) {
    EGLint red = 0, green = 0, blue = 0, alpha = 0;
    eglGetConfigAttrib(egl, c, EGL_RED_SIZE, &red);
    eglGetConfigAttrib(egl, c, EGL_GREEN_SIZE, &green);
    eglGetConfigAttrib(egl, c, EGL_BLUE_SIZE, &blue);
    eglGetConfigAttrib(egl, c, EGL_ALPHA_SIZE, &alpha);
    if (red == 8 && green == 8 && blue == 8 && alpha == 0) {
      config = c;
      break;
    }
  }
  find(gen_framebuffers, "glGenFramebuffers");
  find(bind_framebuffer, "glBindFramebuffer");
  find(framebuffer_renderbuffer, "glFramebufferRenderbuffer");
  find(check_framebuffer_status, "glCheckFramebufferStatus");
  find(gen_renderbuffers, "glGenRenderbuffers");
  find(bind_renderbuffer, "glBindRenderbuffer");
  find(renderbuffer_storage, "glRenderbufferStorage");
  find(blit_framebuffer, "glBlitFramebuffer");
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
  bind_kept_frame(w, o.width, o.height);
  w.screen.is3d = scrnsave_init(&w.screen, o.width, o.height);
  scrnsave_reshape(&w.screen, o.width, o.height);
  // Drawn over the last frame where nothing but the scene changed.
  o.keeps_frames = true;
}

void egl_reshape(Output& o) {
  WaylandOutput& w = wayland_of(o);
  make_current(w);
  bind_kept_frame(w, o.width, o.height);
  scrnsave_reshape(&w.screen, o.width, o.height);
}

void egl_present(Output& o, bool kept) {
  WaylandOutput& w = wayland_of(o);
  make_current(w);
  bind_kept_frame(w, o.width, o.height);
  w.screen.back_kept = kept;
  scrnsave_draw(&w.screen);
  // Into the surface's back buffer, whose contents are undefined: one blit.
  bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
  blit_framebuffer(0, 0, o.width, o.height, 0, 0, o.width, o.height, GL_COLOR_BUFFER_BIT,
                   GL_NEAREST);
  bind_framebuffer(GL_FRAMEBUFFER, 0);
  if (host.settings.fps) fps_draw(o.fps, o.width, o.height);
  eglSwapBuffers(egl, w.egl_surface);
  if (host.settings.fps) fps_compute(o.fps);
}

bool egl_scene_moved(Output& o) {
  return scrnsave_changed(&wayland_of(o).screen) != 0;
}
