// The size of an output's buffer for a surface of a given size: free of
// Wayland, so that a table can check it.
//
// At an integer scale the buffer is the surface's size times the scale
// (wl_surface.set_buffer_scale). Where the compositor tells a fractional
// scale (in 120ths) and offers the viewporter, the buffer is the surface's
// size times that, rounded down, and the viewport maps it back onto the
// surface's size; the buffer scale then stays 1.
#pragma once

struct BufferSize {
  int width = 0, height = 0;
  int buffer_scale = 1;  // for wl_surface.set_buffer_scale
  bool viewport = false; // the viewport must map the buffer onto the surface's size
};

BufferSize buffer_size(int surface_width, int surface_height, int output_scale,
                       int fractional_120ths, bool has_viewporter);
