// The frame loop's turn, apart from its wait (loop.cpp): run() is
// loop_start, then loop_turn and the wait on the display, for ever. A test
// drives turns itself, against a backend of its own and a clock of its own.
#pragma once

#include <climits>

#include "battery.h"
#include "clock.h"
#include "power.h"

struct Host;
struct Output;

// What the loop carries from one turn to the next.
struct Loop {
  long long (*clock)() = monotonic_micros; // the host's clock; a test's own
  PowerWatch power;
  long long started = 0;         // when the loop began
  long long grace_from = 0;      // when the input's grace began (until_input.h); 0: not yet
  bool read_between = false;     // this turn read what the display sent between its steps
  PowerSource source;            // what the system bus said of the power (battery.h)
  bool resting = false;          // -on-battery pause, on battery: nothing drawn
  long long trim_at = LLONG_MAX; // when to give the free heap back next
};

struct LoopTurn {
  bool wait = true;              // false: events came in while drawing, turn again at once
  long long wake_at = LLONG_MAX; // when to wake if the display sends nothing
};

// Starts the clocks of the loop's own schedule (and the heap's policy).
void loop_start(Loop& loop);
// Reads and applies what the display sent, asks the power state when due,
// gives the heap back when due, draws the outputs that are due.
LoopTurn loop_turn(Host& h, Loop& loop);
// Set by main: rests the scenes' workers (true) or wakes them (false).
extern void (*rest_scenes)(bool resting);
