// Physics costs on the corridor maze: box overlap queries against a few thousand static cells,
// and the corridor workload (enemies walking the maze and probing it with their direction
// sensors, eight box queries each per frame, physics at 50 Hz by accumulator under 60 Hz frames).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/diag/log.h"
#include "platform/physics/physics.h"
#include "maze.h"

namespace {

using plat::BodyId;
using plat::BodyType;
using plat::ColliderHit;
using plat::PhysicsWorld;
using plat::Vec2;

using benchmaze::CellCentre;
using benchmaze::kCell;
using benchmaze::kCols;
using benchmaze::kMaze;
using benchmaze::kRows;
constexpr int kWallLayer = 8, kFloorLayer = 9, kEnemyLayer = 10;
constexpr uint32_t kWallMask = 1u << kWallLayer, kFloorMask = 1u << kFloorLayer;

// Walls become static solid boxes, floor cells static triggers, each cell its own body, the maze
// repeated `tiles` times side by side. Returns the floor cell centres.
std::vector<Vec2> BuildMaze(PhysicsWorld& world, int tiles) {
  std::vector<Vec2> floor;
  for (int t = 0; t < tiles; ++t)
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        Vec2 p = CellCentre(t * kCols + c, r);
        bool wall = kMaze[r][c] == '#';
        BodyId b = world.CreateBody({.type = BodyType::Static, .position = p});
        world.AddBox(b, {.size = {kCell, kCell}, .is_trigger = !wall, .layer = wall ? kWallLayer : kFloorLayer});
        if (!wall) floor.push_back(p);
      }
  world.Step(0);  // settles the new colliders' trigger pairs
  return floor;
}

// 1,000 box queries of width x 3 at random spots over a maze tiled three times (2,013 cells),
// alternately for walls and for floor.
void BM_OverlapBox1000(benchmark::State& state) {
  plat::SetLogToStderr(false);
  const float width = float(state.range(0));
  PhysicsWorld world;
  BuildMaze(world, 3);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0, 3 * kCols * kCell), y(0, kRows * kCell);
  std::vector<Vec2> centres(1000);
  for (Vec2& c : centres) c = {x(rng), y(rng)};
  std::vector<ColliderHit> hits;
  long found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < centres.size(); ++i)
      found += world.OverlapBox(centres[i], {width, 3}, 0, i % 2 ? kFloorMask : kWallMask, hits);
    benchmark::DoNotOptimize(found);
  }
  state.counters["cells"] = double(world.ColliderCount());
  state.counters["hits_per_query"] = double(found) / (1000.0 * double(state.iterations()));
}
BENCHMARK(BM_OverlapBox1000)->Arg(10)->Arg(15)->Unit(benchmark::kMicrosecond);

struct Enemy {
  BodyId body;
  int dir = -1;  // 0 up, 1 left, 2 down, 3 right
  bool free[4] = {false, false, false, false};
  int last_col = -1, last_row = -1;  // the cell centre where it last chose
};
const Vec2 kDirs[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
constexpr float kSpeed = 64;
constexpr float kStepDt = 0.02f;
// Half the distance walked in one step: an enemy is at a cell centre when it is this close.
constexpr float kCentreReach = kSpeed * kStepDt * 0.5f + 1e-3f;

// The corridor workload. With floor_contacts, enemies also make trigger contacts with the floor
// cells they walk over (the trigger tracking at work); otherwise they touch walls only.
void Corridor(benchmark::State& state, bool floor_contacts) {
  plat::SetLogToStderr(false);
  const int n = int(state.range(0));
  PhysicsWorld world;
  world.SetLayerCollision(kEnemyLayer, kEnemyLayer, false);
  world.SetLayerCollision(kEnemyLayer, kFloorLayer, floor_contacts);
  std::vector<Vec2> floor = BuildMaze(world, 1);
  std::mt19937 rng(1234);
  std::vector<Enemy> enemies(n);
  for (Enemy& e : enemies) {
    e.body = world.CreateBody({.type = BodyType::Dynamic, .position = floor[rng() % floor.size()]});
    world.AddBox(e.body, {.size = {12, 12}, .layer = kEnemyLayer});
  }
  std::vector<ColliderHit> hits;
  long turns = 0, contacts = 0;
  double step_ns = 0, query_ns = 0;
  constexpr int kFrames = 600;

  auto physics_step = [&] {
    for (Enemy& e : enemies) {
      Vec2 p = world.BodyPosition(e.body);
      int col = int(std::floor(p.x / kCell)), row = int(std::floor(p.y / kCell));
      Vec2 centre{col * kCell + kCell / 2, row * kCell + kCell / 2};
      bool at_centre = std::fabs(p.x - centre.x) <= kCentreReach && std::fabs(p.y - centre.y) <= kCentreReach;
      if (at_centre && (e.dir < 0 || col != e.last_col || row != e.last_row)) {
        e.last_col = col;
        e.last_row = row;
        if (e.dir < 0 || !e.free[e.dir]) {
          int options[4], count = 0;
          for (int d = 0; d < 4; ++d)
            if (e.free[d]) options[count++] = d;
          e.dir = count ? options[rng() % count] : -1;
          ++turns;
        }
      }
      world.SetVelocity(e.body, e.dir < 0 ? Vec2() : kDirs[e.dir] * kSpeed);
    }
    world.Step(kStepDt);
    contacts += long(world.BeganContacts().size());
  };
  auto sensors = [&] {
    for (Enemy& e : enemies) {
      Vec2 p = world.BodyPosition(e.body);
      for (int d = 0; d < 4; ++d) {
        Vec2 size = d % 2 ? Vec2(15, 3) : Vec2(3, 15);
        Vec2 c = p + kDirs[d] * kCell;
        bool walls = world.OverlapBox(c, size, 0, kWallMask, hits) > 0;
        bool ground = world.OverlapBox(c, size, 0, kFloorMask, hits) > 0;
        e.free[d] = !walls && ground;
      }
    }
  };

  for (auto _ : state) {
    // Time in 1/300 s ticks: a frame is 5 of them, a physics step 6, so 600 frames give 500 steps.
    int ticks = 0, steps = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      auto t0 = std::chrono::steady_clock::now();
      for (ticks += 5; ticks >= 6; ticks -= 6, ++steps) physics_step();
      auto t1 = std::chrono::steady_clock::now();
      sensors();
      auto t2 = std::chrono::steady_clock::now();
      step_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
      query_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    if (steps != 500) state.SkipWithError("accumulator did not give 500 steps");
  }
  const double frames = double(kFrames) * double(state.iterations());
  state.counters["frame_ms"] = (step_ns + query_ns) / frames / 1e6;
  state.counters["query_ms"] = query_ns / frames / 1e6;
  state.counters["step_ms"] = step_ns / frames / 1e6;
  state.counters["turns"] = double(turns);
  state.counters["trigger_begins"] = double(contacts);
  int standing = 0;
  for (const Enemy& e : enemies) standing += e.dir < 0;
  state.counters["standing"] = standing;
}

void BM_Corridor(benchmark::State& state) { Corridor(state, false); }
void BM_CorridorWithFloorContacts(benchmark::State& state) { Corridor(state, true); }
BENCHMARK(BM_Corridor)
    ->Arg(50)->Arg(200)->Arg(500)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorridorWithFloorContacts)
    ->Arg(200)->Arg(500)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
