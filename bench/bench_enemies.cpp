// The corridor workload with the game's own enemies: N walking enemies (50, 200, 500) in the
// 61 x 11 maze, each with its four direction sensors making two box queries every frame and
// their delayed reports, moved every physics step (50 Hz by accumulator under 60 Hz frames).
// Reports the mean frame time over 600 frames and its parts: the sensors' queries (with the
// reports they start, and the enemies' own frame steps), and the physics steps (enemy movement,
// world step, contacts).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <box2d/b2_types.h>
#include <nlohmann/json.hpp>

#include "actors/direction_check.h"
#include "app/components.h"
#include "actors/enemy.h"
#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "platform/physics/physics.h"
#include "maze.h"

// Box2D's own count of time-of-impact computations (exported by the library, not declared in
// its headers).
extern int32 b2_toiCalls;

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

using benchmaze::CellCentre;
using benchmaze::kCols;
using benchmaze::kMaze;
using benchmaze::kRows;

double query_ns = 0;
double physics_ns = 0;
Clock::time_point frame_start, updates_start;
bool physics_open = false;

// Work counters, the same as bench_box2d_rules prints.
struct Work {
  long cells_walked = 0, contacts = 0, touching = 0, steps = 0;
};
Work work;
struct Walked {
  plat::Object* enemy;
  int32_t x, y;
};
std::vector<Walked> walked;

int32_t CellIndex(float v) { return int32_t(std::floor(v / benchmaze::kCell)); }

// Created first, so its frame step runs first: the time from the frame's start to it is the
// physics steps (and the few first-frame steps). Its physics step, first of all, counts the
// work of the step before.
class PhysicsMark : public plat::Behaviour {
 public:
  void FixedUpdate() override {
    ++work.steps;
    const plat::PhysicsWorld::ContactCounts c = plat::Eng().physics().CountContacts();
    work.contacts += c.contacts;
    work.touching += c.touching;
    for (Walked& w : walked) {
      const plat::Vec3 p = w.enemy->Position();
      const int32_t x = CellIndex(p.x), y = CellIndex(p.y);
      work.cells_walked += (x != w.x) + (y != w.y);
      w.x = x;
      w.y = y;
    }
  }
  void Update() override {
    if (!physics_open) return;
    updates_start = Clock::now();
    physics_ns += std::chrono::duration<double, std::nano>(updates_start - frame_start).count();
    physics_open = false;
  }
};

// Created last, so its frame step runs after every enemy's and sensor's: the time from the
// physics mark to it is the sensors' queries (with the reports they start) and the enemies'
// own frame steps. Taken once a frame, as the raw Box2D benchmark times its queries, so that
// the clock is not read hundreds of times a frame inside the measured work.
class UpdatesMark : public plat::Behaviour {
 public:
  void Update() override { query_ns += std::chrono::duration<double, std::nano>(Clock::now() - updates_start).count(); }
};

json Sensor(const char* letter, float x, float y) {
  return {{"name", std::string("Dir_") + letter},
          {"position", {x, y}},
          {"components", json::array({{{"type", "DirectionCheck"},
                                       {"direction_char", letter},
                                       {"my_enemy", "."},
                                       {"wall_layermask", {"Wall"}},
                                       {"path_layermask", {"Floor"}}}})}};
}

json EnemyData() {
  return {{"name", "Enemy"},
          {"tag", "Enemy"},
          {"layer", "Enemy"},
          {"components", json::array({{{"type", "Body"}, {"bodyType", "Dynamic"}},
                                      {{"type", "BoxCollider"}, {"size", {12, 12}}},
                                      {{"type", "Enemy"},
                                       {"max_entity_health", 3},
                                       {"entity_speed", 64},
                                       {"entity_damage", 1},
                                       {"kill_score", 1},
                                       {"dir_a", "Dir_a"},
                                       {"dir_d", "Dir_d"}}})},
          {"children", json::array({Sensor("w", 0, 16), Sensor("a", -16, 0), Sensor("s", 0, -16), Sensor("d", 16, 0)})}};
}

