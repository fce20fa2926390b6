// OpenGL through EGL, and the module driven through its portable layer
// (scrnsave_init, scrnsave_draw, scrnsave_reshape): the platform binding of
// every backend that draws with EGL, doing what the platform layer does with
// GLX. It reads the module's settings from the output's scene record
// (scene_settings.h), as the X11 compatibility layer does.
//
// Desktop OpenGL (eglBindAPI(EGL_OPENGL_API)) gives Mesa's compatibility
// profile, which the scene's fixed-function GL needs. Every output's context
// shares the first one's objects, as the X11 backend's contexts do. Swap
// interval 0: a swap never waits for the display, which may stop asking for
// frames while an output is hidden; the backend's loop waits instead.
//
// A window surface need not keep a frame through a swap (Mesa's Wayland
// platform keeps nothing: no preserved swap, no buffer age), so each
// output's frame is drawn into a framebuffer object of ours that keeps it,
// and the scene redraws only what changed there. The kept frame leaves in
// one of two ways: on a GPU, one blit into the window surface's back buffer
// and a swap; where Mesa draws in software that blit is a textured draw of
// every pixel, so the frame is read straight into the backend's memory
// instead (glReadPixels of a BGRA texture, top row first by
// GL_MESA_pack_invert: a memcpy a row) and no window surface is made. The
// frame-rate overlay is drawn after the blit, so it never enters the kept
// frame; read into memory it does, which is harmless: with the overlay on,
// every frame is drawn whole.
#include "render.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "fps.h"
#include "output.h"
#include "process.h"

