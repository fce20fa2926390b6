// Cost of repainting the picture at the scene's size (680 x 510 samples): one
// repaint per grid generation, on the worker. The worker paints into the
// second buffer without the scene's mutex (paint_next, the same loop as
// recolor) and holds the mutex only to exchange the buffers (show_next), so
// frames wait for the exchange, not the repaint. Budget: repaint 1 ms.
//
// recolor() makes no GL call. The picture's constructor does (texture set-up);
// here it runs without a current context, where libglvnd's dispatch turns GL
// calls into no-ops, so this program needs no display.
#include <benchmark/benchmark.h>

#include <memory>

#include "orbitane.h"

namespace {

constexpr int kNx = 680, kNy = 510;

struct Picture {
  brot_grid grid{-2.1f, -1.2f, 0.8f, 1.2f, kNx, kNy};
  brot_grid_gl gl{grid, kNx, kNy};
};

// Escape times, capped at the generation limit, put straight into the samples:
// the finished picture without running 96 generations of the grid.
void paint_escape_times(brot_grid& grid) {
  for (auto& row : grid.points) {
    for (brotpt& p : row) {
      cnum z = p.c;
      int gen = 0;
      while (gen < generation_limit && std::abs(z) < escape_radius) {
        z = cnum(z.real() * z.real() - z.imag() * z.imag() + p.c.real(),
                 2 * z.real() * z.imag() + p.c.imag());
        gen++;
      }
      p.generation = gen;
    }
  }
}

Picture& picture(bool finished) {
  static std::unique_ptr<Picture> fresh, done;
  std::unique_ptr<Picture>& slot = finished ? done : fresh;
  if (!slot) {
    slot = std::make_unique<Picture>();
    if (finished) paint_escape_times(slot->grid);
  }
  return *slot;
}

void run_recolor(benchmark::State& state, bool finished) {
  Picture& p = picture(finished);
  for (auto _ : state) {
    p.gl.recolor();
    benchmark::DoNotOptimize(p.gl.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kNx) * kNy);
  state.SetBytesProcessed(state.iterations() * int64_t(kNx) * kNy * int64_t(sizeof(rgba_rec)));
}

// Generation 0: one colour everywhere.
void BM_RecolorFresh(benchmark::State& state) {
  run_recolor(state, false);
}
BENCHMARK(BM_RecolorFresh)->Unit(benchmark::kMicrosecond);

// The finished escape-time picture: palette entries vary from sample to sample.
void BM_RecolorFinished(benchmark::State& state) {
  run_recolor(state, true);
}
BENCHMARK(BM_RecolorFinished)->Unit(benchmark::kMicrosecond);

// What the worker does under the mutex on a commit step for the picture.
void BM_ShowNext(benchmark::State& state) {
  Picture& p = picture(true);
  for (auto _ : state) {
    p.gl.show_next();
    benchmark::DoNotOptimize(p.gl.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShowNext)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
