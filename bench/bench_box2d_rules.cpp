// The corridor workload played by the game's enemy rules, written straight against Box2D 2.4 the
// way a Box2D programmer would write it: the yardstick for bench_enemies.
//
// The same rules as the game's enemies, step for step, so that both walk the same corridors:
// - Each enemy walks its direction until a sensor has reported it blocked, then picks a free one
//   at random (no choice at cell centres); it first chooses speed / 6 + 0.1 s after its start.
// - Each of its four sensors tests, every frame, a 15x3 (or 3x15) box one cell away against the
//   walls and the floor cells, and reports a change after a random lag in [0.1, speed / 6] s:
//   a blocked cell starts a report every frame, a free one only while the last report said
//   blocked. Every report lands on its own, in (wake time, queue order), as the game's do.
// - The random draws come from the game's generator, seeded alike, drawn in the same order
//   (the enemy's choice, then its sensors w, a, s, d), so the lags and choices are the same.
// - 60 Hz frames, 50 Hz physics by accumulator, the same world step and body settings; run once
//   as Box2D comes (BM_Box2dRules) and once without its time-of-impact pass, as the game has
//   it (BM_Box2dRulesNoToi), which then walks exactly as bench_enemies does.
//
// Written for speed: walls are static bodies in the world (they block), and the static cells of
// each layer also sit in a b2DynamicTree of their own, so a sensor query walks only the cells of
// its layer and tests each candidate exactly. Floor cells are not in the
// world at all. A query stops at the first cell it finds. Pending reports wait in frame-wide buckets of 16-byte entries; a frame sorts only
// the ones due.
//
// Prints the frame time and its parts, and work counters that bench_enemies prints too: cells
// walked per enemy, contacts and touching contacts per physics step, time-of-impact calls per
// frame, pending reports.
#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "maze.h"
#include "platform/core/random.h"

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
constexpr uint16_t kWallBit = 1, kEnemyBit = 4;
constexpr float kSpeed = 64;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kFixedStep = 0.02f;

b2Vec2 M(plat::Vec2 v) { return {v.x / kUnitsPerMetre, v.y / kUnitsPerMetre}; }

// Directions in sensor order: up ('w'), left ('a'), down ('s'), right ('d').
constexpr plat::Vec2 kMoves[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};

// Whether the box (centre c, half extents h) overlaps a static cell, in world units: by more than
// a hair (1/256 unit, and a little more far from the origin, where floats are coarser), as the
// game counts overlaps, so that neighbouring cells sharing an edge do not. (b2TestOverlap would
// count polygons within Box2D's skin, 0.32 units here, as overlapping.)
bool OverlapsCell(plat::Vec2 c, plat::Vec2 h, plat::Vec2 cell) {
  const float m = std::max(std::max(std::fabs(c.x), std::fabs(c.y)), std::max(std::fabs(cell.x), std::fabs(cell.y)));
  const float tol = 1.0f / 256.0f + m * (1.0f / (1 << 21));
  const float half = kCell / 2;
  return h.x + half - std::fabs(cell.x - c.x) > tol && h.y + half - std::fabs(cell.y - c.y) > tol;
}

// The static cells of one layer in a tree of their own.
struct CellTree {
  b2DynamicTree tree;
  std::vector<plat::Vec2> centres;  // world units, by proxy user index

  void Add(plat::Vec2 centre) {
    b2AABB box;
    const b2Vec2 half(kCell / 2 / kUnitsPerMetre, kCell / 2 / kUnitsPerMetre);
    box.lowerBound = M(centre) - half;
    box.upperBound = M(centre) + half;
    centres.push_back(centre);
    tree.CreateProxy(box, reinterpret_cast<void*>(uintptr_t(centres.size() - 1)));
  }

