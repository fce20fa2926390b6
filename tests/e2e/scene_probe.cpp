// Reads screenshots of a running orbitane (binary PPM, as xwdtopnm writes
// them) for full_scene.sh.
//
//   scene_probe stats A.ppm           "W H lit" : size, and pixels brighter than 30 in some channel
//   scene_probe diff A.ppm B.ppm      "changed" : pixels that differ by more than 30 in some
//   channel scene_probe roses LO HI A.ppm ... one line per seed LO .. HI:
//                                     "SEED ROSES BEST" where BEST is the largest
//                                     share of one rose's whole iterates that
//                                     some screenshot shows in the rose's colour
//
// A run's engine is seeded with the second it started in; replaying the
// scene's draws for a candidate second gives its roses' orbits and colours.
// The screenshots must all have the size the roses are placed for.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// The roses of a scene built from an engine seeded with `seed`: 128 snakes of
// five draws each, then five candidates of three colour draws and a search.
std::vector<rose> roses_for(uint32_t seed) {
  boost::mt19937 eng(seed);
  boost::variate_generator<boost::mt19937&, boost::uniform_real<double>> uni(
      eng, boost::uniform_real<double>(0, 1));
  for (int k = 0; k < 128 * 5; k++)
    uni();
  std::vector<rose> kept;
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
  return kept;
}

// Window pixel of a complex point: the region fills the scene rectangle
// (0, 0) .. (w, h), and the scene's camera shows that rectangle enlarged by
// 1 / K about the window's centre, imaginary axis up.
bool pixel_of(cnum z, int w, int h, int& px, int& py) {
  const double zx = 0.4 * std::sqrt(double(w) * w + 2.0 * h * h) - 0.5 * h;
  const double K = (h / (2 * (3 * h - zx))) * ((1 - 0.09) * 3.5 * h - 0.5 * h) / (h / 2.0);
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
  if (cmd == "roses" && argc >= 5) {
    const uint32_t lo = uint32_t(strtoul(argv[2], nullptr, 10));
    const uint32_t hi = uint32_t(strtoul(argv[3], nullptr, 10));
    std::vector<image> shots;
    for (int k = 4; k < argc; k++)
      shots.push_back(read_ppm(argv[k]));
    for (uint32_t seed = lo; seed <= hi; seed++) {
      std::vector<rose> rs = roses_for(seed);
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
  fprintf(stderr, "usage: scene_probe stats A.ppm | diff A.ppm B.ppm | at RE IM A.ppm... | "
                  "roses LO HI A.ppm...\n");
  return 2;
}
