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
// framebuffer object of ours that keeps it, and the scene redraws only what
// changed there. How the kept frame reaches the compositor depends on who
// draws: on a GPU, one blit into the EGL surface's back buffer and a swap;
// where Mesa draws in software, that blit is a textured draw of every pixel,
// so the frame is read straight into shared memory of ours instead
// (shm_frames.cpp) and no EGL surface is made. The frame-rate overlay is drawn
// after the blit, so it never enters the kept frame; on the shared-memory way
// it does, which is harmless: with the overlay on, every frame is drawn whole.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "fps.h"
#include "wayland.h"

namespace {

EGLDisplay egl = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
EGLContext first_context = EGL_NO_CONTEXT; // the one the others share with
bool copy_frames = false; // frames reach the compositor in shared memory of ours, no EGL surface

// Framebuffer objects are core in OpenGL 3.0, reached through EGL.
PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d;
PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;

template <class F> void find(F& f, const char* name) {
  f = reinterpret_cast<F>(eglGetProcAddress(name));
  if (!f) die("OpenGL on this Wayland display lacks %s", name);
}

// Whether `word` is one of the space-separated names in `list`.
bool has_word(const char* list, const char* word) {
  const size_t n = strlen(word);
  for (const char* p = list ? strstr(list, word) : nullptr; p; p = strstr(p + n, word))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// Whether Mesa draws in software on this display: its EGL device says so.
bool software_device() {
  if (!has_word(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_device_query"))
    return false;
  auto query_display = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(
      eglGetProcAddress("eglQueryDisplayAttribEXT"));
  auto query_device = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
      eglGetProcAddress("eglQueryDeviceStringEXT"));
  EGLAttrib device = 0;
  if (!query_display || !query_device || !query_display(egl, EGL_DEVICE_EXT, &device)) return false;
  return has_word(query_device(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS),
                  "EGL_MESA_device_software");
}

// Frames go through shared memory of ours where Mesa draws in software, and
// can draw without a surface (the first context, made here, has none) and
// read a frame top row first (GL_MESA_pack_invert).
bool choose_copy_frames() {
  if (!wl.shm || !software_device() ||
      !has_word(eglQueryString(egl, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
    return false;
  first_context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
  if (first_context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, first_context))
    return false;
  return has_word(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_MESA_pack_invert");
}

void make_current(const WaylandOutput& w) {
  EGLSurface surface = copy_frames ? EGL_NO_SURFACE : w.egl_surface;
  if (!eglMakeCurrent(egl, surface, surface, w.context))
    die("cannot draw with OpenGL on the Wayland surface (EGL error 0x%x)", eglGetError());
}

// The output's kept frame at its buffer's size, bound for drawing. A new
// size starts from an undefined frame: the next one is drawn whole (the
// core's damage after a reshape sees to that).
void bind_kept_frame(WaylandOutput& w, int width, int height) {
  if (!w.frame_fbo) {
    gen_framebuffers(1, &w.frame_fbo);
    glGenTextures(1, &w.frame_color);
  }
  bind_framebuffer(GL_FRAMEBUFFER, w.frame_fbo);
  if (w.fbo_width == width && w.fbo_height == height) return;
  // A texture laid out as the compositor's XRGB8888 (blue first: GL_BGRA,
  // unsized so that Mesa keeps it so), which a frame is read from row by row
  // with no conversion. The scene's own texture stays bound.
  GLint scene_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &scene_texture);
  glBindTexture(GL_TEXTURE_2D, w.frame_color);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, w.frame_color, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(scene_texture));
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
  find(framebuffer_texture_2d, "glFramebufferTexture2D");
  find(check_framebuffer_status, "glCheckFramebufferStatus");
  find(blit_framebuffer, "glBlitFramebuffer");
  copy_frames = choose_copy_frames();
}

void egl_size(WaylandOutput& w, int width, int height) {
  w.sized = true;
  if (copy_frames) return; // our buffers are made at each frame's size as it is presented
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
  w.sized = false;
  shm_drop(w);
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

namespace {

// The kept frame, with the overlay drawn into it, read into a buffer of ours
// top row first, and committed.
bool copy_frame(Output& o, WaylandOutput& w) {
  if (host.settings.fps) fps_draw(o.fps, o.width, o.height);
  ShmBuffer* b = shm_free_buffer(o, o.width, o.height);
  if (!b) return false;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  glReadPixels(0, 0, o.width, o.height, GL_BGRA, GL_UNSIGNED_BYTE, b->data);
  glPopClientAttrib();
  shm_commit(w, *b);
  if (host.settings.fps) fps_compute(o.fps);
  return true;
}

} // namespace

bool egl_present(Output& o, bool kept) {
  WaylandOutput& w = wayland_of(o);
  make_current(w);
  bind_kept_frame(w, o.width, o.height);
  w.screen.back_kept = kept;
  scrnsave_draw(&w.screen);
  if (copy_frames) return copy_frame(o, w);
  // Into the surface's back buffer, whose contents are undefined: one blit.
  bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
  blit_framebuffer(0, 0, o.width, o.height, 0, 0, o.width, o.height, GL_COLOR_BUFFER_BIT,
                   GL_NEAREST);
  bind_framebuffer(GL_FRAMEBUFFER, 0);
  if (host.settings.fps) fps_draw(o.fps, o.width, o.height);
  eglSwapBuffers(egl, w.egl_surface);
  if (host.settings.fps) fps_compute(o.fps);
  return true;
}

bool egl_scene_moved(Output& o) {
  return scrnsave_changed(&wayland_of(o).screen) != 0;
}
