// The corridor workload written straight against Box2D 2.4, as the yardstick for the game's own
// engine (bench_enemies): N 12x12 enemies in the 61 x 11 maze, each with four direction sensors
// making two box queries every frame (walls, floor: Box2D's AABB query, then an exact overlap test
// of each candidate), moved every physics step (50 Hz by accumulator under 60 Hz frames) at
// 64 units/s; at a cell centre an enemy keeps a free direction or picks a random free one.
// Same units as the game (16 world units to Box2D's metre), walls static boxes, floor cells static
// sensors, enemies touching walls only. Reports the mean frame time over 600 frames after 15 s of
// warm-up, and its query and physics parts.
#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "maze.h"

// Box2D's own count of time-of-impact computations (exported by the library, not declared in
// its headers).
extern int32 b2_toiCalls;

using Clock = std::chrono::steady_clock;

namespace {

using benchmaze::CellCentre;
using benchmaze::kCell;
using benchmaze::kCols;
using benchmaze::kMaze;
using benchmaze::kRows;

constexpr float kUnitsPerMetre = 16;
constexpr uint16_t kWallBit = 1, kFloorBit = 2, kEnemyBit = 4;
constexpr float kSpeed = 64;

b2Vec2 M(float x, float y) { return {x / kUnitsPerMetre, y / kUnitsPerMetre}; }

// Directions in sensor order: up, left, down, right.
constexpr std::array<std::array<float, 2>, 4> kDirs = {{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};

// Whether any fixture of `category` overlaps the box `half` around `centre` (metres).
class BoxQuery : public b2QueryCallback {
 public:
  BoxQuery(b2Vec2 centre, b2Vec2 half, uint16_t category) : category_(category) {
    box_.SetAsBox(half.x, half.y);
    at_.Set(centre, 0);
  }
  bool ReportFixture(b2Fixture* f) override {
    if (!(f->GetFilterData().categoryBits & category_)) return true;
    if (b2TestOverlap(&box_, 0, f->GetShape(), 0, at_, f->GetBody()->GetTransform())) {
      found = true;
      return false;
    }
    return true;
  }
  bool found = false;

 private:
  uint16_t category_;
  b2PolygonShape box_;
  b2Transform at_;
};

struct Walker {
  b2Body* body = nullptr;
  int dir = -1;
  std::array<bool, 4> free{};
  int last_cell = -1;
  int cell_x = 0, cell_y = 0;
};

struct Run {
  std::unique_ptr<b2World> world = std::make_unique<b2World>(b2Vec2(0, 0));
  std::vector<Walker> walkers;
  std::mt19937 rng{1234};
  double accumulator = 0;
  double query_ns = 0, physics_ns = 0;

  explicit Run(int n) {
    std::vector<b2Vec2> floor;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const bool wall = kMaze[r][c] == '#';
        const plat::Vec2 p = CellCentre(c, r);
        b2BodyDef def;
        def.position = M(p.x, p.y);
        b2Body* b = world->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(kCell / 2 / kUnitsPerMetre, kCell / 2 / kUnitsPerMetre);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.isSensor = !wall;
        fd.filter.categoryBits = wall ? kWallBit : kFloorBit;
        fd.filter.maskBits = wall ? kEnemyBit : 0;
        b->CreateFixture(&fd);
        if (!wall) floor.push_back(def.position);
      }
    walkers.resize(size_t(n));
    for (Walker& w : walkers) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.fixedRotation = true;
      def.position = floor[rng() % floor.size()];
      w.body = world->CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(6 / kUnitsPerMetre, 6 / kUnitsPerMetre);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.density = 1;
      fd.filter.categoryBits = kEnemyBit;
      fd.filter.maskBits = kWallBit;
      w.body->CreateFixture(&fd);
      w.cell_x = int(std::floor(def.position.x * kUnitsPerMetre / kCell));
      w.cell_y = int(std::floor(def.position.y * kUnitsPerMetre / kCell));
    }
  }

  // Every frame: the eight sensor queries of every enemy.
  void Sense() {
    const auto t0 = Clock::now();
    for (Walker& w : walkers) {
      const b2Vec2 at = w.body->GetPosition();
      for (int d = 0; d < 4; ++d) {
        const bool vertical = d == 0 || d == 2;
        const b2Vec2 centre = at + M(kDirs[size_t(d)][0] * kCell, kDirs[size_t(d)][1] * kCell);
        const b2Vec2 half = vertical ? M(1.5f, 7.5f) : M(7.5f, 1.5f);
        b2AABB aabb;
        aabb.lowerBound = centre - half;
        aabb.upperBound = centre + half;
        BoxQuery walls(centre, half, kWallBit), floor(centre, half, kFloorBit);
        world->QueryAABB(&walls, aabb);
        world->QueryAABB(&floor, aabb);
        w.free[size_t(d)] = !walls.found && floor.found;
      }
    }
    query_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }

