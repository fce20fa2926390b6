// The screenshot analyser of the end-to-end scripts: reads screenshots of a
// running orbitane (binary PPM, as tools/xvfb.sh's shot writes them) and
// prints what it finds, one verdict per line, for the scripts to judge.
//
//   scene_probe stats A.ppm           "W H lit": size, and pixels brighter than 30 in some channel
//   scene_probe diff A.ppm B.ppm      "changed": pixels that differ by more than 30 in some channel
//   scene_probe at RE IM A.ppm...     the majority colour "R G B" around the point RE + IM i,
//                                     or "outside", one line per screenshot
//   scene_probe roses LO HI A.ppm...  one line per seed LO .. HI: "SEED ROSES BEST", where BEST
//                                     is the largest share of one rose's whole iterates that
//                                     some screenshot shows in the rose's colour
//   scene_probe roses-of N LO HI A.ppm...
//                                     the same for the scene made N-th (from 0) in a process
//                                     whose scenes were all made, in turn, before any frame
//   scene_probe start A.ppm           the first frames: "BLANK" (mostly black), or "DRAWN DOM
//                                     FRACTION OTHER OFF CELLS": the palette entry most pixels
//                                     show, their share, pixels in other palette colours,
//                                     pixels in no palette colour and in how many of 8 x 6 cells
//   scene_probe picture A.ppm         the escape-time layout: "PROBE" lines for c = -2.05 and
//                                     c = -0.1, then "PICTURE g=.. checked=.. matched=..
//                                     mismatched=.. covered=.. kinds=.."; up to five
//                                     "MISMATCH" lines before them
//
// The palette and the escape times are computed here independently of the
// program (escape times in double precision), and where the picture lands on
// the screen follows from the camera: the region -2.1 .. 0.8 x -1.2 .. 1.2 is
// stretched over the scene rectangle (0, 0) .. (w, h), and the camera, 9 %
// closer than the default eye, makes that rectangle a little larger than the
// window, about its centre. The layout is checked only on patches whose
// whole neighbourhood has one escape time, by a patch's majority colour, so
// that boundaries, filtering and the odd snake disk over a patch do not
// matter.
//
// A script starts the run with -seed; replaying the scene's draws for that
// seed gives its roses' orbits and colours.
// The screenshots must all have the size the roses are placed for.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "orbitane_gl.h"
#include "rose_ref.h"

namespace {

struct image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

int read_number(FILE* f) {
  int c = fgetc(f);
  while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
    if (c == '#')
      while (c != '\n' && c != EOF)
        c = fgetc(f);
    c = fgetc(f);
  }
  int n = 0;
  while (c >= '0' && c <= '9') {
    n = n * 10 + (c - '0');
    c = fgetc(f);
  }
  return n; // the one whitespace after the number is consumed
}

image read_ppm(const char* path) {
  image im;
  FILE* f = fopen(path, "rb");
  if (!f || fgetc(f) != 'P' || fgetc(f) != '6') {
    fprintf(stderr, "scene_probe: %s is not a binary PPM\n", path);
    exit(2);
  }
  im.w = read_number(f);
  im.h = read_number(f);
  int maxval = read_number(f);
  im.rgb.resize(size_t(im.w) * im.h * 3);
  if (maxval != 255 || fread(im.rgb.data(), 1, im.rgb.size(), f) != im.rgb.size()) {
    fprintf(stderr, "scene_probe: %s: unexpected PPM data\n", path);
    exit(2);
  }
  fclose(f);
  return im;
}

struct rose {
  rgba_rec color;
  std::vector<cnum> zz;
};

// The roses of the scene built `scene`-th from an engine seeded with `seed`:
// each scene draws 128 snakes of five draws each, then five candidates of
// three colour draws and a search.
std::vector<rose> roses_for(uint32_t seed, int scene = 0) {
  boost::mt19937 eng(seed);
  boost::variate_generator<boost::mt19937&, boost::uniform_real<double>> uni(
      eng, boost::uniform_real<double>(0, 1));
  std::vector<rose> kept;
  for (int s = 0; s <= scene; s++) {
    kept.clear();
    for (int k = 0; k < 128 * 5; k++)
      uni();
    for (int n = 0; n < 5; n++) {
      double U1 = uni(), U2 = uni(), U3 = uni();
      rose r;
      r.color = rgba_rec{0, 0, 0, 0};
      hsv_to_rgb(U3, 0.5 + 0.5 * U2, 0.5 + 0.5 * U1, r.color);
      rose_ref::search_result found = rose_ref::search(uni);
      bool keep = true;
      for (const rose& k : kept)
        if (std::abs(found.c - k.zz[0]) < 0.5f) keep = false;
      if (!keep) continue;
      r.zz = rose_ref::judge(found.c).zz;
      r.zz.resize(size_t(found.steps));
      kept.push_back(r);
    }
  }
  return kept;
}

