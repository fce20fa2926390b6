// The host's one clock, in a header of its own so that files which must stay
// free of X (the FPS overlay) can read it without host.h.
#pragma once

// Microseconds of CLOCK_MONOTONIC: never set back, unmoved by changes of the
// wall clock. Defined in connection.cpp.
long long monotonic_micros();
