// Costs of the engine's per-frame work: a frame with many scene objects, pending timed waits,
// and box overlap queries.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/components.h"
#include "app/identity.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/core/tiled.h"
#include "platform/diag/log.h"
#include "platform/render/scene_view.h"

using namespace plat;

namespace {

class Spin : public Behaviour {
 public:
  float t = 0;
  void Update() override { t += Eng().time().delta_time; }
};

class Sleeper : public Behaviour {
 public:
  int wakes = 0;
  float period = 1;
  Routine Loop() {
    while (true) {
      co_await Wait(period);
      ++wakes;
    }
  }
  void Start() override { StartRoutine(Loop()); }
};

// A grid of cells like a chunk: every object has a sprite and a static collider (walls solid,
// floors triggers); one in ten has a behaviour with a frame step.
void BuildCells(int count) {
  Layers::Set({"Default", "Wall", "Floor"});
  for (int i = 0; i < count; ++i) {
    Object* o = Eng().CreateObject("cell");
    o->SetPosition({float(i % 60) * 16, float(i / 60) * 16, 0});
    const bool wall = (i % 7) == 0;
    o->layer = wall ? 1 : 2;
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->sprite = wall ? "wall_1" : "floor_1";
    auto* c = o->AddComponent<BoxCollider>();
    if (!wall) c->SetTrigger(true);
    if (i % 10 == 0) o->AddComponent<Spin>();
  }
}

void BM_FrameWith2000Objects(benchmark::State& state) {
  SetLogToStderr(false);
  Eng().Reset();
  BuildCells(int(state.range(0)));
  for (auto _ : state) Eng().Step();
  state.counters["objects"] = double(Eng().ObjectCount());
  Eng().Reset();
}
BENCHMARK(BM_FrameWith2000Objects)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_PendingWaits(benchmark::State& state) {
  SetLogToStderr(false);
  Eng().Reset();
  const int n = int(state.range(0));
  // Waits spread over 0.5..1.5 s, so some wake every frame and most stay pending.
  for (int i = 0; i < n; ++i) {
    auto* s = Eng().CreateObject("sleeper")->AddComponent<Sleeper>();
    s->period = 0.5f + float(i % 1000) / 1000.f;
  }
  Eng().Step();
  for (auto _ : state) Eng().Step();
  state.counters["pending"] = double(Eng().scheduler().Pending());
  Eng().Reset();
}
BENCHMARK(BM_PendingWaits)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same pending waits without the behaviours' frame steps: the routine queue alone.
void BM_RoutineQueueOnly(benchmark::State& state) {
  Scheduler& sched = Eng().scheduler();
  Eng().Reset();
  struct Holder {
    std::vector<std::shared_ptr<RoutineState>> states;
  } holder;
  auto loop = [](float period) -> Routine {
    while (true) co_await Wait(period);
  };
  for (int i = 0; i < int(state.range(0)); ++i) holder.states.push_back(sched.Start(loop(0.5f + float(i % 1000) / 1000.f)));
  double now = 0;
  for (auto _ : state) {
    now += 1.0 / 60.0;
    sched.RunDue(now);
  }
  for (auto& s : holder.states) Scheduler::Kill(s);
  sched.Clear();
}
BENCHMARK(BM_RoutineQueueOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_1000BoxQueries(benchmark::State& state) {
  SetLogToStderr(false);
  Eng().Reset();
  BuildCells(2000);
  Eng().Step();
  const uint32_t mask = Layers::Mask({"Wall", "Floor"});
  size_t found = 0;
  for (auto _ : state) {
    for (int q = 0; q < 1000; ++q) {
      const Vec2 c{float(q % 60) * 16 + 8, float((q / 60) % 33) * 16};
      found += OverlapBoxAll(c, q % 2 ? Vec2{15, 3} : Vec2{10, 200}, 0, mask).size();
    }
  }
  benchmark::DoNotOptimize(found);
  Eng().Reset();
}
BENCHMARK(BM_1000BoxQueries)->Unit(benchmark::kMicrosecond);

// The game's data, components and layers, as the game has them before its first scene.
void StartWithGameData() {
  SetLogToStderr(false);
  plat::SetAppIdentity(GameIdentity());
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  Eng().Reset();
  RegisterAllComponents(Registry::Get());
  Layers::Load();
}

// Times `place(x)` (a chunk placed at x); removing it again is not timed. A chunk asks for
// spares of the chunks that may follow it: with `spare`, the frames before each placement
// (not timed) build the spare of "Chunk_Hall" that it then adopts; without, the spares are
// dropped, so that every placement builds afresh.
template <class Place>
void TimeChunkPlacements(benchmark::State& state, Place place, bool spare = false) {
  float x = 0;
  for (auto _ : state) {
    Object* chunk = place(x);
    benchmark::DoNotOptimize(chunk);
    state.PauseTiming();
    Eng().Destroy(chunk);
    Eng().Step();
    if (spare) {
      Eng().KeepSpare("Chunk_Hall");
      for (int frame = 0; frame < 1000 && !Eng().SpareReady("Chunk_Hall"); ++frame) Eng().Step();
    } else {
      Eng().UnloadScene();
    }
    x += 480;
    state.ResumeTiming();
  }
  Eng().Reset();
}

// Placing one chunk of the first level (its Tiled map, every cell with its sprite and collider)
// from its prepared template, built afresh.
void BM_InstantiateChunk(benchmark::State& state) {
  StartWithGameData();
  TimeChunkPlacements(state, [](float x) { return Eng().Instantiate("Chunk_Hall", {x, 0, 0}); });
}
BENCHMARK(BM_InstantiateChunk)->Unit(benchmark::kMillisecond);

// The same chunk placed from its spare, built ahead between frames: what the frame in which the
// world grows pays in play (its colliders joining the physics world, waking its cells).
void BM_PlaceChunkFromSpare(benchmark::State& state) {
  StartWithGameData();
  TimeChunkPlacements(state, [](float x) { return Eng().Instantiate("Chunk_Hall", {x, 0, 0}); }, true);
}
BENCHMARK(BM_PlaceChunkFromSpare)->Unit(benchmark::kMillisecond);

// The same chunk built from data handed over at each placement (the way tests and tools build),
// so prepared afresh every time.
void BM_InstantiateChunkFromData(benchmark::State& state) {
  StartWithGameData();
  nlohmann::json data;
  if (!TiledMapToObject(ChunkPath("Chunk_Hall"), "Chunk_Hall", data)) {
    state.SkipWithError("Chunk_Hall does not load");
    return;
  }
  TimeChunkPlacements(state, [&data](float x) {
    return Eng().InstantiateJson(data, "Chunk_Hall.tmj", {x, 0, 0}, nullptr);
  });
}
BENCHMARK(BM_InstantiateChunkFromData)->Unit(benchmark::kMillisecond);

// A level's scene loaded afresh, its templates read from disk: the wait before the first frame.
void BM_LoadScene(benchmark::State& state) {
  SetLogToStderr(false);
  plat::SetAppIdentity(GameIdentity());
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  for (auto _ : state) {
    state.PauseTiming();
    Eng().Reset();
    RegisterAllComponents(Registry::Get());
    Layers::Load();
    state.ResumeTiming();
    if (!Eng().LoadSceneNow("DarkCastle")) {
      state.SkipWithError("DarkCastle does not load");
      break;
    }
  }
  Eng().Reset();
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