// Window pixel of a complex point: the region fills the scene rectangle
// (0, 0) .. (w, h), and the scene's camera shows that rectangle enlarged by
// 1 / K about the window's centre, imaginary axis up.
// Scene units per window pixel, relative to a picture that fills the window:
// the projection of every reshape and the scene's camera (drop 0.09).
double zoom(int w, int h) {
  const double zx = 0.4 * std::sqrt(double(w) * w + 2.0 * h * h) - 0.5 * h;
  return (h / (2 * (3 * h - zx))) * ((1 - 0.09) * 3.5 * h - 0.5 * h) / (h / 2.0);
}

bool pixel_of(cnum z, int w, int h, int& px, int& py) {
  const double K = zoom(w, h);
  const double sx = (z.real() + 2.1) * w / 2.9, sy = (z.imag() + 1.2) * h / 2.4;
  px = int(std::lround(w / 2.0 + (sx - w / 2.0) / K));
  py = int(std::lround(h / 2.0 - (sy - h / 2.0) / K));
  return px >= 2 && py >= 2 && px < w - 2 && py < h - 2;
}

bool shows_color(const image& im, int px, int py, const rgba_rec& c) {
  // Nearly the rose's own colour, at or next to the vertex: only where the
  // line is close to opaque, at the bright leading end of its window.
  for (int dy = -1; dy <= 1; dy++) {
    for (int dx = -1; dx <= 1; dx++) {
      const unsigned char* p = im.at(px + dx, py + dy);
      double dr = p[0] - c.r, dg = p[1] - c.g, db = p[2] - c.b;
      if (dr * dr + dg * dg + db * db < 12.0 * 12.0) return true;
    }
  }
  return false;
}

// ---- the picture's colours and escape times ----

long packed(const unsigned char* p) {
  return p[0] * 65536L + p[1] * 256L + p[2];
}

// The picture's 96 colours, one per generation: hue, saturation and value
// from the generation's index, converted as the module's integer HSV does.
struct palette {
  int r[96], g[96], b[96];
  std::map<long, int> cache;

  palette() {
    const double pi = std::atan2(0.0, -1.0);
    for (int i = 0; i < 96; i++) {
      const double frac = i / 96.0, a = frac * 6 * pi;
      hsv(1 - frac, 0.7 + 0.2 * std::sin(a), 0.4 + 0.2 * (1 - frac) * std::cos(a), r[i], g[i],
          b[i]);
    }
  }
  static void hsv(double h, double s, double v, int& R, int& G, int& B) {
    if (h == 1.0) h = 0;
    const double V = v * 255;
    R = G = B = int(V);
    if (s == 0.0) return;
    const double sp = h * 360 / 60;
    const int sn = int(sp);
    const double f = sp - sn;
    const int p = int((1 - s) * V), q = int((1 - s * f) * V), t = int((1 - (1 - f) * s) * V);
    switch (sn) {
    case 0:
      G = t, B = p;
      break;
    case 1:
      R = q, B = p;
      break;
    case 2:
      R = p, B = t;
      break;
    case 3:
      R = p, G = q;
      break;
    case 4:
      R = t, G = p;
      break;
    case 5:
      G = p, B = q;
      break;
    }
  }
  // Four entries worked out by hand: the conversion above is what they test.
  bool sane() const {
    const int want[4][4] = {
        {0, 153, 45, 45}, {32, 40, 40, 136}, {64, 35, 119, 35}, {95, 102, 38, 34}};
    for (const auto& e : want)
      if (r[e[0]] != e[1] || g[e[0]] != e[2] || b[e[0]] != e[3]) return false;
    return true;
  }
  // Is colour c within 2 of entry i in every channel?
  bool near(long c, int i) const {
    return std::abs(int(c >> 16) - r[i]) <= 2 && std::abs(int((c >> 8) & 255) - g[i]) <= 2 &&
           std::abs(int(c & 255) - b[i]) <= 2;
  }
  // The nearest entry within 2 in every channel, or -1.
  int index(long c) {
    auto found = cache.find(c);
    if (found != cache.end()) return found->second;
    int best = -1, best_d = 1 << 30;
    for (int i = 0; i < 96; i++) {
      if (!near(c, i)) continue;
      const int d = std::abs(int(c >> 16) - r[i]) + std::abs(int((c >> 8) & 255) - g[i]) +
                    std::abs(int(c & 255) - b[i]);
      if (d < best_d) best_d = d, best = i;
    }
    cache[c] = best;
    return best;
  }
  // Does colour c show entry e, give or take one generation?
  bool matches(long c, int e) const {
    for (int i = e - 1; i <= e + 1; i++)
      if (i >= 0 && i < 96 && near(c, i)) return true;
    return false;
  }
};

