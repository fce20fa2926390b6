// The host's one clock: monotonic, in microseconds.
#pragma once

long long monotonic_micros();
