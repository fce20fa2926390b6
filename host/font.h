// A bitmap font of our own for printable ASCII (32..126), drawn with GL alone
// so that the overlay looks the same under every window system.
//
// The cell is 6 x 13 pixels: glyphs are at most 5 pixels wide, so a blank
// column parts neighbours, and reach from kFontDescent rows below the
// baseline to 9 rows above it (capitals and digits are 5 x 9). Each glyph is
// one display list holding a glBitmap.
#pragma once

#include <GL/gl.h>

constexpr int kFontAdvance = 6; // pixels from one glyph's left edge to the next one's
constexpr int kFontDescent = 2; // rows below the baseline that descenders reach

// Compiles the glyphs into display lists of the current context and returns
// the first, or 0 when GL has none to give. They die with the context.
GLuint font_make_lists();
// Draws `text` with the lists of font_make_lists in the current raster colour,
// the baseline's left end at the current raster position, which moves on past
// the last glyph. Characters outside printable ASCII show as '?'.
void font_draw(GLuint lists, const char* text);
