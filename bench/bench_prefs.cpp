// Preference store costs: a set that changes an integer (median and worst of 10,000, each
// timed on its own, back to back and at the pace of play), a read, a set that changes nothing, a checkpoint, and the first set after
// a checkpoint.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/diag/log.h"
#include "platform/store/prefs.h"

namespace {

// A store in a fresh temporary folder holding the game's usual keys.
struct TempStore {
  std::string dir;
  plat::PrefStore store;
  TempStore() {
    char tmpl[] = "/tmp/gloomrun_bench_prefs.XXXXXX";
    dir = mkdtemp(tmpl);
    store.Open(dir + "/prefs.sqlite");
    const char* ints[] = {"Player_Coin", "Sound_Toggle", "Music_Toggle", "Performance_Graphics",
                          "Tutorial_Enabled", "_date", "DarkCastle_Score", "WarCamp_Score", "Hell_Score"};
    for (const char* k : ints) store.SetInt(k, 1);
    const char* texts[] = {"Selected_Character", "Initial", "Opened_Game", "_timer", "knight_Unlocked",
                           "lizard_Unlocked", "wizard_Unlocked"};
    for (const char* k : texts) store.SetString(k, "true");
    store.Checkpoint();
  }
  ~TempStore() {
    store.Close();
    std::filesystem::remove_all(dir);
  }
};

void BM_SetIntChanged(benchmark::State& state) {
  TempStore t;
  const std::string key = "Player_Coin";
  std::vector<double> us;
  us.reserve(size_t(state.max_iterations));
  int value = 1000;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    t.store.SetInt(key, ++value);
    auto end = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["p999_us"] = us[us.size() * 999 / 1000];
  state.counters["worst_us"] = us.back();
  if (t.store.GetInt(key) != value) state.SkipWithError("the last value did not stick");
}
BENCHMARK(BM_SetIntChanged)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A set at the pace of play: one coin every 5 ms (a few frames), each set timed on its own, as
// a frame meets it. A set that waits behind the commit before it shows here.
void BM_SetIntAtPlayPace(benchmark::State& state) {
  TempStore t;
  const std::string key = "Player_Coin";
  std::vector<double> us;
  us.reserve(size_t(state.max_iterations));
  int value = 1000;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    t.store.SetInt(key, ++value);
    auto end = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["p999_us"] = us[us.size() * 999 / 1000];
  state.counters["worst_us"] = us.back();
}
BENCHMARK(BM_SetIntAtPlayPace)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);


void BM_GetInt(benchmark::State& state) {
  TempStore t;
  const std::string key = "Player_Coin";
  for (auto _ : state) benchmark::DoNotOptimize(t.store.GetInt(key));
}
BENCHMARK(BM_GetInt);

void BM_SetIntUnchanged(benchmark::State& state) {
  TempStore t;
  const std::string key = "Player_Coin";
  t.store.SetInt(key, 5);
  for (auto _ : state) t.store.SetInt(key, 5);
}
BENCHMARK(BM_SetIntUnchanged);

// What a scene load pays after a level's worth of coin pick-ups.
void BM_CheckpointAfter500Sets(benchmark::State& state) {
  TempStore t;
  int value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 500; ++i) t.store.SetInt("Player_Coin", ++value);
    state.ResumeTiming();
    t.store.Checkpoint();
  }
}
BENCHMARK(BM_CheckpointAfter500Sets)->Iterations(20)->Unit(benchmark::kMillisecond);

// The first coin picked up after a scene load: the set right after a checkpoint.
void BM_FirstSetAfterCheckpoint(benchmark::State& state) {
  TempStore t;
  int value = 0;
  std::vector<double> us;
  for (auto _ : state) {
    t.store.SetInt("Player_Coin", ++value);
    t.store.Checkpoint();
    auto start = std::chrono::steady_clock::now();
    t.store.SetInt("Player_Coin", ++value);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["worst_us"] = us.back();
}
BENCHMARK(BM_FirstSetAfterCheckpoint)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  plat::SetLogToStderr(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