  // Work counters, counted before each step as the other corridor benchmarks do.
  long cells_walked = 0, contacts = 0, touching = 0, steps = 0;

  // Every physics step: choose at cell centres, set velocities, step the world.
  void PhysicsStep() {
    ++steps;
    contacts += world->GetContactCount();
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) touching += c->IsTouching();
    for (Walker& w : walkers) {
      const b2Vec2 p = w.body->GetPosition();
      const int x = int(std::floor(p.x * kUnitsPerMetre / kCell)), y = int(std::floor(p.y * kUnitsPerMetre / kCell));
      cells_walked += (x != w.cell_x) + (y != w.cell_y);
      w.cell_x = x;
      w.cell_y = y;
    }
    for (Walker& w : walkers) {
      const b2Vec2 p = w.body->GetPosition();
      const float x = p.x * kUnitsPerMetre, y = p.y * kUnitsPerMetre;
      const int col = int(std::floor(x / kCell)), row = int(std::floor(y / kCell));
      const float cx = col * kCell + kCell / 2, cy = row * kCell + kCell / 2;
      const int cell = row * 4096 + col;
      const bool at_centre = std::abs(x - cx) < 1.5f && std::abs(y - cy) < 1.5f;
      if (w.dir < 0 || (at_centre && cell != w.last_cell)) {
        w.last_cell = cell;
        if (w.dir < 0 || !w.free[size_t(w.dir)]) {
          int options[4], count = 0;
          for (int d = 0; d < 4; ++d)
            if (w.free[size_t(d)]) options[count++] = d;
          w.dir = count ? options[rng() % unsigned(count)] : -1;
          if (w.dir >= 0) w.body->SetTransform(M(cx, cy), 0);
        }
      }
      const float vx = w.dir < 0 ? 0 : kDirs[size_t(w.dir)][0] * kSpeed;
      const float vy = w.dir < 0 ? 0 : kDirs[size_t(w.dir)][1] * kSpeed;
      w.body->SetLinearVelocity(M(vx, vy));
    }
    world->Step(0.02f, 8, 3);
  }

  void Frame() {
    accumulator += 1.0 / 60;
    const auto t0 = Clock::now();
    while (accumulator >= 0.02 - 1e-9) {
      accumulator -= 0.02;
      PhysicsStep();
    }
    physics_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    Sense();
  }
};

void BM_Box2dRaw(benchmark::State& state) {
  const int n = int(state.range(0));
  double frame_total = 0, query_total = 0, physics_total = 0;
  long frames = 0;
  int walking = 0;
  long cells = 0, contacts = 0, touching = 0, steps = 0, toi = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Run run(n);
    for (int i = 0; i < 60 * 15; ++i) run.Frame();
    run.query_ns = run.physics_ns = 0;
    run.cells_walked = run.contacts = run.touching = run.steps = 0;
    const int32 toi_before = b2_toiCalls;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    for (int f = 0; f < 600; ++f) run.Frame();
    frame_total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    query_total += run.query_ns;
    physics_total += run.physics_ns;
    frames += 600;
    state.PauseTiming();
    toi += b2_toiCalls - toi_before;
    cells += run.cells_walked;
    contacts += run.contacts;
    touching += run.touching;
    steps += run.steps;
    walking = 0;
    for (const Walker& w : run.walkers) walking += w.dir >= 0;
    state.ResumeTiming();
  }
  const double f = double(frames);
  state.counters["frame_ms"] = frame_total / f / 1e6;
  state.counters["query_ms"] = query_total / f / 1e6;
  state.counters["physics_ms"] = physics_total / f / 1e6;
  state.counters["walking"] = walking;
  state.counters["cells_per_enemy"] = double(cells) / double(n) / double(state.iterations());
  state.counters["contacts"] = double(contacts) / double(steps);
  state.counters["touching"] = double(touching) / double(steps);
  state.counters["toi_per_frame"] = double(toi) / f;
  state.counters["pending_reports"] = 0;
}
BENCHMARK(BM_Box2dRaw)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
