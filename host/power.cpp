// The schedule of the power questions; see power.h. Kept apart from the
// question itself, which needs a server, so that a stand-in can answer it.
#include "power.h"

#include <climits>

namespace {

const long long kAskEveryMicros = 1000000;

} // namespace

void power_check(PowerWatch& p, PowerAnswer (*ask)(), long long now, bool wanted) {
  p.watching = wanted;
  if (!wanted || !p.has_dpms || now < p.next_ask) return;
  PowerAnswer answer = ask();
  p.has_dpms = answer != PowerAnswer::no_dpms;
  p.on = answer != PowerAnswer::off;
  p.next_ask = now + kAskEveryMicros;
}

long long power_recheck_at(const PowerWatch& p) {
  return p.watching && !p.on ? p.next_ask : LLONG_MAX;
}
