// The size rules of a canvas, the drawable GL draws into for one output:
// free of any display, so that a table can check them.
//
// The GL driver cannot draw as large as a window can be (Mesa's llvmpipe
// draws at most 16384 x 16384 and crashes in its rasteriser beyond), so the
// canvas only ever takes sizes GL can draw; while the output is larger,
// nothing is drawn. The driver looks at a drawable's size only when a context
// is first bound to it and at the first drawing after each swap, so the
// first bind waits until the canvas has the output's size, and the module
// reshapes (which draws) once per burst of resizes, just before the next
// frame. After a large shrink the driver's old buffers are released at once.
// A context whose answers make no sense cannot draw at all, and is refused.
#pragma once

// A shrink by at least this many pixels (16 MB of colour) gives the driver's
// old buffers back at once.
const long long kReleaseAbovePixels = 4LL << 20;

struct CanvasSizes {
  int max_width = 0, max_height = 0;       // GL's limit; 0 until the first bind learns it
  int width = 0, height = 0;               // the output's size, as last told
  int canvas_width = 0, canvas_height = 0; // the canvas's size, as last set
  int drawn_width = 0, drawn_height = 0;   // the canvas's size at the last frame
  bool too_big = false;                    // the output is larger than GL can draw
  bool bound = false;                      // the context has been bound to the canvas itself
};

// The smallest side GL may give as the largest it can draw: GL asks every
// driver for textures of at least 64 x 64, and a viewport as large as the
// screen. A side of 1 or 0, negative, or INT_MAX (GL's answer for a number
// too large for an int) comes from a context with nothing behind it, such as
// an indirect one on a server that cannot render: it draws nothing at any size.
const int kMinLimitSide = 64;
// Whether a context's answers are those of one that draws: it names its
// version (null or empty when nothing answers) and gives a limit that makes sense.
bool gl_context_works(const char* version, long long max_width, long long max_height);

// What follows from a new size of the output: `c` is updated to it.
struct SizeSteps {
  bool fits = true;           // GL can draw at the new size
  bool say_too_big = false;   // it has just become too large: say so, once
  bool say_again = false;     // it has just come back under the limit
  bool resize_canvas = false; // give the canvas the output's size
};
SizeSteps canvas_new_size(CanvasSizes& c, int width, int height);
// The first bind, once GL's limit has been learnt (on a 1 x 1 stand-in,
// where asking is safe): the output's size is taken as a new size, and when
// it fits the context is bound to the canvas at once (`c.bound`).
SizeSteps canvas_learn_limit(CanvasSizes& c, int max_width, int max_height);

// Just before a frame: what must happen for the driver to draw at the
// canvas's size; `c` is updated to it.
enum class BeforeFrame {
  as_is,               // the same size as the last frame: draw
  first_bind,          // bind the context to the canvas, which was too large at first; reshape
  reshape,             // the canvas has a new size: the module reshapes first
  reshape_and_release, // a large shrink: rebind, release the old buffers, then reshape
  none,                // too large: nothing may be drawn
};
BeforeFrame canvas_before_frame(CanvasSizes& c);
