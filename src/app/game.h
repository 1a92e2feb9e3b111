#pragma once
// The application: start-up of every service, the frame loop in a window or headless, and
// the headless summary.
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/frame_clock.h"
#include "app/frame_stats.h"
#include "app/options.h"
#include "app/recording.h"
#include "app/run_log.h"
#include "platform/render/feedback.h"

namespace plat {
class Audio;
class LocalEndpoint;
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

  // The window's loop, one pass (events, the frames the clock asks for, one drawing) a call,
  // after RunWindow has set it up: false once the session is over; then EndWindow finishes it
  // and gives the exit code.
  bool WindowFrame();
  int EndWindow();
  // The frames so far of the window's session, and what draws them.
  long WindowFrames() const;
  const plat::Renderer& WindowRenderer() const { return *renderer_; }

 private:
  bool StartServices();
  bool PrepareRun();
  bool OpenStore();
  bool LoadScriptedInput();  // --input: the script of input to play
  bool OpenSessionFiles();
  void StartOpeningWindow();
  bool OpenGameWindow();
  void ServeOwnTimeEndpoint();
  int RunHeadless();
  // The window's loop: the events and the person's input, the frames the clock asks for,
  // one drawing; then the pace until the next pass.
  int RunWindow();
  struct WindowRun;
  WindowRun StartWindowRun();
  bool PumpWindow(WindowRun& run);
  int WindowSteps(WindowRun& run);
  bool StepWindowFrames(WindowRun& run, int steps);
  void DrawWindowFrame(WindowRun& run, int steps, std::chrono::steady_clock::time_point step_start,
                       std::chrono::steady_clock::time_point draw_start);
  bool WindowRunOver(WindowRun& run);
  void PaceWindow(WindowRun& run);
  std::unique_ptr<WindowRun> window_;
  void DeveloperKeys(long next_frame);
  void DrawSceneFade();
  void DrawScreenshotNote();
  std::string screenshot_note_;
  int screenshot_note_frames_ = 0;  // frames it still shows; -1: the shot is being taken
  void TellPlayer(const std::string& message);
  bool SceneFailed();

  Options options_;
  std::unique_ptr<plat::Audio> audio_;
  std::unique_ptr<plat::Renderer> renderer_;
  std::unique_ptr<plat::Input> input_;
  std::unique_ptr<plat::LocalEndpoint> time_endpoint_;  // the bundled web time endpoint, when ours to serve
  InputScript script_;
  Bot bot_;
  RunLog runs_;
  FrameStats frame_stats_;
  FrameLog frame_log_;
  bool scene_loaded_ = false;  // a scene load happened since the flag was last cleared
  SceneFade fade_{0.3};  // a loaded scene fades in from black, in 0.3 s of real time
  plat::Feedback feedback_;  // shake, hit-stop and particles of the window (none headless)
  std::chrono::steady_clock::time_point started_;  // the game's start, for the start-up time
  // Notes when a step of the start-up is through, for the frame log's account of the start-up.
  void MarkStartUp(const char* step);
  std::string start_up_steps_;
  void PlayInput(long frame);

  // Recording and replaying whole sessions.
  bool PrepareReplay();
  // Points the run at a fresh store in a temporary folder, removed at the end.
  bool UseTemporaryStore(const char* run);
  bool StartRecording(const std::string& scene);
  // Runs frame F: its input, the step, its recording and its replay check. False: the replay
  // diverged there and the run stops.
  bool StepFrame(long frame);
  bool CheckReplay(long frame);
  // The replay's verdict on stderr (and the summary); false when it diverged.
  bool FinishReplay(long frames);
  void EndRecording(long frames, const std::string& reason, bool trouble);
  // The frames a headless replay runs.
  long ReplayFrames() const;

  SessionRecorder recorder_;
  bool replaying_ = false;
  size_t next_check_ = 0;
  long checks_matched_ = 0;
  long diverged_at_ = -1;
  std::string divergence_;
  std::string temp_store_dir_;
  int errors_at_start_ = 0;
};

#ifdef __EMSCRIPTEN__
// Hands the window's frames to the browser, which calls Game::WindowFrame once per display
// frame; it never returns (app/web/page.cpp).
[[noreturn]] void HandFramesToBrowser(Game& game);
#endif

// The first scene of the game when none is asked for.
std::string FirstScene();
// The window's remembered fullscreen choice: the player's, or, given the path of a store of the
// run's own (--prefs), the one beside that store.
bool FullscreenRemembered(const std::string& own_store = "");
void RememberFullscreen(bool on, const std::string& own_store = "");
// The player's "record every session" choice: {"record_always": true} in recording.json beside
// the preferences (off when the file is absent).
bool RecordAlways(const std::string& data_dir);
