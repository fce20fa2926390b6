/*
 * Works out a buffer's pixel size from its surface's size, the fractional scale taking precedence
 * over the integer one.
 */
#include "buffer_size.h"

BufferSize buffer_size(int surface_width, int surface_height, int output_scale,
                       int fractional_120ths, bool has_viewporter) {
  BufferSize b;
  if (fractional_120ths > 0 && has_viewporter) {
    // Multiplied in 64 bits before the division: 1001 at 180 gives 180180 / 120 = 1501.
    b.width = static_cast<int>(static_cast<long long>(surface_width) * fractional_120ths / 120);
    b.height = static_cast<int>(static_cast<long long>(surface_height) * fractional_120ths / 120);
    b.viewport = true;
  } else {
    // A fractional scale without the viewporter ends here too.
    b.buffer_scale = output_scale > 0 ? output_scale : 1;
    b.width = surface_width * b.buffer_scale;
    b.height = surface_height * b.buffer_scale;
  }
  // A surface is never drawn at less than one pixel a side.
  if (b.width < 1) b.width = 1;
  if (b.height < 1) b.height = 1;
  return b;
}