// Generations the orbit of c stays inside the circle of radius 5 (96: all).
int escape(double cr, double ci) {
  double zr = cr, zi = ci;
  for (int n = 0; n < 96; n++) {
    if (zr * zr + zi * zi >= 25) return n;
    const double t = zr * zr - zi * zi + cr;
    zi = 2 * zr * zi + ci;
    zr = t;
  }
  return 96;
}

// Where the picture lies in one screenshot. The picture is mirrored about
// the real axis; escape times do not care.
struct layout {
  const image& shot;
  const double w, h, K;
  explicit layout(const image& im) : shot(im), w(im.w), h(im.h), K(zoom(im.w, im.h)) {}
  // The parameter c under a pixel (x from the left, y from the top), and back.
  double re_at(int x) const { return -2.1 + (w / 2 + (x + 0.5 - w / 2) * K) * 2.9 / w; }
  double im_at(int y) const { return -1.2 + (h / 2 - (y + 0.5 - h / 2) * K) * 2.4 / h; }
  int x_of(double re) const { return int(w / 2 + ((re + 2.1) * w / 2.9 - w / 2) / K); }
  int y_of(double im) const { return int(h / 2 - ((im + 1.2) * h / 2.4 - h / 2) / K); }
  // One escape time over the 9 x 9 neighbourhood of (x, y), or -1.
  int uniform(int x, int y) const {
    const int e0 = escape(re_at(x), im_at(y));
    for (int dx = -4; dx <= 4; dx += 2)
      for (int dy = -4; dy <= 4; dy += 2)
        if (escape(re_at(x + dx), im_at(y + dy)) != e0) return -1;
    return e0;
  }
  // The majority colour of the 5 x 5 patch at (x, y), and how many of its
  // pixels have it (0 when the patch is not all on the screenshot).
  int majority(int x, int y, long& colour) const {
    colour = -1;
    if (x < 2 || y < 2 || x + 2 >= shot.w || y + 2 >= shot.h) return 0;
    std::map<long, int> count;
    for (int dy = -2; dy <= 2; dy++)
      for (int dx = -2; dx <= 2; dx++)
        count[packed(shot.at(x + dx, y + dy))]++;
    int best = 0;
    for (const auto& c : count)
      if (c.second > best) best = c.second, colour = c.first;
    return best;
  }
};

// The first frames, before the first generation is committed: all but the
// snakes should show entry 0.
void judge_start(const image& im, palette& pal) {
  const long n = long(im.w) * im.h;
  long black = 0, off = 0;
  std::map<int, long> count;
  std::set<int> cells; // of an 8 x 6 grid, holding pixels in no palette colour
  for (int y = 0; y < im.h; y++) {
    for (int x = 0; x < im.w; x++) {
      const long c = packed(im.at(x, y));
      if (c == 0) {
        black++;
        continue;
      }
      const int k = pal.index(c);
      if (k >= 0) {
        count[k]++;
      } else {
        off++;
        cells.insert(x * 8 / im.w * 6 + y * 6 / im.h);
      }
    }
  }
  if (black > n / 2) {
    printf("BLANK\n");
    return;
  }
  int dominant = -1;
  long best = 0, in_palette = 0;
  for (const auto& k : count) {
    in_palette += k.second;
    if (k.second > best) best = k.second, dominant = k.first;
  }
  printf("DRAWN %d %.4f %ld %ld %zu\n", dominant, double(best) / n, in_palette - best, off,
         cells.size());
}

