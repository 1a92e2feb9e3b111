// What the game thread pays to get a tune playing on the mixer: loading the clip, telling a
// voice to play it, and the frames (Advance) until the worker's tune reaches the mixer. The
// worker's own rendering and conversion run in between, untimed, as they do between frames.
// Also a sound effect loaded and played. Runs on SDL's dummy audio driver.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/audio/audio.h"
#include "platform/diag/log.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void StartClip(benchmark::State& state, const std::string& name, bool loop) {
  double worst_ms = 0;
  for (auto _ : state) {
    plat::Audio audio;
    if (!audio.Init(false)) {
      state.SkipWithError("no dummy audio device");
      return;
    }
    double spent = 0;
    auto t0 = Clock::now();
    const plat::VoiceId voice = audio.CreateVoice(name);
    audio.SetLoop(voice, loop);
    audio.SetClip(voice, audio.LoadClip(name));
    audio.Play(voice);
    auto t1 = Clock::now();
    spent += Seconds(t0, t1);
    worst_ms = std::max(worst_ms, Seconds(t0, t1) * 1e3);
    for (int frame = 0; frame < 2000 && Mix_Playing(-1) == 0; ++frame) {
      SDL_Delay(1);
      t0 = Clock::now();
      audio.Advance(1.0 / 60);
      t1 = Clock::now();
      spent += Seconds(t0, t1);
      worst_ms = std::max(worst_ms, Seconds(t0, t1) * 1e3);
    }
    if (Mix_Playing(-1) == 0) state.SkipWithError("the clip never reached the mixer");
    state.SetIterationTime(spent);
  }
  state.counters["worst_call_ms"] = worst_ms;
}

void BM_TuneToMixer(benchmark::State& state) { StartClip(state, "Theme_DarkCastle", true); }
BENCHMARK(BM_TuneToMixer)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoundEffectToMixer(benchmark::State& state) { StartClip(state, "Coin_1", false); }
BENCHMARK(BM_SoundEffectToMixer)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 0);
  plat::SetLogToStderr(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
