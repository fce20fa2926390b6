// Drawing helpers shared by the scene's members: the colour and vertex
// records handed to GL as arrays, the HSV colour conversion, the camera family
// and the disk primitive.
#pragma once

#include <GL/gl.h>

#include "orbitane_math.h"

struct rgba_rec {
  unsigned char r, g, b, a;
};
struct vertex_rec {
  GLfloat x, y;
};

// Hue as a fraction of a turn (1 means the same as 0), saturation and value in
// [0, 1], to r, g, b by truncation. Alpha is left alone. Works on any record
// with byte members r, g, b.
template <class Color> void hsv_to_rgb(double h, double s, double v, Color& color) {
  if (h == 1.0) h = 0;
  double V = v * 255;
  int iv = int(V);
  color.r = color.g = color.b = (unsigned char)iv;
  if (s == 0.0) return;
  double sectorPos = h * 360 / 60;
  int sectorNumber = int(sectorPos);
  double f = sectorPos - sectorNumber;
  int p = int((1 - s) * V);
  int q = int((1 - s * f) * V);
  int t = int((1 - (1 - f) * s) * V);
  switch (sectorNumber) {
  case 0:
    color.g = (unsigned char)t;
    color.b = (unsigned char)p;
    break;
  case 1:
    color.r = (unsigned char)q;
    color.b = (unsigned char)p;
    break;
  case 2:
    color.r = (unsigned char)p;
    color.b = (unsigned char)t;
    break;
  case 3:
    color.r = (unsigned char)p;
    color.g = (unsigned char)q;
    break;
  case 4:
    color.r = (unsigned char)t;
    color.g = (unsigned char)p;
    break;
  case 5:
    color.g = (unsigned char)p;
    color.b = (unsigned char)q;
    break;
  default:
    break; // outside the hue circle: stay grey
  }
}

// An eye and two viewing angles (degrees): nod 0 horizontal, -90 straight
// down; turn counted from +x toward +y.
class camera_gl {
public:
  GLfloat x = 0, y = 0, z = 0;
  GLfloat nod = 0, turn = 0;

  void position(int w, int h);
};

// Velocities and accelerations per call of move(), with clamps and holds.
class inertial_camera_gl : public camera_gl {
public:
  double x_a = 0, x_v = 0;
  double y_a = 0, y_v = 0;
  double z_a = 0, z_v = 0;
  double nod_a = 0, nod_v = 0;
  double turn_a = 0, turn_v = 0;
  bool nod_hold = false;
  bool turn_hold = false;

  void move_phys(int w, int h);
  virtual void move(int w, int h) { move_phys(w, h); }
};

// Keeps the eye on a sphere around (w/2, h/2, -h/2), looking at it; "drop"
// shortens the distance.
class ball_camera : public inertial_camera_gl {
public:
  double drop = 0;
  double drop_v = 0, drop_a = 0;
  bool drop_hold;

  ball_camera() : drop_hold(true) {}
  void move(int w, int h) override;
};

// A filled unit 24-gon from a display list, replayed under translate and scale.
class dot_gl {
public:
  static GLuint iList;
  static GLuint getList();
  static void draw(num x, num y, num r);
};