  // Whether any cell overlaps the box (centre c, half extents h, world units); the tree walk
  // stops at the first.
  struct AnyHit {
    const CellTree* cells;
    plat::Vec2 c, h;
    bool found = false;
    bool QueryCallback(int32 proxy) {
      const size_t i = uintptr_t(cells->tree.GetUserData(proxy));
      if (OverlapsCell(c, h, cells->centres[i])) {
        found = true;
        return false;
      }
      return true;
    }
  };
  bool Any(plat::Vec2 c, plat::Vec2 h) const {
    AnyHit hit{this, c, h};
    b2AABB aabb;
    aabb.lowerBound = M(c - h);
    aabb.upperBound = M(c + h);
    tree.Query(&hit, aabb);
    return hit.found;
  }
};

struct Sensor {
  bool collided_with_nothing = true;
};

struct Walker {
  b2Body* body = nullptr;
  plat::Vec2 position;  // world units, as the game's object has it after each step
  std::array<bool, 4> can_move_directions{};
  std::array<Sensor, 4> sensors;
  // The side sensors' offsets from the enemy along x ('a', 'd') and the enemy's facing. The game
  // turns an enemy by taking its side sensors off, turning it and putting them back, on every
  // step it walks sideways; the float rounding of that moves them by an ulp now and then, and
  // the queries see it, so it is done here the same way.
  float side[2] = {-kCell, kCell};
  bool mirrored = false;
  int currentDirection = -1;
  bool selected_dir = false;
  bool choice_pending = false;
  int32_t cell_x = 0, cell_y = 0;
};

// One pending report, or an enemy's first choice.
struct Pending {
  double wake;
  uint32_t seq;
  uint32_t what;  // walker * 8 + sensor * 2 + value; kFirstChoice for an enemy's first choice
};
constexpr uint32_t kFirstChoiceBit = 0x80000000u;

class Reports {
 public:
  // Long enough for the longest wait (speed / 6 + 0.1 s) at 60 buckets a second.
  static constexpr int64_t kBuckets = 1024;
  Reports() : buckets_(kBuckets) {}

  void Add(double wake, uint32_t what) {
    buckets_[size_t(Bucket(wake) & (kBuckets - 1))].push_back({wake, seq_++, what});
    ++count_;
  }
  // Every entry due at `due`, in (wake, seq) order.
  const std::vector<Pending>& TakeDue(double due) {
    due_.clear();
    const int64_t last = Bucket(due);
    for (int64_t b = next_; b <= last; ++b) {
      std::vector<Pending>& bucket = buckets_[size_t(b & (kBuckets - 1))];
      if (b < last) {
        due_.insert(due_.end(), bucket.begin(), bucket.end());
        bucket.clear();
      } else {
        auto keep = std::partition(bucket.begin(), bucket.end(), [due](const Pending& p) { return p.wake <= due; });
        due_.insert(due_.end(), bucket.begin(), keep);
        bucket.erase(bucket.begin(), keep);
      }
    }
    next_ = last;
    std::sort(due_.begin(), due_.end(), [](const Pending& a, const Pending& b) {
      return a.wake != b.wake ? a.wake < b.wake : a.seq < b.seq;
    });
    count_ -= due_.size();
    return due_;
  }
  size_t Count() const { return count_; }

 private:
  static int64_t Bucket(double wake) { return int64_t(std::floor(wake * 60)); }
  std::vector<std::vector<Pending>> buckets_;
  std::vector<Pending> due_;
  int64_t next_ = 0;
  uint32_t seq_ = 0;
  size_t count_ = 0;
};

struct Run {
  std::unique_ptr<b2World> world = std::make_unique<b2World>(b2Vec2(0, 0));
  CellTree walls, floor;
  std::vector<Walker> walkers;
  Reports reports;
  double time = 0, accumulator = 0;
  double query_ns = 0, physics_ns = 0;
  // Work counters.
  long cells_walked = 0, contacts = 0, touching = 0, steps = 0;

