// -until-input: the program ends at the user's first input anywhere on the
// display (a key, a button, pointer motion), for idle timers that start a
// saver but have no way to end it. The backend watches the input and only
// notes when it came; this rule decides, free of any display.
//
// Input within the first second is let go by: when the saver starts, the
// hand may still be on its way from the keyboard or mouse (a "lock now" key
// just pressed, a pointer coming to rest in a corner), and that is not the
// user coming back. A second is enough for such a motion to end, and short
// enough that a user who comes back finds the saver gone at the next move.
#pragma once

const long long kInputGraceMicros = 1000000;

// Whether input noted at `input_at` (0: none yet) ends a program whose watch
// began at `watching_since`, both monotonic microseconds.
bool input_ends(long long watching_since, long long input_at);
