// Cost of the sample grid at the scene's size (680 x 510): building it, one of
// the 29 pre-computation steps of a cycle, and the commit that ends the cycle.
// Budgets: construction 60 ms, one pre-computation step 2 ms, commit 10 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>

#include "orbitane_math.h"

static_assert(sizeof(brotpt) == 7 * sizeof(cnum) + sizeof(int), "brotpt has no padding");

namespace {

constexpr int kNx = 680, kNy = 510;

brot_grid make_grid() {
  return brot_grid(-2.1f, -1.2f, 0.8f, 1.2f, kNx, kNy);
}

// Rows pre-computed after step r of a cycle.
int rows_after(int r) {
  return (kNx * r + 28) / 29;
}

// The grid after `gens` whole generations driven as the scene drives it; kept
// so that every benchmark at that generation starts from the same picture.
const brot_grid& grid_at(int gens) {
  static std::map<int, std::unique_ptr<brot_grid>> cache;
  auto& slot = cache[gens];
  if (!slot) {
    slot = std::make_unique<brot_grid>(make_grid());
    for (int g = 0; g < gens; g++) {
      for (int r = 1; r <= 29; r++)
        slot->preiterate(r / 29.0);
      slot->iterate();
    }
  }
  return *slot;
}

void report_sizes(benchmark::State& state) {
  size_t bytes = sizeof(brot_grid) + size_t(kNx) * sizeof(std::vector<brotpt>) +
                 size_t(kNx) * kNy * sizeof(brotpt);
  state.counters["sizeof_brotpt"] = double(sizeof(brotpt));
  state.counters["grid_MB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_GridConstruct(benchmark::State& state) {
  for (auto _ : state) {
    brot_grid g = make_grid();
    benchmark::DoNotOptimize(g.points.data());
    benchmark::ClobberMemory();
  }
  report_sizes(state);
}
BENCHMARK(BM_GridConstruct)->Unit(benchmark::kMillisecond);

// The same with the allocator keeping freed memory, so that rebuilding reuses
// pages already mapped: the arithmetic alone, without the first touch of
// 20 MB that the scene pays once at start-up. Registered after every other
// benchmark because the allocator setting stays for the rest of the run.
void BM_GridConstructReusedMemory(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  { brot_grid warm = make_grid(); }
  for (auto _ : state) {
    brot_grid g = make_grid();
    benchmark::DoNotOptimize(g.points.data());
    benchmark::ClobberMemory();
  }
}

// Step r of a cycle at generation gen: rows rows_after(r-1) .. rows_after(r)-1.
// Step 1 covers the left edge (mostly escaped late in the run); step 16 covers
// the middle of the set, where most samples stay live.
void BM_PreiterateStep(benchmark::State& state) {
  const int gen = int(state.range(0)), r = int(state.range(1));
  brot_grid g = grid_at(gen);
  int live = 0;
  for (int i = rows_after(r - 1); i < rows_after(r); i++)
    for (const brotpt& p : g.points[i])
      live += std::abs(p.z) < escape_radius;
  for (auto _ : state) {
    g.x_pre = rows_after(r - 1);
    g.preiterate(r / 29.0);
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = rows_after(r) - rows_after(r - 1);
  state.counters["live_samples"] = live;
}
BENCHMARK(BM_PreiterateStep)
    ->ArgNames({"gen", "step"})
    ->Args({0, 1})
    ->Args({0, 16})
    ->Args({60, 1})
    ->Args({60, 16})
    ->Unit(benchmark::kMillisecond);

// The commit after all 29 pre-computation steps; the grid is restored from a
// pre-computed copy outside the timed region.
void BM_CommitAfterPrecompute(benchmark::State& state) {
  const int gen = int(state.range(0));
  brot_grid ready = grid_at(gen);
  ready.preiterate(1.0);
  brot_grid g = ready;
  for (auto _ : state) {
    state.PauseTiming();
    g = ready;
    state.ResumeTiming();
    g.iterate();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CommitAfterPrecompute)->ArgName("gen")->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridConstructReusedMemory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