void BM_Enemies(benchmark::State& state) {
  plat::SetLogToStderr(false);
  const int n = int(state.range(0));
  plat::Engine& eng = plat::Eng();
  RegisterAllComponents(plat::Registry::Get());
  plat::Layers::Set({"Default", "Player", "Enemy", "Wall", "Floor"});
  // Enemies touch walls only.
  plat::Layers::SetNoCollision({{2, 2}, {2, 4}});
  double frame_total = 0, query_total = 0, physics_total = 0;
  long frames_total = 0;
  size_t pending = 0;
  int walking = 0;
  long walked_cells = 0, contacts = 0, touching = 0, steps = 0, toi = 0;
  for (auto _ : state) {
    state.PauseTiming();
    eng.Reset();
    plat::Random::Seed(1234);
    eng.CreateObject("Mark")->AddComponent<PhysicsMark>();
    json cells = json::array();
    std::vector<plat::Vec3> floor;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const bool wall = kMaze[r][c] == '#';
        const plat::Vec2 centre = CellCentre(c, r);
        const plat::Vec3 p{centre.x, centre.y, 0};
        cells.push_back({{"name", "cell"},
                         {"layer", wall ? "Wall" : "Floor"},
                         {"position", {p.x, p.y}},
                         {"components", json::array({{{"type", "BoxCollider"}, {"size", {16, 16}}, {"isTrigger", !wall}}})}});
        if (!wall) floor.push_back(p);
      }
    eng.InstantiateJson({{"name", "Maze"}, {"children", cells}}, "bench maze", {}, nullptr);
    std::mt19937 rng(1234);
    const json enemy = EnemyData();
    walked.clear();
    for (int i = 0; i < n; ++i) {
      const plat::Vec3 at = floor[rng() % floor.size()];
      walked.push_back({eng.InstantiateJson(enemy, "bench enemy", at, nullptr), CellIndex(at.x), CellIndex(at.y)});
    }
    eng.CreateObject("Mark")->AddComponent<UpdatesMark>();
    // 15 s of play first: past every enemy's first choice (64 / 6 + 0.1 s) and into the steady
    // number of pending reports.
    for (int i = 0; i < 60 * 15; ++i) eng.Step();
    query_ns = physics_ns = 0;
    work = Work{};
    const int32 toi_before = b2_toiCalls;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    for (int frame = 0; frame < 600; ++frame) {
      frame_start = Clock::now();
      physics_open = true;
      eng.Step();
    }
    frame_total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    query_total += query_ns;
    physics_total += physics_ns;
    frames_total += 600;
    state.PauseTiming();
    toi += b2_toiCalls - toi_before;
    walked_cells += work.cells_walked;
    contacts += work.contacts;
    touching += work.touching;
    steps += work.steps;
    pending = eng.scheduler().Pending();
    walking = 0;
    for (auto& o : eng.Objects())
      if (auto* e = o->GetComponent<Enemy>()) walking += e->CurrentDirection() != Enemy::kNone;
    eng.Reset();
    state.ResumeTiming();
  }
  const double f = double(frames_total);
  state.counters["frame_ms"] = frame_total / f / 1e6;
  state.counters["query_ms"] = query_total / f / 1e6;
  state.counters["physics_ms"] = physics_total / f / 1e6;
  state.counters["other_ms"] = (frame_total - query_total - physics_total) / f / 1e6;
  state.counters["pending_reports"] = double(pending);
  state.counters["walking"] = walking;
  state.counters["cells_per_enemy"] = double(walked_cells) / double(n) / double(state.iterations());
  state.counters["contacts"] = double(contacts) / double(steps);
  state.counters["touching"] = double(touching) / double(steps);
  state.counters["toi_per_frame"] = double(toi) / f;
}
BENCHMARK(BM_Enemies)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)
    ->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