  // `continuous`: Box2D's time-of-impact pass, on by default; the game turns it off.
  Run(int n, bool continuous) {
    world->SetContinuousPhysics(continuous);
    std::vector<plat::Vec2> open;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const plat::Vec2 p = CellCentre(c, r);
        if (kMaze[r][c] != '#') {
          floor.Add(p);
          open.push_back(p);
          continue;
        }
        walls.Add(p);
        b2BodyDef def;
        def.position = M(p);
        def.fixedRotation = true;
        b2Body* b = world->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(kCell / 2 / kUnitsPerMetre, kCell / 2 / kUnitsPerMetre, b2Vec2(0, 0), 0);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1;
        fd.friction = 0;
        fd.filter.categoryBits = kWallBit;
        fd.filter.maskBits = kEnemyBit;
        b->CreateFixture(&fd);
      }
    plat::Random::Seed(1234);
    std::mt19937 rng(1234);
    walkers.resize(size_t(n));
    for (Walker& w : walkers) {
      w.position = open[rng() % open.size()];
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.fixedRotation = true;
      def.position = M(w.position);
      w.body = world->CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(6 / kUnitsPerMetre, 6 / kUnitsPerMetre, b2Vec2(0, 0), 0);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.density = 1;
      fd.friction = 0;
      fd.filter.categoryBits = kEnemyBit;
      fd.filter.maskBits = kWallBit;
      w.body->CreateFixture(&fd);
      CellOf(w.position, w.cell_x, w.cell_y);
    }
  }

  static void CellOf(plat::Vec2 p, int32_t& x, int32_t& y) {
    x = int32_t(std::floor(p.x / kCell));
    y = int32_t(std::floor(p.y / kCell));
  }

  void SelectDirection(Walker& w) {
    int options[4], count = 0;
    for (int d = 0; d < 4; ++d)
      if (w.can_move_directions[size_t(d)]) options[count++] = d;
    if (count == 0) {
      w.selected_dir = true;
      w.choice_pending = true;
      return;
    }
    const int picked = options[plat::Random::Range(0, count)];
    w.choice_pending = false;
    w.selected_dir = false;
    w.currentDirection = picked;
  }

  void Start() {
    for (size_t i = 0; i < walkers.size(); ++i) {
      walkers[i].can_move_directions.fill(true);  // every sensor publishes "free"
      reports.Add(time + double(kSpeed / 6 + 0.1f), kFirstChoiceBit | uint32_t(i));
    }
  }

  void PhysicsStep() {
    // Counted before the step, as bench_enemies counts them.
    ++steps;
    contacts += world->GetContactCount();
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) touching += c->IsTouching();
    for (Walker& w : walkers) {
      int32_t x, y;
      CellOf(w.position, x, y);
      cells_walked += (x != w.cell_x) + (y != w.cell_y);
      w.cell_x = x;
      w.cell_y = y;
    }
    for (Walker& w : walkers) {
      plat::Vec2 move;
      if (!w.selected_dir && w.currentDirection >= 0) move = kMoves[w.currentDirection];
      if (move.x != 0) {
        const bool mirror = move.x < 0;
        for (float& l : w.side) {
          const float world = w.position.x + (w.mirrored ? -l : l);
          const float local = world - w.position.x;
          l = mirror ? -local : local;
        }
        w.mirrored = mirror;
      }
      w.body->SetLinearVelocity(M(move * kSpeed));
    }
    world->Step(kFixedStep, 8, 3);
    for (Walker& w : walkers) {
      const b2Vec2 p = w.body->GetPosition();
      w.position = plat::Vec2(p.x * kUnitsPerMetre, p.y * kUnitsPerMetre);
    }
  }

  // The frame step of every enemy and its four sensors, in the game's order.
  void Updates() {
    const auto t0 = Clock::now();
    const float max_lag = kSpeed / 6;
    for (size_t i = 0; i < walkers.size(); ++i) {
      Walker& w = walkers[i];
      if (w.choice_pending) {
        SelectDirection(w);
      } else if (w.currentDirection >= 0 && !w.can_move_directions[size_t(w.currentDirection)] && !w.selected_dir) {
        w.selected_dir = true;
        SelectDirection(w);
      }
      for (int d = 0; d < 4; ++d) {
        const bool upright = d == 0 || d == 2;
        plat::Vec2 centre = w.position + kMoves[d] * kCell;
        if (!upright) {
          const float l = w.side[d == 1 ? 0 : 1];
          centre.x = w.position.x + (w.mirrored ? -l : l);
        }
        const plat::Vec2 half = upright ? plat::Vec2(1.5f, 7.5f) : plat::Vec2(7.5f, 1.5f);
        const bool free = !walls.Any(centre, half) && floor.Any(centre, half);
        Sensor& s = w.sensors[size_t(d)];
        if (free && s.collided_with_nothing) continue;
        const float lag = plat::Random::Range(0.1f, max_lag);
        reports.Add(time + double(lag), uint32_t(i) * 8 + uint32_t(d) * 2 + uint32_t(free));
      }
    }
    query_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }

  void RunDue() {
    for (const Pending& p : reports.TakeDue(time + 1e-9)) {
      if (p.what & kFirstChoiceBit) {
        SelectDirection(walkers[p.what & ~kFirstChoiceBit]);
        continue;
      }
      Walker& w = walkers[p.what / 8];
      const size_t d = (p.what / 2) & 3;
      const bool value = p.what & 1;
      w.sensors[d].collided_with_nothing = value;
      w.can_move_directions[d] = value;
    }
  }

  void Frame(bool first) {
    time += double(kFrameTime);
    accumulator += double(kFrameTime);
    const auto t0 = Clock::now();
    while (accumulator >= double(kFixedStep) - 1e-9) {
      accumulator -= double(kFixedStep);
      PhysicsStep();
    }
    physics_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (first) Start();
    Updates();
    RunDue();
  }
};

