// The platform layer: orbitane's face toward the screensaver host. It holds the
// module record the host reads, one per-screen record per window, and the four
// callbacks, and it binds each window's GL context and presents each frame.
// Everything below it (scrnsave_common, the scene) is free of X.
#include <cstdio>
#include <cstdlib>

#include "scrnsave_platform.h"

whatever_configuration* bps = nullptr;

static ModeSpecOpt whatever_opts = {0, nullptr, 0, nullptr, nullptr};

#define DEFAULTS                                                                                   \
  "*delay:\t30000       \n"                                                                        \
  "*count:        30          \n"                                                                  \
  "*showFPS:      False       \n"                                                                  \
  "*wireframe:    False       \n"

static const lumatrove_function_table whatever_lumatrove_function_table = {
    "Orbitane",       DEFAULTS, 0,       color_scheme_default,  init_whatever, draw_whatever,
    reshape_whatever, nullptr,  nullptr, whatever_handle_event, &whatever_opts};

// The host asks each window whether its next frame would repeat the one on
// screen; every generic callback's closure is the window's ModeInfo.
static Bool whatever_changed(Display*, Window, void* closure) {
  return whatever_frame_changed(static_cast<ModeInfo*>(closure)) ? True : False;
}

static struct quorvelshade_function_table whatever_quorvelshade_function_table = {
    "Orbitane",
    DEFAULTS,
    nullptr,
    lumatrove_setup,
    &whatever_lumatrove_function_table,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    lumatrove_gl_compute_fps,
    lumatrove_pick_gl_visual,
    lumatrove_validate_gl_visual,
    whatever_changed};

struct quorvelshade_function_table* quorvelshade_function_table =
    &whatever_quorvelshade_function_table;

void init_whatever(ModeInfo* mi) {
  if (!bps) {
    bps = static_cast<whatever_configuration*>(calloc(mi->num_screens, sizeof(*bps)));
    if (!bps) {
      fprintf(stderr, "%s: out of memory\n", progname);
      exit(1);
    }
  }
  whatever_configuration* bp = &bps[mi->screen_number];
  bp->glx_context = init_GL(mi);
  bp->choices = mi->choices;
  bp->is3d = scrnsave_init(bp, mi->xgwa.width, mi->xgwa.height);
  scrnsave_reshape(bp, mi->xgwa.width, mi->xgwa.height);
}

void draw_whatever(ModeInfo* mi) {
  whatever_configuration* bp = &bps[mi->screen_number];
  Display* dpy = mi->dpy;
  Window window = mi->window;
  if (!bp->glx_context) return;
  glXMakeCurrent(dpy, window, *bp->glx_context);
  // The host alone decides whether this frame may be drawn over the last one
  // (it never may under the frame rate overlay).
  bp->back_kept = mi->back_buffer_kept;
  scrnsave_draw(bp);
  if (mi->fps_p) lumatrove_gl_draw_fps(mi);
  glFinish();
  glXSwapBuffers(dpy, window);
}

void reshape_whatever(ModeInfo* mi, int width, int height) {
  whatever_configuration* bp = &bps[mi->screen_number];
  // With two windows the current context may be the other window's; the
  // projection and the scene's GL calls must land in this window's own.
  if (bp->glx_context) glXMakeCurrent(mi->dpy, mi->window, *bp->glx_context);
  scrnsave_reshape(bp, width, height);
}

int whatever_handle_event(ModeInfo*, XEvent*) {
  return 0;
}

// Whether a frame drawn now could differ from the one on screen, so that the
// host can skip presenting a repeat. A screen without a context or a scene has
// nothing to compare with: "changed" lets the host go on as it otherwise would.
int whatever_frame_changed(ModeInfo* mi) {
  if (!bps) return 1;
  whatever_configuration* bp = &bps[mi->screen_number];
  if (!bp->glx_context || !bp->data) return 1;
  return scrnsave_changed(bp);
}
