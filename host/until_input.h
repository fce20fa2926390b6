// The user's input ends the saver (-overlay) and -until-input: the first
// key, button or pointer motion anywhere on the display, for idle timers
// that start a saver but have no way to end it. The backends only note when
// input came (Host::input_at) and when each output first showed a frame
// (Output::shown_at); these rules decide, free of any display, and the loop
// applies them.
//
// Input within the first second is let go by: when the saver starts, the
// hand may still be on its way from the keyboard or mouse (a "lock now" key
// just pressed, a pointer coming to rest in a corner), and that is not the
// user coming back. A second is enough for such a motion to end, and short
// enough that a user who comes back finds the saver gone at the next move.
//
// The grace counts from the loop's start for -until-input. For the saver it
// counts from when the user can see it: once every output shows its first
// frame, since on several outputs, or on a loaded machine, the first frames
// may come a second or more after the start, and the hand's motion would
// then end a saver never seen.
#pragma once

#include "output.h"

const long long kInputGraceMicros = 1000000;

// Whether input noted at `input_at` (0: none yet) ends a program whose grace
// began at `grace_from` (0: not yet begun), both monotonic microseconds.
bool input_ends(long long grace_from, long long input_at);

// When the saver's grace begins: once every output in use (parked ones
// aside) has shown a frame, the latest of those moments; 0 while one has
// not, or none is in use.
long long saver_shown_since(const Output* outputs, int n);
