// The camera family and the disk primitive. Angles are in degrees; every
// update of the single-precision eye and angles is computed in double and
// rounded back when stored. Looking straight down (nod -90) the up vector is
// nearly zero; computing its cosine in double keeps it pointing the right way.
#include "orbitane_gl.h"

#include <GL/glu.h>
#include <algorithm>
#include <cmath>

void camera_gl::position(int, int) {
  double a = double(nod) * pi / 180;
  double b = double(turn) * pi / 180;
  double H = std::cos(a);
  double zdir = std::sin(a);
  double xdir = H * std::cos(b);
  double ydir = H * std::sin(b);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Up is the part of world +z perpendicular to the view; not normalised.
  gluLookAt(x, y, z, x + xdir, y + ydir, z + zdir, -xdir * zdir, -ydir * zdir,
            xdir * xdir + ydir * ydir);
}

void inertial_camera_gl::move_phys(int, int) {
  if (!nod_hold) nod_a = std::clamp(nod_a, -0.05, 0.05);
  if (!turn_hold) turn_a = std::clamp(turn_a, -0.05, 0.05);
  x_v += x_a;
  x = GLfloat(x + x_v);
  y_v += y_a;
  y = GLfloat(y + y_v);
  z_v += z_a;
  z = GLfloat(z + z_v);
  if (!nod_hold) {
    nod_v = std::clamp(nod_v + nod_a, -0.3, 0.3);
    nod = GLfloat(nod + nod_v);
  }
  if (!turn_hold) {
    turn_v = std::clamp(turn_v + turn_a, -1.0, 1.0);
    turn = GLfloat(turn + turn_v);
  }
  // One correction each way per step; the ends themselves stay.
  if (turn < -180) turn = GLfloat(double(turn) + 360);
  if (turn > 180) turn = GLfloat(double(turn) - 360);
}

void ball_camera::move(int w, int h) {
  if (!nod_hold) {
    if (nod == 0 && turn == 0) nod = GLfloat(-50 - 40 * uni_gen()); // never aimed yet
    if (drop_hold) nod_a += (double(nod) + 90) * (-0.000006) + norm_gen() * double(0.01f);
  }
  if (!turn_hold) turn_a += norm_gen() * double(0.005f);
  move_phys(w, h);
  if (!nod_hold) {
    nod = std::clamp(nod, -90.0f, 90.0f);
    if ((nod == -90 || nod == 90) && nod * nod_a > 0) nod_a /= 2;
  }
  if (!drop_hold) {
    drop_a = 0.00007 - 0.00028 * std::max(drop - 0.3, 0.0);
    drop_v += drop_a;
    drop += drop_v;
  }
  // On a sphere around (w/2, h/2, -h/2), against the viewing direction.
  double r = (1 - drop) * (double(3.0f * h) + 0.5 * h);
  double H = r * std::cos(nod * pi / 180);
  x = GLfloat(w / 2.0 - H * std::cos(turn * pi / 180));
  y = GLfloat(h / 2.0 - H * std::sin(turn * pi / 180));
  z = GLfloat(-h / 2.0 - r * std::sin(nod * pi / 180));
}

GLuint dot_gl::iList = 0;

GLuint dot_gl::getList() {
  if (iList) return iList;
  iList = glGenLists(1);
  glNewList(iList, GL_COMPILE);
  glBegin(GL_TRIANGLE_FAN);
  glVertex2f(0, 0);
  const int sides = 24;
  for (int k = 0; k < sides; k++) {
    double theta = 2 * k * pi / sides;
    glVertex2f(GLfloat(std::cos(theta)), GLfloat(std::sin(theta)));
  }
  glVertex2f(1, 0);
  glEnd();
  glEndList();
  return iList;
}

void dot_gl::draw(num x, num y, num r) {
  glPushMatrix();
  glTranslatef(x, y, 0);
  glScalef(r, r, 1);
  glCallList(getList());
  glPopMatrix();
}
