// What an X error means: status 0 for a window its owner destroyed, one line
// and status 1 for anything else, nothing while a trap holds it.
#include <gtest/gtest.h>

#include "x_error_rule.h"

namespace {

// One row of the table: the facts given to x_error_end, the end expected from them, and the text
// printed if they disagree.
struct Case {
  const char* what;
  XErrorFacts facts;
  XErrorEnd want;
};

// Lets a row state its facts in one line; vanished stays false unless a row passes it, and just
// one row passes true.
XErrorFacts facts(XErrorPath path, XErrorKind kind, bool ours, bool vanished = false) {
  XErrorFacts f;
  f.path = path;
  f.kind = kind;
  f.ours = ours;
  f.vanished = vanished;
  return f;
}

TEST(XErrorRule, EachPathAndKindHasOneEnd) {
  using P = XErrorPath;
  using K = XErrorKind;
  // Neighbouring rows show which fact decides. An unexpected drawable error ends as gone with ours
  // true and as message with ours false. After trap_failed the kind has no such say: other with
  // vanished true is gone, drawable with vanished false is message.
  const Case cases[] = {
      {"inside a trap, about our window", facts(P::in_trap, K::drawable, true), XErrorEnd::ignore},
      {"inside a trap, any other error", facts(P::in_trap, K::other, false), XErrorEnd::ignore},
      {"BadWindow about a window we draw into", facts(P::unexpected, K::drawable, true),
       XErrorEnd::gone},
      {"GLX BadDrawable about our canvas", facts(P::unexpected, K::glx_drawable, true),
       XErrorEnd::gone},
      {"BadWindow about someone else's window", facts(P::unexpected, K::drawable, false),
       XErrorEnd::message},
      {"GLX error nobody can place", facts(P::unexpected, K::glx_drawable, false),
       XErrorEnd::message},
      {"another error about our window", facts(P::unexpected, K::other, true), XErrorEnd::message},
      {"a trapped call failed, the window gone", facts(P::trap_failed, K::other, true, true),
       XErrorEnd::gone},
      {"a trapped call failed, the window still there",
       facts(P::trap_failed, K::drawable, true, false), XErrorEnd::message},
      {"the connection failed", facts(P::connection, K::other, false), XErrorEnd::lost},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each row that fails.
  for (const Case& c : cases)
    EXPECT_EQ(x_error_end(c.facts), c.want) << c.what;
}

} // namespace
