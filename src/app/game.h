#pragma once
// The application: start-up of every service, the frame loop in a window or headless, and
// the headless summary.
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/frame_stats.h"
#include "app/options.h"
#include "app/run_log.h"

namespace plat {
class Audio;
class Renderer;
class Input;
}  // namespace plat

class Game {
 public:
  explicit Game(Options options);
  ~Game();
  // Returns the process exit code.
  int Run();

  // The summary line of a headless run (also used by tests).
  nlohmann::json Summary(long frames, double ms_per_frame) const;

 private:
  bool StartServices();
  int RunHeadless();
  int RunWindow();
  void DeveloperKeys();
  void DrawSceneFade(double frame_seconds);
  void TellPlayer(const std::string& message);
  bool SceneFailed();

  Options options_;
  std::unique_ptr<plat::Audio> audio_;
  std::unique_ptr<plat::Renderer> renderer_;
  std::unique_ptr<plat::Input> input_;
  InputScript script_;
  Bot bot_;
  RunLog runs_;
  FrameStats frame_stats_;
  FrameLog frame_log_;
  bool scene_loaded_ = false;  // a scene load happened since the flag was last cleared
  static constexpr double kSceneFadeSeconds = 0.3;  // a loaded scene fades in from black
  double fade_left_ = 0;
  std::chrono::steady_clock::time_point started_;  // the game's start, for the start-up time
  void PlayInput(long frame);
};

// The first scene of the game when none is asked for.
std::string FirstScene();
// The window's remembered fullscreen choice.
bool FullscreenRemembered();
void RememberFullscreen(bool on);