void RunRules(benchmark::State& state, bool continuous) {
  const int n = int(state.range(0));
  double frame_total = 0, query_total = 0, physics_total = 0;
  long frames = 0, cells = 0, contacts = 0, touching = 0, steps = 0, toi = 0;
  size_t pending = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<Run>(n, continuous);
    // 15 s of play first: past every enemy's first choice and into the steady number of
    // pending reports.
    for (int i = 0; i < 60 * 15; ++i) run->Frame(i == 0);
    run->query_ns = run->physics_ns = 0;
    run->cells_walked = run->contacts = run->touching = run->steps = 0;
    const int32 toi_before = b2_toiCalls;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    for (int f = 0; f < 600; ++f) run->Frame(false);
    frame_total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    state.PauseTiming();
    query_total += run->query_ns;
    physics_total += run->physics_ns;
    frames += 600;
    cells += run->cells_walked;
    contacts += run->contacts;
    touching += run->touching;
    steps += run->steps;
    toi += b2_toiCalls - toi_before;
    pending = run->reports.Count();
    run.reset();
    state.ResumeTiming();
  }
  const double f = double(frames);
  state.counters["frame_ms"] = frame_total / f / 1e6;
  state.counters["query_ms"] = query_total / f / 1e6;
  state.counters["physics_ms"] = physics_total / f / 1e6;
  state.counters["cells_per_enemy"] = double(cells) / double(n) / double(state.iterations());
  state.counters["contacts"] = double(contacts) / double(steps);
  state.counters["touching"] = double(touching) / double(steps);
  state.counters["toi_per_frame"] = double(toi) / f;
  state.counters["pending_reports"] = double(pending);
}
// Box2D as it comes: with its time-of-impact pass.
void BM_Box2dRules(benchmark::State& state) { RunRules(state, true); }
// With the game's own setting: no time-of-impact pass.
void BM_Box2dRulesNoToi(benchmark::State& state) { RunRules(state, false); }
BENCHMARK(BM_Box2dRules)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_Box2dRulesNoToi)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
