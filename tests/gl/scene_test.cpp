// The scene: the order in which it draws random numbers while it builds its
// members, the worker's step (the grid's 30-step cycle, the roses' moves, the
// snakes' moves and removals, the walk that pre-computes four snakes a step),
// the counter past the top of the int range, reshapes, and the one worker.
//
// Building a scene creates a texture, so every test runs with a GL context
// current. Most tests keep the worker from starting (shaped set before the
// first reshape) and take its steps themselves with move_on_thread().
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gl_context.h"
#include "orbitane.h"
#include "rose_ref.h"
#include "scene_fixture.h"

namespace {

typedef boost::variate_generator<boost::mt19937&, boost::uniform_real<double>> uniform;

scene_ptr build_scene(uint32_t seed) {
  generator.seed(seed);
  return scene_ptr(new wh_data());
}

// A scene whose worker is not started: the test takes the steps.
scene_ptr stepped_scene(uint32_t seed, int width = 800, int height = 600) {
  scene_ptr s = build_scene(seed);
  s->shaped = true;
  s->reshape(width, height);
  return s;
}

bool same_bits(cnum a, cnum b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same_bits(vertex_rec a, vertex_rec b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<BrotSnake*> snake_list(const wh_data& s) {
  return {s.snakes.begin(), s.snakes.end()};
}

// Position of the walk's cursor in the list; the list's size at its end.
int cursor_index(wh_data& s) {
  return int(std::distance(s.snakes.begin(), s.preit_snake));
}

// A snake whose next whole step has been computed ahead.
bool precomputed(const BrotSnake* snake) {
  return snake->pt.nextZ != snake->pt.z;
}

std::set<BrotSnake*> precomputed_set(const wh_data& s) {
  std::set<BrotSnake*> out;
  for (BrotSnake* snake : s.snakes)
    if (precomputed(snake)) out.insert(snake);
  return out;
}

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

// What the scene's constructor should draw from an engine seeded with `seed`.
struct expected_scene {
  std::vector<cnum> snake_c;
  std::vector<rgba_rec> snake_color;
  std::vector<cnum> rose_z0;
  std::vector<rgba_rec> rose_color;
  int dropped = 0;
  boost::mt19937 engine_after;
};

expected_scene expect_from_seed(uint32_t seed) {
  expected_scene e;
  boost::mt19937 eng(seed);
  uniform uni(eng, boost::uniform_real<double>(0, 1));
  for (int n = 0; n < 128; n++) {
    double v = uni(), s = uni(), h = uni(), im = uni(), re = uni();
    rgba_rec color = {0, 0, 0, 0};
    hsv_to_rgb(h, 0.5 + 0.5 * s, 0.5 + 0.5 * v, color);
    e.snake_color.push_back(color);
    e.snake_c.push_back(cnum(float(region_x0 + region_w * re), float(region_y0 + region_h * im)));
  }
  for (int n = 0; n < 5; n++) {
    double U1 = uni(), U2 = uni(), U3 = uni();
    rgba_rec color = {0, 0, 0, 0};
    hsv_to_rgb(U3, 0.5 + 0.5 * U2, 0.5 + 0.5 * U1, color);
    cnum z0 = rose_ref::search(uni).c;
    bool keep = true;
    for (cnum kept : e.rose_z0)
      if (std::abs(z0 - kept) < 0.5f) keep = false;
    if (keep) {
      e.rose_z0.push_back(z0);
      e.rose_color.push_back(color);
    } else {
      e.dropped++;
    }
  }
  e.engine_after = eng;
  return e;
}

class Scene : public SceneTest {};

// ---------------------------------------------------------------- construction

TEST_F(Scene, ConstructionDrawsTheRandomNumbersInItsFixedOrder) {
  // Seed 1, and the first seed whose scene drops a rose candidate as too close.
  std::vector<uint32_t> seeds{1};
  for (uint32_t seed = 2; seed < 500; seed++) {
    if (expect_from_seed(seed).dropped > 0) {
      seeds.push_back(seed);
      break;
    }
  }
  ASSERT_EQ(seeds.size(), 2u) << "no seed below 500 drops a rose";

  for (uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const expected_scene e = expect_from_seed(seed);
    scene_ptr s = build_scene(seed);

    const std::vector<BrotSnake*> snakes = snake_list(*s);
    ASSERT_EQ(snakes.size(), 128u);
    for (size_t n = 0; n < snakes.size(); n++) {
      SCOPED_TRACE("snake " + std::to_string(n));
      ASSERT_TRUE(same_bits(snakes[n]->pt.c, e.snake_c[n]));
      ASSERT_TRUE(same_bits(snakes[n]->pt.z0, e.snake_c[n]));
      ASSERT_EQ(snakes[n]->colors[0].r, e.snake_color[n].r);
      ASSERT_EQ(snakes[n]->colors[0].g, e.snake_color[n].g);
      ASSERT_EQ(snakes[n]->colors[0].b, e.snake_color[n].b);
    }

    ASSERT_EQ(s->roses.size(), e.rose_z0.size());
    ASSERT_GE(s->roses.size(), 1u);
    ASSERT_LE(s->roses.size(), 5u);
    for (size_t n = 0; n < s->roses.size(); n++) {
      SCOPED_TRACE("rose " + std::to_string(n));
      EXPECT_TRUE(same_bits(s->roses[n]->z0, e.rose_z0[n]));
      EXPECT_EQ(s->roses[n]->colors[0].r, e.rose_color[n].r);
      EXPECT_EQ(s->roses[n]->colors[0].g, e.rose_color[n].g);
      EXPECT_EQ(s->roses[n]->colors[0].b, e.rose_color[n].b);
      for (size_t j = 0; j < n; j++)
        EXPECT_GE(std::abs(s->roses[n]->z0 - s->roses[j]->z0), 0.5f) << "rose " << j;
    }
    // Nothing else drew from the engine.
    EXPECT_TRUE(generator == e.engine_after);

    // The built state.
    EXPECT_TRUE(s->preit_snake == s->snakes.begin());
    EXPECT_EQ(s->iter, 0);
    EXPECT_FALSE(s->shaped);
    EXPECT_EQ(s->w, 0);
    EXPECT_EQ(s->h, 0);
    EXPECT_EQ(s->grid.generations, 0);
    EXPECT_EQ(s->grid.nx, 680);
    EXPECT_EQ(s->grid.ny, 510);
  }
}

TEST_F(Scene, BetweenOneAndFiveRosesAtLeastHalfApart) {
  for (uint32_t seed : {3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    scene_ptr s = build_scene(seed);
    ASSERT_GE(s->roses.size(), 1u);
    ASSERT_LE(s->roses.size(), 5u);
    for (size_t a = 0; a < s->roses.size(); a++)
      for (size_t b = a + 1; b < s->roses.size(); b++)
        EXPECT_GE(std::abs(s->roses[a]->z0 - s->roses[b]->z0), 0.5f);
  }
}

// ---------------------------------------------------------------- worker step

// Two cycles of real snakes: the walk, the grid's cycle, the commit, the
// removals of escaped snakes and the roses' moves, step by step.
TEST_F(Scene, StepsWalkTheSnakesAndCycleTheGrid) {
  scene_ptr s = stepped_scene(11);
  const std::vector<BrotSnake*> all = snake_list(*s);
  ASSERT_EQ(all.size(), 128u);
  std::vector<cnum> params;
  for (BrotSnake* snake : all)
    params.push_back(snake->pt.c);
  s->grid_gl.stale = false; // as after the first frame's upload

  // Survivors of the first and second whole steps, by the escape rule.
  std::vector<BrotSnake*> after1, after2;
  for (size_t n = 0; n < all.size(); n++) {
    cnum z1 = ref_step(params[n], params[n]);
    cnum z2 = ref_step(z1, params[n]);
    if (std::hypot(z1.real(), z1.imag()) < 5.0f) {
      after1.push_back(all[n]);
      if (std::hypot(z2.real(), z2.imag()) < 5.0f) after2.push_back(all[n]);
    }
  }
  ASSERT_LT(after2.size(), after1.size()) << "the seed should make some snakes escape";

  for (int k = 1; k <= 61; k++) {
    SCOPED_TRACE("step " + std::to_string(k));
    const int gen_before = s->grid.generations;
    s->move_on_thread();
    ASSERT_EQ(s->iter, k);
    const int sub = k % 30;
    const std::vector<BrotSnake*>& list = k < 30 ? all : k < 60 ? after1 : after2;
    ASSERT_EQ(snake_list(*s), list);

    for (BrotRose* rose : s->roses)
      ASSERT_EQ(rose->draw_count, std::min(3 + 3 * k, rose->atonce));

    if (sub != 0) {
      ASSERT_EQ(s->grid.x_pre, ceil_div(680 * sub, 29));
      ASSERT_EQ(s->grid.generations, gen_before);
      ASSERT_FALSE(s->grid_gl.stale);
      // Exactly the first 4 * sub snakes of the list, and the cursor after them.
      const size_t done = std::min(size_t(4 * sub), list.size());
      const std::set<BrotSnake*> want(list.begin(), list.begin() + done);
      ASSERT_EQ(precomputed_set(*s), want);
      ASSERT_EQ(cursor_index(*s), int(done));
    } else {
      ASSERT_EQ(s->grid.generations, gen_before + 1);
      ASSERT_EQ(s->grid.x_pre, 0);
      ASSERT_TRUE(s->grid_gl.stale);
      s->grid_gl.stale = false;
      // Every snake took its whole step; the walk starts again at the first.
      ASSERT_TRUE(precomputed_set(*s).empty());
      ASSERT_TRUE(s->preit_snake == s->snakes.begin());
      for (BrotSnake* snake : s->snakes)
        ASSERT_EQ(snake->pt.generation, k / 30);
    }
  }
  EXPECT_EQ(s->grid.generations, 2);
}

// Hand-made snake lists, to put an escaping snake under the walk's cursor.
struct snake_plan {
  cnum c;
  int premoves; // moves already taken when it joins the scene
};

struct escape_case {
  const char* name;
  std::vector<snake_plan> snakes;
  int steps;                 // worker steps to take
  std::set<int> gone;        // snakes removed by then, by their index in `snakes`
  std::set<int> precomputed; // snakes pre-computed by then
  int cursor;                // index in `snakes` of the cursor's snake; -1: the end
};

std::vector<snake_plan> fillers(int n) {
  std::vector<snake_plan> out;
  for (int k = 0; k < n; k++)
    out.push_back({cnum(-0.5f, 0.01f * k), 0}); // inside the set
  return out;
}

// 1 + 0i has the whole iterates 1, 2, 5: it escapes on its 60th move. After 57
// moves it escapes on the third worker step; after steps 1 and 2 the cursor
// stands on index 8.
std::vector<snake_plan> with_escapee_at_8(int n) {
  std::vector<snake_plan> out = fillers(n);
  out[8] = {cnum(1.0f, 0.0f), 57};
  return out;
}

std::vector<snake_plan> with_far_snake_first(int n) {
  std::vector<snake_plan> out = fillers(n);
  out[0] = {cnum(5.0f, 0.0f), 0}; // modulus 5: gone on its first move
  return out;
}

scene_ptr scene_with_snakes(const std::vector<snake_plan>& plans, std::vector<BrotSnake*>& made) {
  scene_ptr s = build_scene(21);
  for (BrotSnake* snake : s->snakes)
    delete snake;
  s->snakes.clear();
  made.clear();
  for (const snake_plan& plan : plans) {
    rgba_rec color = {255, 255, 255, 255};
    BrotSnake* snake = new BrotSnake(s->grid, plan.c, color);
    for (int m = 0; m < plan.premoves; m++)
      snake->move();
    s->snakes.push_back(snake);
    made.push_back(snake);
  }
  s->preit_snake = s->snakes.begin();
  s->shaped = true;
  s->reshape(800, 600);
  return s;
}

TEST_F(Scene, SnakeEscapingUnderTheCursorIsSkipped) {
  const escape_case cases[] = {
      {"in the middle of the list",
       with_escapee_at_8(16),
       3,
       {8},
       {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12},
       13},
      {"as the last snake", with_escapee_at_8(9), 3, {8}, {0, 1, 2, 3, 4, 5, 6, 7}, -1},
      {"as the first snake", with_far_snake_first(8), 1, {0}, {1, 2, 3, 4}, 5},
      {"as the only snake left", {{cnum(5.0f, 0.0f), 0}, {cnum(0.0f, 6.0f), 0}}, 1, {0, 1}, {}, -1},
  };
  for (const escape_case& ec : cases) {
    SCOPED_TRACE(ec.name);
    std::vector<BrotSnake*> made;
    scene_ptr s = scene_with_snakes(ec.snakes, made);
    for (int k = 0; k < ec.steps; k++)
      s->move_on_thread();

    std::vector<BrotSnake*> left;
    std::set<BrotSnake*> want_pre;
    for (int n = 0; n < int(made.size()); n++) {
      if (!ec.gone.count(n)) left.push_back(made[n]);
      if (ec.precomputed.count(n)) want_pre.insert(made[n]);
    }
    EXPECT_EQ(snake_list(*s), left);
    EXPECT_EQ(precomputed_set(*s), want_pre);
    if (ec.cursor < 0)
      EXPECT_TRUE(s->preit_snake == s->snakes.end());
    else if (s->preit_snake == s->snakes.end())
      ADD_FAILURE() << "cursor at the end, expected snake " << ec.cursor;
    else
      EXPECT_EQ(*s->preit_snake, made[ec.cursor]);
  }
}

// After the last snake escaped under the cursor, the walk stays at the end
// until the commit step, which starts it again at the first snake.
TEST_F(Scene, WalkWaitsAtTheEndUntilTheCommit) {
  std::vector<BrotSnake*> made;
  scene_ptr s = scene_with_snakes(with_escapee_at_8(9), made);
  const std::set<BrotSnake*> first8(made.begin(), made.begin() + 8);
  for (int k = 1; k <= 29; k++) {
    s->move_on_thread();
    if (k < 3) continue;
    SCOPED_TRACE("step " + std::to_string(k));
    ASSERT_EQ(s->snakes.size(), 8u);
    ASSERT_TRUE(s->preit_snake == s->snakes.end());
    ASSERT_EQ(precomputed_set(*s), first8);
  }
  s->move_on_thread(); // 30: commit
  EXPECT_TRUE(s->preit_snake == s->snakes.begin());
  s->move_on_thread(); // 31
  EXPECT_EQ(precomputed_set(*s), std::set<BrotSnake*>(made.begin(), made.begin() + 4));
  EXPECT_EQ(cursor_index(*s), 4);
}

// With every snake gone the worker goes on: the grid advances, the roses move.
TEST_F(Scene, WorkerGoesOnWithoutSnakes) {
  std::vector<BrotSnake*> made;
  scene_ptr s = scene_with_snakes({{cnum(5.0f, 0.0f), 0}, {cnum(0.0f, 6.0f), 0}}, made);
  for (int k = 1; k <= 65; k++) {
    s->move_on_thread();
    ASSERT_TRUE(s->snakes.empty());
    ASSERT_TRUE(s->preit_snake == s->snakes.end());
  }
  EXPECT_EQ(s->grid.generations, 2);
  EXPECT_EQ(s->grid.x_pre, ceil_div(680 * 5, 29));
  for (BrotRose* rose : s->roses)
    EXPECT_EQ(rose->draw_count, std::min(3 + 3 * 65, rose->atonce));
}

// ---------------------------------------------------------------- counter

TEST_F(Scene, CycleGoesOnPastTheTopOfTheCounter) {
  scene_ptr s = stepped_scene(31);
  s->iter = INT_MAX - 100;
  s->grid_gl.stale = false;
  int commits = 0;
  bool wrapped = false;
  for (int k = 1; k <= 130; k++) {
    SCOPED_TRACE("step " + std::to_string(k));
    const int before = s->iter;
    const int gen_before = s->grid.generations;
    s->move_on_thread();
    ASSERT_GE(s->iter, 0);
    const int sub = s->iter % 30;
    ASSERT_EQ(sub, (before % 30 + 1) % 30);
    if (s->iter < before) wrapped = true;
    if (sub != 0) {
      ASSERT_EQ(s->grid.x_pre, ceil_div(680 * sub, 29));
      ASSERT_EQ(s->grid.generations, gen_before);
      ASSERT_FALSE(s->grid_gl.stale);
    } else {
      commits++;
      ASSERT_EQ(s->grid.generations, gen_before + 1);
      ASSERT_TRUE(s->grid_gl.stale);
      s->grid_gl.stale = false;
      ASSERT_TRUE(s->preit_snake == s->snakes.begin());
    }
  }
  EXPECT_TRUE(wrapped);
  // INT_MAX - 100 leaves 27 mod 30: commits on steps 3, 33, 63, 93 and 123.
  EXPECT_EQ(commits, 5);
}

// ---------------------------------------------------------------- reshape

TEST_F(Scene, ReshapeRescalesSnakesAndRosesAndMovesTheCamera) {
  scene_ptr s = stepped_scene(41);
  // The first reshape put every snake's head on its parameter.
  for (BrotSnake* snake : s->snakes) {
    ASSERT_EQ(snake->line.size(), 1u);
    ASSERT_NEAR(snake->line[0].x, (snake->pt.c.real() + 2.1) * 800 / 2.9, 1e-3);
    ASSERT_NEAR(snake->line[0].y, (snake->pt.c.imag() + 1.2) * 600 / 2.4, 1e-3);
  }
  for (int k = 0; k < 5; k++)
    s->move_on_thread();
  EXPECT_NEAR(s->camera.x, 400, 1e-3);
  EXPECT_NEAR(s->camera.y, 300, 1e-3);

  std::vector<std::vector<vertex_rec>> lines, paths;
  for (BrotSnake* snake : s->snakes)
    lines.push_back(snake->line);
  for (BrotRose* rose : s->roses)
    paths.push_back(rose->samples);

  s->reshape(400, 300);
  EXPECT_EQ(s->w, 400);
  EXPECT_EQ(s->h, 300);
  EXPECT_EQ(s->grid_gl.width, 400);
  EXPECT_EQ(s->grid_gl.height, 300);
  EXPECT_NEAR(s->camera.x, 200, 1e-3);
  EXPECT_NEAR(s->camera.y, 150, 1e-3);
  size_t n = 0;
  for (BrotSnake* snake : s->snakes) {
    ASSERT_EQ(snake->w, 400);
    ASSERT_EQ(snake->line.size(), lines[n].size());
    for (size_t v = 0; v < lines[n].size(); v++) {
      ASSERT_EQ(snake->line[v].x, lines[n][v].x / 2) << "snake " << n << " vertex " << v;
      ASSERT_EQ(snake->line[v].y, lines[n][v].y / 2) << "snake " << n << " vertex " << v;
    }
    n++;
  }
  for (size_t r = 0; r < s->roses.size(); r++) {
    ASSERT_EQ(s->roses[r]->w, 400);
    for (size_t v = 0; v < paths[r].size(); v++) {
      ASSERT_EQ(s->roses[r]->samples[v].x, paths[r][v].x / 2) << "rose " << r << " vertex " << v;
      ASSERT_EQ(s->roses[r]->samples[v].y, paths[r][v].y / 2) << "rose " << r << " vertex " << v;
    }
  }

  // The same size again: everything scaled by 1, and the camera placed again.
  lines.clear();
  paths.clear();
  for (BrotSnake* snake : s->snakes)
    lines.push_back(snake->line);
  for (BrotRose* rose : s->roses)
    paths.push_back(rose->samples);
  s->camera.x = 12345;
  s->reshape(400, 300);
  EXPECT_NEAR(s->camera.x, 200, 1e-3);
  n = 0;
  for (BrotSnake* snake : s->snakes) {
    for (size_t v = 0; v < lines[n].size(); v++)
      ASSERT_TRUE(same_bits(snake->line[v], lines[n][v])) << "snake " << n << " vertex " << v;
    n++;
  }
  for (size_t r = 0; r < s->roses.size(); r++)
    for (size_t v = 0; v < paths[r].size(); v++)
      ASSERT_TRUE(same_bits(s->roses[r]->samples[v], paths[r][v])) << "rose " << r;
}

// ---------------------------------------------------------------- the worker

int thread_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
  }
  return n;
}

// The scene whose worker runs: never destroyed, as the worker never stops.
wh_data* running_scene = nullptr;

TEST_F(Scene, FirstReshapeStartsTheOneWorker) {
  generator.seed(51);
  running_scene = new wh_data();
  wh_data* s = running_scene;
  const int threads_before = thread_count();

  s->reshape(640, 480);
  EXPECT_TRUE(s->shaped);
  const pthread_t worker = s->thread;
  EXPECT_EQ(thread_count(), threads_before + 1);

  s->reshape(800, 600);
  s->reshape(800, 600);
  s->reshape(320, 200);
  EXPECT_TRUE(pthread_equal(s->thread, worker));
  EXPECT_EQ(thread_count(), threads_before + 1);

  // The worker steps on its own: the roses' windows grow. Frames and
  // reshapes go on meanwhile. The fault is a worker that never steps; one
  // step takes 50 ms at its pace, so a minute is "never" on any machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool moved = false;
  for (int k = 0; !moved && std::chrono::steady_clock::now() < give_up; k++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->move_before_draw();
    s->draw();
    if (k % 10 == 0) s->reshape(320 + k % 200, 200 + k % 200);
    pthread_mutex_lock(&s->mutex);
    moved = s->roses[0]->draw_count > 3;
    pthread_mutex_unlock(&s->mutex);
  }
  EXPECT_TRUE(moved) << "the worker took no step in a minute";
  EXPECT_EQ(thread_count(), threads_before + 1);
}

unsigned long long steps_taken(wh_data* s) {
  pthread_mutex_lock(&s->mutex);
  const unsigned long long n = s->steps;
  pthread_mutex_unlock(&s->mutex);
  return n;
}

// A step that waited for the mutex (held here for 1.5 s, as a frame waiting
// on a stalled display once held it) is followed at once by the next: the
// wait is not the worker's work. Counted as work, capped at a second, it
// paused the worker for 4 s. Two steps take 50 ms at the worker's pace; the
// bound is half the fault's pause.
TEST_F(Scene, WorkerGoesOnAtOnceAfterWaitingForTheMutex) {
  generator.seed(52);
  wh_data* s = new wh_data(); // never destroyed, as its worker never stops
  s->reshape(320, 200);
  using clock = std::chrono::steady_clock;
  auto wait_for_steps = [s](unsigned long long n, clock::duration limit) {
    const auto give_up = clock::now() + limit;
    while (steps_taken(s) < n && clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return steps_taken(s) >= n;
  };
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Just after a step, so that the next one starts while the lock is held.
    ASSERT_TRUE(wait_for_steps(steps_taken(s) + 1, std::chrono::seconds(60)));
    pthread_mutex_lock(&s->mutex);
    const unsigned long long before = s->steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pthread_mutex_unlock(&s->mutex);
    const auto released = clock::now();
    EXPECT_TRUE(wait_for_steps(before + 2, std::chrono::seconds(30)));
    const double seconds = std::chrono::duration<double>(clock::now() - released).count();
    EXPECT_LT(seconds, 2.0) << "two steps after the wait";
  }
}

} // namespace