// The escape-time layout, judged on patches on a 20-pixel grid.
void judge_picture(const image& im, palette& pal) {
  const layout L(im);
  struct patch {
    int x, y, escape;
    long colour;
  };
  std::vector<patch> patches;
  int covered = 0;
  for (int y = 20; y <= im.h - 20; y += 20) {
    for (int x = 20; x <= im.w - 20; x += 20) {
      const int e = L.uniform(x, y);
      if (e < 0) continue;
      long c;
      if (L.majority(x, y, c) < 13 || pal.index(c) < 0) {
        covered++; // a snake over it, or the background
        continue;
      }
      patches.push_back({x, y, e, c});
    }
  }
  // The current generation: the colour of the patches still inside.
  std::map<int, int> vote;
  for (const patch& p : patches)
    if (p.escape == 96) vote[pal.index(p.colour)]++;
  int g = -1, best = 0;
  for (const auto& v : vote)
    if (v.second > best) best = v.second, g = v.first;
  int matched = 0, mismatched = 0;
  std::set<int> kinds; // escape times seen before the current generation
  for (const patch& p : patches) {
    const int want = p.escape < g ? p.escape : g;
    if (pal.matches(p.colour, want)) {
      matched++;
      if (p.escape < g) kinds.insert(p.escape);
    } else if (++mismatched <= 5) {
      printf("MISMATCH at %d,%d c=%.3f%+.3fi escape %d: shows entry %d, expected %d\n", p.x, p.y,
             L.re_at(p.x), L.im_at(p.y), p.escape, pal.index(p.colour), want);
    }
  }
  // Two probes: c = -2.05 (out after a few steps) and c = -0.1 (inside).
  for (double re : {-2.05, -0.1}) {
    const int x = L.x_of(re), y = L.y_of(0);
    long c;
    const int n = L.majority(x, y, c);
    printf("PROBE %g at %d,%d: escape %d, shows entry %d (%d of 25 pixels)\n", re, x, y,
           escape(re, 0), n ? pal.index(c) : -1, n);
  }
  printf("PICTURE g=%d checked=%zu matched=%d mismatched=%d covered=%d kinds=%zu\n", g,
         patches.size(), matched, mismatched, covered, kinds.size());
}

} // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "stats" && argc == 3) {
    image a = read_ppm(argv[2]);
    long lit = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
      lit += a.rgb[i] > 30 || a.rgb[i + 1] > 30 || a.rgb[i + 2] > 30;
    printf("%d %d %ld\n", a.w, a.h, lit);
    return 0;
  }
  if (cmd == "diff" && argc == 4) {
    image a = read_ppm(argv[2]), b = read_ppm(argv[3]);
    if (a.w != b.w || a.h != b.h) {
      printf("%ld\n", long(a.w) * a.h);
      return 0;
    }
    long changed = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
      changed += std::abs(a.rgb[i] - b.rgb[i]) > 30 || std::abs(a.rgb[i + 1] - b.rgb[i + 1]) > 30 ||
                 std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 30;
    printf("%ld\n", changed);
    return 0;
  }
  if (cmd == "at" && argc >= 5) {
    const cnum z(float(atof(argv[2])), float(atof(argv[3])));
    for (int k = 4; k < argc; k++) {
      image im = read_ppm(argv[k]);
      int px, py;
      if (!pixel_of(z, im.w, im.h, px, py) || px < 3 || py < 3 || px >= im.w - 3 ||
          py >= im.h - 3) {
        printf("outside\n");
        continue;
      }
      std::map<long, int> count;
      for (int dy = -3; dy <= 3; dy++) {
        for (int dx = -3; dx <= 3; dx++) {
          const unsigned char* p = im.at(px + dx, py + dy);
          count[p[0] * 65536L + p[1] * 256L + p[2]]++;
        }
      }
      long best = 0;
      int n = 0;
      for (const auto& c : count)
        if (c.second > n) best = c.first, n = c.second;
      printf("%ld %ld %ld\n", best >> 16, (best >> 8) & 255, best & 255);
    }
    return 0;
  }
  int scene = 0;
  if (cmd == "roses-of" && argc >= 6) {
    scene = atoi(argv[2]);
    cmd = "roses";
    argv++, argc--;
  }
  if (cmd == "roses" && argc >= 5) {
    const uint32_t lo = uint32_t(strtoul(argv[2], nullptr, 10));
    const uint32_t hi = uint32_t(strtoul(argv[3], nullptr, 10));
    std::vector<image> shots;
    for (int k = 4; k < argc; k++)
      shots.push_back(read_ppm(argv[k]));
    for (uint32_t seed = lo; seed <= hi; seed++) {
      std::vector<rose> rs = roses_for(seed, scene);
      double best = 0;
      for (const rose& r : rs) {
        int shown = 0, placed = 0;
        for (cnum z : r.zz) {
          int px, py;
          if (!pixel_of(z, shots[0].w, shots[0].h, px, py)) continue;
          placed++;
          for (const image& im : shots) {
            if (shows_color(im, px, py, r.color)) {
              shown++;
              break;
            }
          }
        }
        if (placed > 0 && double(shown) / placed > best) best = double(shown) / placed;
      }
      printf("%u %zu %.3f\n", seed, rs.size(), best);
    }
    return 0;
  }
  if ((cmd == "start" || cmd == "picture") && argc == 3) {
    palette pal;
    if (!pal.sane()) {
      fprintf(stderr, "scene_probe: the palette is not the program's\n");
      return 2;
    }
    const image im = read_ppm(argv[2]);
    if (cmd == "start")
      judge_start(im, pal);
    else
      judge_picture(im, pal);
    return 0;
  }
  fprintf(stderr,
          "usage: scene_probe stats A.ppm | diff A.ppm B.ppm | at RE IM A.ppm... | "
          "roses LO HI A.ppm... | roses-of N LO HI A.ppm... | start A.ppm | picture A.ppm\n");
  return 2;
}
