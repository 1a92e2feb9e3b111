// The cost of drawing a frame of the first level at graphics quality levels 1 and 3: the same
// run (the autoplayer, a fixed seed) drawn through a real renderer, so glows, flicker and the
// optional finery count as a player's machine would pay for them.
//
// Needs a display (DISPLAY) or SDL's offscreen driver, which it picks when there is none.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/controls.h"
#include "app/components.h"
#include "app/identity.h"
#include "platform/core/engine.h"
#include "platform/render/graphics_quality.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/core/random.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "run/prefs_keys.h"

using namespace plat;

namespace {

void BM_DrawDarkCastle(benchmark::State& state) {
  const int level = int(state.range(0));
  SetLogToStderr(false);
  plat::SetAppIdentity(GameIdentity());
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::string prefs = (std::filesystem::temp_directory_path() / "gloomrun_bench_graphics.sqlite").string();
  std::filesystem::remove(prefs);
  PrefStore::Instance().Open(prefs);
  PrefStore::Instance().SetInt(Prefs::kPerformanceGraphics, level == 1 ? 1 : 0);
  // The frame's own cost, not the wait for the display's refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  Renderer r;
  if (!r.OpenWindow("bench")) {
    state.SkipWithError(("no window: " + r.LastError()).c_str());
    return;
  }
  r.LoadSheets();
  Eng().Reset();
  SetCurrentRenderer(&r);
  Camera::SetScreenSize(r.ScreenWidth(), r.ScreenHeight());
  Random::Seed(1);
  RegisterAllComponents(Registry::Get());
  Layers::Load();
  Eng().LoadSceneNow("DarkCastle");
  Bot bot;
  long frame = 0;
  auto step = [&] {
    bot.Apply(++frame);
    Eng().Step();
  };
  for (int i = 0; i < 600; ++i) step();  // under way: the view scrolls, enemies met
  double sprites = 0, lights = 0;
  for (auto _ : state) {
    state.PauseTiming();
    step();
    state.ResumeTiming();
    DrawScene(r);
    UI::Draw(r);
    r.EndFrame();
    r.Present();
    sprites += LastDrawnSprites();
    lights += LastDrawnLights();
  }
  state.counters["quality"] = GraphicsQuality::Level();
  state.counters["sprites"] = benchmark::Counter(sprites, benchmark::Counter::kAvgIterations);
  state.counters["glows"] = benchmark::Counter(lights, benchmark::Counter::kAvgIterations);
  Eng().Reset();
  SetCurrentRenderer(nullptr);
  PrefStore::Instance().Close();
  GraphicsQuality::SetLevel(GraphicsQuality::kDefaultLevel);
}
BENCHMARK(BM_DrawDarkCastle)->Arg(1)->Arg(3)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
