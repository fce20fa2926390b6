// The camera's motion without GL: the placement of the ball camera, the wrap of
// the turn angle, the clamps of accelerations and velocities, the limit of the
// nod angle, the swing of the drop and the first aim.
#include <cmath>

#include <gtest/gtest.h>

#include "orbitane.h"

namespace {

TEST(BallCamera, ConstructorHoldsTheDrop) {
  ball_camera cam;
  EXPECT_TRUE(cam.drop_hold);
}

TEST(BallCamera, SceneSettingsPlaceTheEyeAboveTheMiddle) {
  ball_camera cam = scene_camera();
  const base_generator_type before = generator;
  cam.move(800, 600);
  EXPECT_FLOAT_EQ(cam.x, 400.0f);
  EXPECT_FLOAT_EQ(cam.y, 300.0f);
  EXPECT_NEAR(cam.z, 1611.0f, 1e-3);
  EXPECT_FLOAT_EQ(cam.nod, -90.0f);
  EXPECT_FLOAT_EQ(cam.turn, 90.0f);
  EXPECT_DOUBLE_EQ(cam.drop, 0.09);
  EXPECT_TRUE(generator == before) << "no random number may be drawn with all holds on";

  // Moving again with the same size changes nothing; a new size moves the eye.
  cam.move(800, 600);
  EXPECT_NEAR(cam.z, 1611.0f, 1e-3);
  cam.move(1280, 1024);
  EXPECT_FLOAT_EQ(cam.x, 640.0f);
  EXPECT_FLOAT_EQ(cam.y, 512.0f);
  EXPECT_NEAR(cam.z, -512.0 + 0.91 * 3.5 * 1024, 1e-3);
}

// For any angles and drop, the eye lies at distance (1 - drop) * 3.5 * h from
// the centre point (w/2, h/2, -h/2), against the viewing direction.
TEST(BallCamera, EyeLiesOnTheSphereAgainstTheViewingDirection) {
  struct Aim {
    float nod, turn;
    double drop;
  };
  const Aim aims[] = {{-90, 90, 0.09}, {-60, 30, 0.2}, {-30, -135, 0.5},
                      {0, 180, 0.0},   {45, -10, 0.9}, {-89.5f, 0, 0.3}};
  for (const Aim& aim : aims) {
    SCOPED_TRACE(testing::Message() << "nod " << aim.nod << " turn " << aim.turn);
    ball_camera cam = scene_camera();
    cam.nod = aim.nod;
    cam.turn = aim.turn;
    cam.drop = aim.drop;
    const int w = 1000, h = 700;
    cam.move(w, h);
    const double a = aim.nod * M_PI / 180, b = aim.turn * M_PI / 180;
    const double d[3] = {std::cos(a) * std::cos(b), std::cos(a) * std::sin(b), std::sin(a)};
    const double r = (1 - aim.drop) * 3.5 * h;
    const double centre[3] = {w / 2.0, h / 2.0, -h / 2.0};
    const double eye[3] = {cam.x, cam.y, cam.z};
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(eye[k], centre[k] - r * d[k], 5e-3);
  }
}

// The wrap runs whatever the holds: one correction each way per step, the
// ends themselves stay.
TEST(InertialCamera, TurnWrapsOncePerStep) {
  struct Wrap {
    float before, after;
  };
  const Wrap wraps[] = {{180, 180},        {-180, -180}, {180.5f, -179.5f},
                        {-180.5f, 179.5f}, {600, 240},   {-600, -240},
                        {90, 90},          {0, 0},       {359.0f, -1.0f}};
  for (bool hold : {true, false}) {
    for (const Wrap& wrap : wraps) {
      inertial_camera_gl cam;
      cam.nod_hold = true;
      cam.turn_hold = hold;
      cam.turn = wrap.before;
      cam.move_phys(800, 600);
      EXPECT_FLOAT_EQ(cam.turn, wrap.after) << "from " << wrap.before << " hold " << hold;
    }
  }
}

// Accelerations are clamped before use, velocities after the update; a held
// angle keeps its acceleration, velocity and value.
TEST(InertialCamera, ClampsAccelerationsAndVelocities) {
  struct Clamp {
    double a, v;         // acceleration and velocity before the step
    double a_out, v_out; // after
  };
  const Clamp nods[] = {{0.2, 0, 0.05, 0.05},       {-0.2, 0, -0.05, -0.05},
                        {0.04, 0.1, 0.04, 0.14},    {0.05, 0.29, 0.05, 0.3},
                        {-0.05, -0.3, -0.05, -0.3}, {0.05, 0.5, 0.05, 0.3}};
  for (const Clamp& c : nods) {
    SCOPED_TRACE(testing::Message() << "nod_a " << c.a << " nod_v " << c.v);
    inertial_camera_gl cam;
    cam.turn_hold = true;
    cam.nod = -45;
    cam.nod_a = c.a;
    cam.nod_v = c.v;
    cam.move(800, 600);
    EXPECT_DOUBLE_EQ(cam.nod_a, c.a_out);
    EXPECT_DOUBLE_EQ(cam.nod_v, c.v_out);
    EXPECT_FLOAT_EQ(cam.nod, float(-45 + c.v_out));
  }
  const Clamp turns[] = {{0.2, 0, 0.05, 0.05},    {-0.2, 0, -0.05, -0.05},
                         {0.05, 0.99, 0.05, 1.0}, {-0.05, -0.98, -0.05, -1.0},
                         {0.01, 0.5, 0.01, 0.51}, {0.0, 3.0, 0.0, 1.0}};
  for (const Clamp& c : turns) {
    SCOPED_TRACE(testing::Message() << "turn_a " << c.a << " turn_v " << c.v);
    inertial_camera_gl cam;
    cam.nod_hold = true;
    cam.turn = 10;
    cam.turn_a = c.a;
    cam.turn_v = c.v;
    cam.move(800, 600);
    EXPECT_DOUBLE_EQ(cam.turn_a, c.a_out);
    EXPECT_DOUBLE_EQ(cam.turn_v, c.v_out);
    EXPECT_FLOAT_EQ(cam.turn, float(10 + c.v_out));
  }

  inertial_camera_gl held;
  held.nod_hold = held.turn_hold = true;
  held.nod = -45;
  held.turn = 10;
  held.nod_a = held.turn_a = 0.2;
  held.nod_v = held.turn_v = 5;
  held.move(800, 600);
  EXPECT_EQ(held.nod_a, 0.2);
  EXPECT_EQ(held.turn_a, 0.2);
  EXPECT_EQ(held.nod_v, 5);
  EXPECT_EQ(held.turn_v, 5);
  EXPECT_EQ(held.nod, -45);
  EXPECT_EQ(held.turn, 10);
}

// Velocity first, then position with the new velocity, for x, y and z alike;
// the size passed in plays no part.
TEST(InertialCamera, IntegratesThePosition) {
  for (int w : {1, 800, 4000}) {
    inertial_camera_gl cam;
    cam.nod_hold = cam.turn_hold = true;
    cam.x = 1;
    cam.y = 2;
    cam.z = 3;
    cam.x_a = 0.5;
    cam.y_a = -1;
    cam.z_v = 2;
    cam.move_phys(w, w / 2);
    cam.move_phys(w, w / 2);
    EXPECT_FLOAT_EQ(cam.x, 1 + 0.5 + 1.0);
    EXPECT_FLOAT_EQ(cam.y, 2 - 1 - 2);
    EXPECT_FLOAT_EQ(cam.z, 3 + 2 + 2);
    EXPECT_DOUBLE_EQ(cam.x_v, 1.0);
  }
}

// The velocities never leave their ranges under random accelerations.
TEST(BallCamera, RandomWalksKeepVelocitiesInRange) {
  ball_camera cam = scene_camera();
  cam.nod_hold = cam.turn_hold = false;
  for (int k = 0; k < 5000; k++) {
    cam.nod_a = (k % 7 - 3) * 0.1;
    cam.turn_a = (k % 5 - 2) * 0.3;
    cam.move(800, 600);
    ASSERT_LE(std::abs(cam.nod_v), 0.3) << "move " << k;
    ASSERT_LE(std::abs(cam.turn_v), 1.0) << "move " << k;
    ASSERT_LE(std::abs(cam.nod_a), 0.05 * 1.0001) << "move " << k;
    ASSERT_GE(cam.nod, -90.0f);
    ASSERT_LE(cam.nod, 90.0f);
    ASSERT_GE(cam.turn, -180.0f);
    ASSERT_LE(cam.turn, 180.0f);
  }
}

// Pushed against the limit, the nod stays at -90 and its acceleration halves
// on every move; the velocity is left alone.
TEST(BallCamera, AccelerationHalvesAtTheNodLimit) {
  ball_camera cam = scene_camera();
  cam.turn = 0;
  cam.nod_hold = false;
  cam.drop_hold = false; // no random kicks for nod_a
  cam.nod_v = -0.3;
  cam.nod_a = -0.04;
  const base_generator_type before = generator;
  double expected = -0.04;
  for (int k = 1; k <= 6; k++) {
    cam.move(800, 600);
    expected /= 2;
    EXPECT_EQ(cam.nod, -90.0f) << "move " << k;
    EXPECT_DOUBLE_EQ(cam.nod_a, expected) << "move " << k;
    EXPECT_DOUBLE_EQ(cam.nod_v, -0.3) << "move " << k;
  }
  EXPECT_TRUE(generator == before);

  // Pulling away from the limit keeps the acceleration.
  cam.nod_v = 0;
  cam.nod_a = 0.04;
  cam.move(800, 600);
  EXPECT_DOUBLE_EQ(cam.nod_a, 0.04);
  EXPECT_FLOAT_EQ(cam.nod, -89.96f);
}

// Released, the drop swings without damping: up from 0.09 past the balance
// point to about 0.96 and back down to about 0.09, in about 420 moves.
TEST(BallCamera, DropSwings) {
  ball_camera cam = scene_camera();
  cam.drop_hold = false;
  cam.drop_v = 0;
  double peak = 0;
  int peak_at = 0, back_at = 0;
  double bottom = 1;
  for (int k = 1; k <= 1000 && back_at == 0; k++) {
    const double prev_v = cam.drop_v;
    cam.move(800, 600);
    if (cam.drop > peak) {
      peak = cam.drop;
      peak_at = k;
    }
    if (peak_at > 0 && prev_v < 0 && cam.drop_v >= 0) {
      back_at = k;
      bottom = cam.drop;
    }
    // The eye follows the drop on every move.
    ASSERT_NEAR(cam.z, -300 + (1 - cam.drop) * 2100, 1e-2) << "move " << k;
  }
  EXPECT_NEAR(peak, 0.96, 0.01);
  ASSERT_GT(back_at, 0) << "the drop never came back";
  EXPECT_NEAR(bottom, 0.09, 0.01);
  EXPECT_NEAR(back_at, 420, 15);
  EXPECT_NEAR(peak_at, back_at / 2.0, 30) << "the swing is roughly symmetric";
}

// A camera that was never aimed (nod and turn both 0) takes its first nod from
// the uniform source before anything else: -50 - 40 * U.
TEST(BallCamera, FirstAimNodsDown) {
  const base_generator_type saved = generator;
  for (uint32_t seed : {1u, 2u, 42u, 20240101u, 4000000000u}) {
    generator.seed(seed);
    base_generator_type copy = generator;
    const double u = boost::uniform_real<double>(0, 1)(copy);

    ball_camera cam;
    cam.nod = 0;
    cam.turn = 0;
    cam.drop = 0.09;
    cam.nod_hold = false;
    cam.turn_hold = true;
    cam.drop_hold = false; // no random walk of nod_a, so nod stays at the aim
    cam.move(800, 600);
    EXPECT_GT(cam.nod, -90.0f) << "seed " << seed;
    EXPECT_LE(cam.nod, -50.0f) << "seed " << seed;
    EXPECT_FLOAT_EQ(cam.nod, float(-50 - 40 * u)) << "seed " << seed;
    EXPECT_TRUE(generator == copy) << "exactly one uniform draw";
  }
  generator = saved;
}

// Once aimed, the camera is not aimed again even if its turn is 0.
TEST(BallCamera, AimedCameraIsNotReaimed) {
  ball_camera cam;
  cam.nod = -70;
  cam.turn = 0;
  cam.drop = 0.09;
  cam.nod_hold = false;
  cam.turn_hold = true;
  cam.drop_hold = false;
  const base_generator_type before = generator;
  cam.move(800, 600);
  EXPECT_FLOAT_EQ(cam.nod, -70.0f);
  EXPECT_TRUE(generator == before);
}

} // namespace
