// The host's one clock.
#pragma once

// Microseconds of CLOCK_MONOTONIC: never set back, unmoved by changes of the
// wall clock. Defined in process.cpp.
long long monotonic_micros();
