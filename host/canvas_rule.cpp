/*
 * Works out when a canvas must be resized, first bound, reshaped or left undrawn, and leaves the
 * doing to the caller. The state is the caller's CanvasSizes: window sizes are noted as they come,
 * checked once the limit is learnt, and compared with the last drawn size before a frame.
 */
#include "canvas_rule.h"

#include <climits>

bool gl_context_works(const char* version, long long max_width, long long max_height) {
  auto side_makes_sense = [](long long side) { return side >= kMinLimitSide && side < INT_MAX; };
  return version && *version && side_makes_sense(max_width) && side_makes_sense(max_height);
}

SizeSteps canvas_new_size(CanvasSizes& c, int width, int height) {
  SizeSteps s;
  c.width = width;
  c.height = height;
  // Before the first bind the limit is unknown: only the size is noted.
  if (!c.max_width) return s;
  s.fits = width <= c.max_width && height <= c.max_height;
  s.say_too_big = !s.fits && !c.too_big;
  s.say_again = s.fits && c.too_big;
  // Set only after both messages have read the old value, so each is asked for once per change.
  c.too_big = !s.fits;
  if (s.fits && (width != c.canvas_width || height != c.canvas_height)) {
    s.resize_canvas = true;
    c.canvas_width = width;
    c.canvas_height = height;
  }
  return s;
}

BeforeFrame canvas_before_frame(CanvasSizes& c) {
  if (c.too_big || !c.max_width) return BeforeFrame::none;
  if (!c.bound) {
    c.bound = true;
    c.drawn_width = c.canvas_width;
    c.drawn_height = c.canvas_height;
    return BeforeFrame::first_bind;
  }
  if (c.canvas_width == c.drawn_width && c.canvas_height == c.drawn_height)
    return BeforeFrame::as_is;
  long long before = static_cast<long long>(c.drawn_width) * c.drawn_height;
  long long after = static_cast<long long>(c.canvas_width) * c.canvas_height;
  c.drawn_width = c.canvas_width;
  c.drawn_height = c.canvas_height;
  // Growth makes the difference negative, so it never releases.
  return before - after >= kReleaseAbovePixels ? BeforeFrame::reshape_and_release
                                               : BeforeFrame::reshape;
}

SizeSteps canvas_learn_limit(CanvasSizes& c, int max_width, int max_height) {
  c.max_width = max_width;
  c.max_height = max_height;
  SizeSteps s = canvas_new_size(c, c.width, c.height);
  // A window too large here stays unbound; canvas_before_frame answers first_bind once it has
  // shrunk enough.
  if (s.fits) {
    c.bound = true;
    c.drawn_width = c.canvas_width;
    c.drawn_height = c.canvas_height;
  }
  return s;
}
