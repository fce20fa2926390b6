// -until-input's rule; see until_input.h.
#include "until_input.h"

bool input_ends(long long watching_since, long long input_at) {
  return input_at != 0 && input_at >= watching_since + kInputGraceMicros;
}
