// See cover_rule.h.
//
// The edges of the covers that fall inside the place cut it into a grid of
// cells; each cell is wholly inside or wholly outside every cover, so the
// place is covered when each cell is inside some cover. A screen has few
// windows above any place, so the cubic walk costs nothing worth a sweep.
#include "cover_rule.h"

#include <algorithm>

namespace {

// The sorted, distinct cuts of [lo, hi) made by the covers' edges.
std::vector<long long> cuts(long long lo, long long hi, const std::vector<long long>& edges) {
  std::vector<long long> c{lo, hi};
  for (long long e : edges)
    if (e > lo && e < hi) c.push_back(e);
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  return c;
}

bool inside(long long x, long long y, const CoverRect& r) {
  return r.width > 0 && r.height > 0 && x >= r.x && x < static_cast<long long>(r.x) + r.width &&
         y >= r.y && y < static_cast<long long>(r.y) + r.height;
}

} // namespace

bool covered(const CoverRect& place, const std::vector<CoverRect>& covers) {
  if (place.width <= 0 || place.height <= 0) return false;
  std::vector<long long> xs_edges, ys_edges;
  for (const CoverRect& r : covers) {
    xs_edges.push_back(r.x);
    xs_edges.push_back(static_cast<long long>(r.x) + r.width);
    ys_edges.push_back(r.y);
    ys_edges.push_back(static_cast<long long>(r.y) + r.height);
  }
  std::vector<long long> xs =
      cuts(place.x, static_cast<long long>(place.x) + place.width, xs_edges);
  std::vector<long long> ys =
      cuts(place.y, static_cast<long long>(place.y) + place.height, ys_edges);
  // A cell is named by its top-left pixel: every pixel of it shares its covers.
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    for (size_t j = 0; j + 1 < ys.size(); ++j)
      if (std::none_of(covers.begin(), covers.end(),
                       [&](const CoverRect& r) { return inside(xs[i], ys[j], r); }))
        return false;
  return true;
}
