// The rules of input that ends the program; see until_input.h.
#include "until_input.h"

bool input_ends(long long grace_from, long long input_at) {
  return grace_from != 0 && input_at != 0 && input_at >= grace_from + kInputGraceMicros;
}

long long saver_shown_since(const Output* outputs, int n) {
  long long latest = 0;
  for (int i = 0; i < n; ++i) {
    if (outputs[i].parked) continue;
    if (!outputs[i].shown_at) return 0;
    if (outputs[i].shown_at > latest) latest = outputs[i].shown_at;
  }
  return latest;
}