namespace {

EGLDisplay egl = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
EGLContext first_context = EGL_NO_CONTEXT; // the one the others share with
RenderWay way = RenderWay::window;
const char* display_words = "this display"; // for messages: "this Wayland display"

// Framebuffer objects are core in OpenGL 3.0, reached through EGL.
PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d;
PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;

template <class F> void find(F& f, const char* name) {
  f = reinterpret_cast<F>(eglGetProcAddress(name));
  if (!f) die("OpenGL on %s lacks %s", display_words, name);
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

// Frames are read into memory where Mesa draws in software, and can draw
// without a surface (the first context, made here, has none) and read a
// frame top row first (GL_MESA_pack_invert).
bool frames_to_memory() {
  if (!software_device() ||
      !has_word(eglQueryString(egl, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
    return false;
  first_context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
  if (first_context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, first_context))
    return false;
  return has_word(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_MESA_pack_invert");
}

// Opaque RGB at exactly 8 bits a channel. EGL lists deeper colour first (10
// bits a channel on Mesa), which the display would convert on every frame,
// and which would blend other than the scene's 8 bits do on X11; an alpha
// channel would let a compositor blend the desktop through. No depth or
// stencil: the module never tests depth.
EGLConfig choose_config() {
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
  eglChooseConfig(egl, want, nullptr, 0, &n);
  std::vector<EGLConfig> configs(static_cast<size_t>(n > 0 ? n : 0));
  if (n < 1 || !eglChooseConfig(egl, want, configs.data(), n, &n))
    die("EGL on %s has no configuration OpenGL can draw windows with", display_words);
  for (EGLConfig c : configs) {
    EGLint red = 0, green = 0, blue = 0, alpha = 0;
    eglGetConfigAttrib(egl, c, EGL_RED_SIZE, &red);
    eglGetConfigAttrib(egl, c, EGL_GREEN_SIZE, &green);
    eglGetConfigAttrib(egl, c, EGL_BLUE_SIZE, &blue);
    eglGetConfigAttrib(egl, c, EGL_ALPHA_SIZE, &alpha);
    if (red == 8 && green == 8 && blue == 8 && alpha == 0) return c;
  }
  return configs[0];
}

void make_current(const RenderScene& s) {
  EGLSurface surface = way == RenderWay::memory ? EGL_NO_SURFACE : s.surface;
  if (!eglMakeCurrent(egl, surface, surface, s.context))
    die("cannot draw with OpenGL on %s (EGL error 0x%x)", display_words, eglGetError());
}

// The output's kept frame at its size, bound for drawing. A new size starts
// from an undefined frame: the next one is drawn whole (the core's damage
// after a reshape sees to that).
void bind_kept_frame(RenderScene& s, int width, int height) {
  if (!s.frame_fbo) {
    gen_framebuffers(1, &s.frame_fbo);
    glGenTextures(1, &s.frame_color);
  }
  bind_framebuffer(GL_FRAMEBUFFER, s.frame_fbo);
  if (s.fbo_width == width && s.fbo_height == height) return;
  // A texture laid out as XRGB8888 in memory (blue first: GL_BGRA, unsized
  // so that Mesa keeps it so), which a frame is read from row by row with no
  // conversion. The scene's own texture stays bound.
  GLint scene_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &scene_texture);
  glBindTexture(GL_TEXTURE_2D, s.frame_color);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.frame_color, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(scene_texture));
  if (check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    die("OpenGL cannot draw a %dx%d frame here", width, height);
  s.fbo_width = width;
  s.fbo_height = height;
}

} // namespace

RenderWay render_open(EGLenum platform, void* native_display, const char* display, bool memory_ok) {
  display_words = display;
  egl = eglGetPlatformDisplay(platform, native_display, nullptr);
  EGLint major = 0, minor = 0;
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, &major, &minor))
    die("no EGL on %s (EGL error 0x%x)", display_words, eglGetError());
  if (!eglBindAPI(EGL_OPENGL_API)) die("EGL on %s offers no desktop OpenGL", display_words);
  config = choose_config();
  find(gen_framebuffers, "glGenFramebuffers");
  find(bind_framebuffer, "glBindFramebuffer");
  find(framebuffer_texture_2d, "glFramebufferTexture2D");
  find(check_framebuffer_status, "glCheckFramebufferStatus");
  find(blit_framebuffer, "glBlitFramebuffer");
  way = memory_ok && frames_to_memory() ? RenderWay::memory : RenderWay::window;
  return way;
}

void render_window(RenderScene& s, void* native_window) {
  if (s.surface != EGL_NO_SURFACE) return;
  s.surface = eglCreatePlatformWindowSurface(egl, config, native_window, nullptr);
  if (s.surface == EGL_NO_SURFACE)
    die("cannot make an EGL surface on %s (EGL error 0x%x)", display_words, eglGetError());
}

void render_drop_window(RenderScene& s) {
  if (s.surface == EGL_NO_SURFACE) return;
  // Current surfaces are only released when no longer current.
  eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(egl, s.surface);
  s.surface = EGL_NO_SURFACE;
}

void render_init(RenderScene& s, Output& o) {
  s.context = eglCreateContext(egl, config, first_context, nullptr);
  if (s.context == EGL_NO_CONTEXT)
    die("couldn't create an OpenGL context with EGL (EGL error 0x%x)", eglGetError());
  if (first_context == EGL_NO_CONTEXT) first_context = s.context;
  make_current(s);
  eglSwapInterval(egl, 0);
  bind_kept_frame(s, o.width, o.height);
  s.screen.choices = o.scene.module;
  s.screen.is3d = scrnsave_init(&s.screen, o.width, o.height);
  scrnsave_reshape(&s.screen, o.width, o.height);
  // Drawn over the last frame where nothing but the scene changed.
  o.keeps_frames = true;
}

void render_reshape(RenderScene& s, const Output& o) {
  make_current(s);
  bind_kept_frame(s, o.width, o.height);
  scrnsave_reshape(&s.screen, o.width, o.height);
}

bool render_moved(RenderScene& s) {
  return scrnsave_changed(&s.screen) != 0;
}

void render_draw(RenderScene& s, const Output& o, bool kept) {
  make_current(s);
  bind_kept_frame(s, o.width, o.height);
  s.screen.back_kept = kept;
  scrnsave_draw(&s.screen);
}

long long render_show(RenderScene& s, Output& o) {
  // Into the surface's back buffer, whose contents are undefined: one blit.
  bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
  blit_framebuffer(0, 0, o.width, o.height, 0, 0, o.width, o.height, GL_COLOR_BUFFER_BIT,
                   GL_NEAREST);
  bind_framebuffer(GL_FRAMEBUFFER, 0);
  if (o.scene.fps) fps_draw(o.fps, o.width, o.height);
  eglSwapBuffers(egl, s.surface);
  if (o.scene.fps) fps_compute(o.fps);
  return o.scene.pause;
}

long long render_read(RenderScene&, Output& o, void* pixels, int stride) {
  if (o.scene.fps) fps_draw(o.fps, o.width, o.height);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  glReadPixels(0, 0, o.width, o.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glPopClientAttrib();
  if (o.scene.fps) fps_compute(o.fps);
  return o.scene.pause;
}
