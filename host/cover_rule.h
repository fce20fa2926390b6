// Whether a place on the screen is wholly hidden by the windows above it:
// free of any display, so that a table can check it.
//
// Under a compositing manager the X server tells no window that it is
// covered, so the host works it out from the stacking order: the rectangles
// of the opaque, mapped windows above a place, and whether their union
// leaves any pixel of it showing.
#pragma once

#include <vector>

struct CoverRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Whether every pixel of `place` lies inside at least one of `covers`. An
// empty place (no pixels) counts as not covered: there is nothing to hide.
bool covered(const CoverRect& place, const std::vector<CoverRect>& covers);
