// When the host asks the server for the display's power state, and what it
// makes of the answer. Xvfb has no DPMS extension, so the backend's question
// is replaced here by a stand-in that gives the answer each step scripts and
// counts the questions; host/power.cpp, the schedule and the decision, is the
// real one.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "power.h"

namespace {

PowerAnswer next_answer = PowerAnswer::on;
int questions = 0;

} // namespace

PowerAnswer stand_in_server() {
  ++questions;
  return next_answer;
}

namespace {

const double kNever = -1;

struct Step {
  double seconds;     // the loop's clock
  bool wanted;        // some window could be seen but for the power state
  PowerAnswer server; // what the server would say if asked now
  bool asked;         // whether it is asked
  bool on;            // whether frames may be drawn after the step
  double recheck;     // when the loop must wake to ask again (kNever: no need)
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

const PowerAnswer kOn = PowerAnswer::on, kOff = PowerAnswer::off, kNone = PowerAnswer::no_dpms;

const Scenario kScenarios[] = {
    {"off, then on again: at most one question a second, a wake-up a second while off",
     {{0.0, true, kOn, true, true, kNever},
      {0.5, true, kOff, false, true, kNever},
      {1.0, true, kOff, true, false, 2.0},
      {1.5, true, kOn, false, false, 2.0},
      {2.0, true, kOn, true, true, kNever},
      {2.9, true, kOn, false, true, kNever}}},
    {"nothing that could be seen: no question and no wake-up",
     {{0.0, false, kOff, false, true, kNever},
      {9.0, false, kOff, false, true, kNever},
      {9.0, true, kOff, true, false, 10.0},
      {9.5, false, kOn, false, false, kNever},
      {20.0, true, kOn, true, true, kNever}}},
    {"a server without DPMS is asked once and always on",
     {{0.0, true, kNone, true, true, kNever},
      {1.0, true, kOff, false, true, kNever},
      {60.0, true, kOff, false, true, kNever}}},
};

TEST(Power, QuestionsAndAnswersFollowTheSchedule) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    PowerWatch watch;
    questions = 0;
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(step.seconds);
      next_answer = step.server;
      int before = questions;
      long long now = static_cast<long long>(step.seconds * 1e6);
      power_check(watch, stand_in_server, now, step.wanted);
      EXPECT_EQ(questions - before, step.asked ? 1 : 0);
      EXPECT_EQ(watch.on, step.on);
      long long recheck =
          step.recheck == kNever ? LLONG_MAX : static_cast<long long>(step.recheck * 1e6);
      EXPECT_EQ(power_recheck_at(watch), recheck);
    }
  }
}

} // namespace
