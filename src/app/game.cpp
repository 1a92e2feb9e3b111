#include "app/game.h"

#include <nlohmann/json.hpp>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/ui/input.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/core/user_dirs.h"
#include "platform/store/prefs.h"
#include "platform/core/random.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "platform/services/services.h"
#include "platform/diag/trace.h"
#include "platform/ui/ui.h"
#include "platform/net/local_endpoint.h"
#include "platform/net/web.h"
#include "app/components.h"
#include "menus/display_settings.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"
#include "world/camera_manager.h"

using nlohmann::json;

namespace {
// The window's fullscreen choice is the player's, kept in the config folder (it is no game
// progress, so it stays out of the preference store). Older versions kept it beside the
// preferences: read from there until the choice is saved again. A run given a store of its own
// (tests, soak runs) keeps it beside that store, as it does its log, and leaves the player's
// choice alone.
std::string WindowFile(const std::string& own_store) {
  if (own_store.empty()) return plat::UserConfigDir() + "window.json";
  return (std::filesystem::path(own_store).parent_path() / "window.json").string();
}
std::string OldWindowFile() { return plat::UserDataDir() + "window.json"; }
}  // namespace

bool FullscreenRemembered(const std::string& own_store) {
  json data;
  std::error_code ec;
  const std::string file = WindowFile(own_store);
  const bool old = own_store.empty() && !std::filesystem::exists(file, ec);
  if (!plat::ReadJsonFile(old ? OldWindowFile() : file, data) || !data.is_object()) return false;
  auto it = data.find("fullscreen");
  return it != data.end() && it->is_boolean() && it->get<bool>();
}

void RememberFullscreen(bool on, const std::string& own_store) {
  if (FILE* f = std::fopen(WindowFile(own_store).c_str(), "w")) {
    std::fprintf(f, "{\"fullscreen\": %s}\n", on ? "true" : "false");
    std::fclose(f);
  }
}

bool RecordAlways(const std::string& data_dir) {
  const std::string path = (std::filesystem::path(data_dir) / "recording.json").string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  json data;
  std::string why;
  if (!plat::ReadJsonFile(path, data, &why) || !data.is_object()) {
    plat::LogError("The recording setting " + path + " is unreadable (" + (why.empty() ? "not an object" : why) +
                   "); sessions are not recorded");
    return false;
  }
  const json on = data.value("record_always", json(false));
  if (!on.is_boolean()) {
    plat::LogError("The recording setting " + path + ": \"record_always\" must be true or false");
    return false;
  }
  return on.get<bool>();
}

std::string FirstScene() {
  return plat::Eng().SceneExists("MainMenu") ? "MainMenu" : "DarkCastle";
}

// The window loop's state from one pass to the next, owned by the frame function, so that the
// desktop's loop and a browser (which calls it once per display frame) run the same frames.
struct Game::WindowRun {
  using clock = std::chrono::steady_clock;
  WindowRun(double step_seconds, int max_catch_up) : frame_clock(step_seconds, max_catch_up) {}
  double frame_time = plat::Time::kFrameTime;  // real time of a frame (shorter in a fast replay)
  long replay_frames = -1;
  bool paused = false;    // a watched replay, paused with Space
  int single_step = 0;    // frames to run this pass while paused (Right)
  FrameClock frame_clock;
  clock::time_point last, pass_start;
  long frames = 0;
  bool drawn_once = false;
  bool replay_over = false;
  int code = 0;
  std::string end_reason = "frames";
  // GLOOMRUN_UNEVEN_FRAMES=1: a developer's check that catch-up never changes what is
  // recorded; some drawn frames stall (up to 90 ms), others hurry.
  bool uneven = false;
  uint32_t jitter = 12345;
  bool scene_failed = false;  // the run ended on a scene that failed to load
  bool host_paces = false;    // the host calls each pass in time (a browser): no waiting here
};

Game::Game(Options options) : options_(std::move(options)), started_(std::chrono::steady_clock::now()) {}

void Game::MarkStartUp(const char* step) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
  char text[48];
  std::snprintf(text, sizeof text, " %s %.1f", step, ms);
  start_up_steps_ += text;
}

Game::~Game() {
  KeepRecordingOnCrash("", "");
  plat::Eng().Reset();
  plat::Http::Shutdown();
  plat::Http::BeforeRequest(nullptr);
  time_endpoint_.reset();  // the endpoint the game started ends with it
  plat::PrefStore::Instance().Close();
  if (!temp_store_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(temp_store_dir_, ec);
  }
  plat::SetCurrentRenderer(nullptr);
  plat::SetCurrentFeedback(nullptr);
  renderer_.reset();
  audio_.reset();
  plat::Trace::Close();
  plat::CloseLogFile();
}

// Start-up, step by step: what the run starts from, the window begun on its thread, the data,
// the preference store, the scripted input, the session's own files, the audio and the sprite
// sheets (Run then loads the first scene and takes up the window).
bool Game::StartServices() {
  if (!PrepareRun()) return false;
  // The sprite images decode on a thread of their own while the store, the audio system and
  // the window open.
  renderer_ = std::make_unique<plat::Renderer>();
  renderer_->PrefetchSheetImages();
  audio_ = std::make_unique<plat::Audio>();
  if (!options_.headless) {
    audio_->StartSdlAudio();  // SDL's audio and video start one after the other, never at once
    StartOpeningWindow();
  }
  RegisterAllComponents(plat::Registry::Get());
  plat::Layers::Load();
  MarkStartUp("data");
  if (!OpenStore()) return false;
  MarkStartUp("store");
  if (!LoadScriptedInput() || !OpenSessionFiles()) return false;
  audio_->Init(options_.headless);
  MarkStartUp("audio");
  renderer_->LoadSheets();
  MarkStartUp("sheets");
  plat::SetCurrentRenderer(renderer_.get());
  plat::Camera::SetScreenSize(renderer_->ScreenWidth(), renderer_->ScreenHeight());
  if (replaying_) {
    const json& screen = script_.Header()["screen"];
    plat::Camera::SetScreenSize(screen[0].get<int>(), screen[1].get<int>());
  }
  return true;
}

// What the run starts from: a recording to replay, a store of its own, the trace, the seed
// and the web time endpoint.
bool Game::PrepareRun() {
  replaying_ = !options_.replay.empty();
  if (replaying_ && !PrepareReplay()) return false;
  // A headless run is a test or a measurement, never a player's session: without a store of
  // its own it gets a fresh temporary one, and the player's progress stays untouched.
  if (!replaying_ && options_.headless && options_.prefs.empty() && !UseTemporaryStore("headless run")) return false;
  // A replay's trace starts once the recorded preferences are back, as the recorded one did.
  if (!replaying_ && !options_.trace.empty() && !plat::Trace::Open(options_.trace)) return false;
  plat::Random::Seed(options_.seed);
  ServeOwnTimeEndpoint();
  return true;
}

// The preference store, with a replay's recorded preferences and those of the command line.
bool Game::OpenStore() {
  plat::PrefStore& prefs = plat::PrefStore::Instance();
  prefs.Open(options_.prefs);
  // A player who started the game twice sees why this copy's progress will not last.
  if (prefs.InUseElsewhere() && !options_.headless) {
    renderer_->WaitForWindowThread();  // a message box is SDL's video too
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Gloomrun",
                             "Gloomrun is already running with this saved progress.\n\n"
                             "This copy can be played, but its coins, heroes and settings will not be saved.",
                             nullptr);
  }
  if (replaying_) {
    for (auto& [key, value] : script_.Header()["prefs"].items()) {
      if (value.is_number_integer())
        prefs.SetInt(key, value.get<int>());
      else
        prefs.SetString(key, value.get<std::string>());
    }
    if (!options_.trace.empty() && !plat::Trace::Open(options_.trace)) return false;
  }
  for (auto& [key, value] : options_.pref_ints) prefs.SetInt(key, value);
  for (auto& [key, value] : options_.pref_texts) prefs.SetString(key, value);
  return true;
}

bool Game::LoadScriptedInput() {
  if (replaying_ || options_.input.empty()) return true;
  std::string why;
  if (script_.Load(options_.input, why)) return true;
  std::fprintf(stderr, "gloomrun: %s\n", why.c_str());
  return false;
}

// The session's log and analytics, what each scene load does, and the frame log.
bool Game::OpenSessionFiles() {
  // A player's session has a log of its own in the state folder, the last few kept. A run
  // given a store of its own (tests, soak runs, a headless run's temporary store) keeps its
  // log and analytics beside that store, so it never writes into the player's files.
  std::filesystem::path dir = std::filesystem::path(plat::PrefStore::Instance().Path()).parent_path();
  if (dir.empty()) dir = ".";
  constexpr int kSessionLogsKept = 10;
  if (options_.prefs.empty()) plat::OpenSessionLogFile(plat::UserStateDir(), "gloomrun", kSessionLogsKept);
  else plat::OpenLogFile((dir / "gloomrun.log").string());
  plat::Analytics::SetFile((dir / "analytics.jsonl").string());
  plat::Eng().OnSceneLoaded([this](const std::string&) {
    plat::PrefStore::Instance().Checkpoint();
    // A level's hazards and enemies load their sounds as they appear, the first 0.1 s in: none
    // of them is then made on a frame. The menu does not wait for them.
    if (LevelManager::levelManager_instance.get()) plat::Audio::SettleSoundEffects();
    scene_loaded_ = true;
    fade_.Start();
    feedback_.Clear();
  });
  if (!options_.frame_log.empty() && !frame_log_.Open(options_.frame_log)) {
    std::fprintf(stderr, "gloomrun: cannot write the frame log %s\n", options_.frame_log.c_str());
    return false;
  }
  return true;
}

// The window starts opening (SDL's video, the window, the graphics driver and its renderer) on
// a thread of its own while the store, the audio, the sheets and the first scene load.
void Game::StartOpeningWindow() {
  // Unless a video driver is chosen, SDL falls back to its invisible offscreen driver when no
  // display can be reached: the game would then run in a window nobody sees. Only real
  // displays count.
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
  // The click that brings the window back to the front also presses what it lands on, as
  // players expect of a game; SDL drops it otherwise.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  renderer_->StartOpeningWindow("Gloomrun");
}

// The window, its icon, the controllers and the Display page's saved choices.
bool Game::OpenGameWindow() {
  if (!renderer_->OpenWindow("Gloomrun")) {
    std::fprintf(stderr,
                 "gloomrun: cannot open a window (%s).\n"
                 "No display is available; to run without one, use --headless --scene NAME --frames N.\n",
                 renderer_->LastError().c_str());
    return false;
  }
  renderer_->SetWindowIcon(plat::AssetPath("icon.png"));
  input_ = std::make_unique<plat::Input>();
  input_->OpenControllers();
  if (options_.window_w > 0) renderer_->SetWindowSize(options_.window_w, options_.window_h);
  // Links open the browser only in a player's session, not in scripted runs of some frames.
  plat::WebLink::EnableLaunch(options_.frames < 0);
  // The Display page's choices, saved in the store; fullscreen chosen before the page had its
  // switch is still honoured.
  if (Display_Settings::SavedFullscreen(FullscreenRemembered(options_.prefs))) renderer_->SetFullscreen(true);
  if (!Display_Settings::SavedVsync()) renderer_->SetVsync(false);
  const std::string mappings = plat::GamepadMappingsPath();
  input_->AddMappings(mappings);
  return true;
}

// The store's daily reward asks a web time endpoint. When it is the one the game ships with
// (the loopback address of the data's own settings, not one set in the environment), the game
// serves it itself with its bundled gloomrun-webtime, started by the first request to it when
// nothing answers there, and ended with the game.
void Game::ServeOwnTimeEndpoint() {
#ifdef __EMSCRIPTEN__
  return;  // a page starts no programs: its host serves the endpoint (scripts/web.sh --serve)
#endif
  const std::string url = plat::Settings::Text("time_endpoint");
  std::string path;
  if (url.empty() || url != plat::Settings::FileText("time_endpoint") ||
      !plat::LocalEndpoint::Servable(url, nullptr, nullptr, &path))
    return;
  time_endpoint_ = std::make_unique<plat::LocalEndpoint>(
      url, plat::ExecutableDir() + "gloomrun-webtime",
      std::vector<std::string>{"--listen-fd", "3", "--path", path, "--exit-with-parent"});
  plat::Http::BeforeRequest([endpoint = time_endpoint_.get()](const std::string& request) {
    if (request == endpoint->Url()) endpoint->EnsureRunning();
  });
}


// Reads the recording and sets up what the session started from: its seed, its scene, its
// settings, and a fresh preference store for its preferences (never the player's own).
bool Game::PrepareReplay() {
  std::string why;
  if (!script_.Load(options_.replay, why)) {
    std::fprintf(stderr, "gloomrun: %s\n", why.c_str());
    return false;
  }
  const json& h = script_.Header();
  if (!CheckRecording(script_, kMaxFrames, why)) {
    std::fprintf(stderr, "gloomrun: cannot replay %s: %s\n", options_.replay.c_str(), why.c_str());
    return false;
  }
  const std::string version = h.value("version", std::string("?"));
  if (version != GLOOMRUN_VERSION)
    std::fprintf(stderr, "gloomrun: %s was recorded by version %s, this is %s; the replay may differ\n",
                 options_.replay.c_str(), version.c_str(), GLOOMRUN_VERSION);
  const uint64_t seed = h["seed"].get<uint64_t>();
  if (options_.seed_given && options_.seed != seed) {
    std::fprintf(stderr, "gloomrun: %s was recorded with seed %llu, not %llu\n", options_.replay.c_str(),
                 static_cast<unsigned long long>(seed), static_cast<unsigned long long>(options_.seed));
    return false;
  }
  options_.seed = seed;
  const std::string scene = h["scene"].get<std::string>();
  if (!options_.scene.empty() && options_.scene != scene) {
    std::fprintf(stderr, "gloomrun: %s starts in the scene %s, not %s\n", options_.replay.c_str(), scene.c_str(),
                 options_.scene.c_str());
    return false;
  }
  options_.scene = scene;
  // A recording that holds what the web answered replays those answers and asks no server;
  // older ones ask the network again.
  plat::Http::SetReplaying(h.contains("web_answers") && h["web_answers"] == true);
  if (h.contains("settings")) {
    for (auto& [key, value] : h["settings"].items()) {
      const std::string env = plat::Settings::EnvironmentName(key);
      if (!env.empty()) setenv(env.c_str(), value.get<std::string>().c_str(), 1);
    }
    plat::Settings::Reload();
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (options_.prefs.empty()) return UseTemporaryStore("replay");  // gone after the replay
  const fs::path own = fs::weakly_canonical(fs::path(plat::UserDataDir()) / "prefs.sqlite", ec);
  const fs::path given = fs::weakly_canonical(options_.prefs, ec);
  if (!ec && given == own) {
    std::fprintf(stderr, "gloomrun: a replay never writes into the player's own preferences (%s); name another --prefs FILE\n",
                 options_.prefs.c_str());
    return false;
  }
  // The replay's store starts as the recorded one: a store of ours is emptied, anything else
  // named by mistake is left alone.
  if (!plat::PrefStore::RemoveForFreshStart(options_.prefs, why)) {
    std::fprintf(stderr, "gloomrun: --prefs %s cannot take the replay's preferences: %s; it is left as it is\n",
                 options_.prefs.c_str(), why.c_str());
    return false;
  }
  return true;
}

bool Game::UseTemporaryStore(const char* run) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string dir = (fs::temp_directory_path(ec) / ("gloomrun-" + std::string(run) + "-XXXXXX")).string();
  if (ec || !mkdtemp(dir.data())) {
    std::fprintf(stderr, "gloomrun: cannot make a temporary folder for the %s's preferences\n", run);
    return false;
  }
  temp_store_dir_ = dir;
  options_.prefs = (fs::path(dir) / "prefs.sqlite").string();
  return true;
}

bool Game::StartRecording(const std::string& scene) {
  namespace fs = std::filesystem;
  const std::string data_dir = fs::path(plat::PrefStore::Instance().Path()).parent_path().string();
  std::string path = options_.record;
  if (path.empty() && !replaying_ && !options_.headless && !data_dir.empty() && RecordAlways(data_dir)) {
    // Every session, the newest ten kept.
    const fs::path dir = fs::path(data_dir) / "recordings";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<fs::path> old;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.path().filename().string().rfind("session-", 0) == 0) old.push_back(entry.path());
    std::sort(old.begin(), old.end());
    for (size_t i = 0; i + 9 < old.size(); ++i) fs::remove(old[i], ec);
    path = (dir / ("session-" + FileStamp() + ".jsonl")).string();
  }
  if (path.empty()) return true;
  json prefs = json::object();
  for (const plat::PrefStore::Entry& e : plat::PrefStore::Instance().Entries())
    prefs[e.key] = e.text ? json(e.str) : json(e.number);
  const std::string stamp = FileStamp();
  const json header = {{"recording", 1},
                       {"game", "gloomrun"},
                       {"version", GLOOMRUN_VERSION},
                       {"started", stamp},
                       {"seed", options_.seed},
                       {"scene", scene},
                       {"screen", {plat::Camera::ScreenWidth(), plat::Camera::ScreenHeight()}},
                       {"checksum_every", kChecksumEvery},
                       {"web_answers", true},
                       {"settings", PlaySettings()},
                       {"prefs", prefs}};
  std::string why;
  if (!recorder_.Open(path, header, why)) {
    std::fprintf(stderr, "gloomrun: %s\n", why.c_str());
    return false;
  }
  errors_at_start_ = plat::ErrorCount();
  // A recording kept after trouble goes beside the session's log, to be sent with it.
  const std::string keep_dir =
      !plat::LogFilePath().empty() ? fs::path(plat::LogFilePath()).parent_path().string() : data_dir;
  if (!keep_dir.empty()) {
    recorder_.KeepOnTroubleAs((fs::path(keep_dir) / ("replay-" + stamp + ".jsonl")).string());
    if (!options_.headless) KeepRecordingOnCrash(fs::absolute(path).string(), recorder_.KeepPath());
  }
  return true;
}

void Game::EndRecording(long frames, const std::string& reason, bool trouble) {
  if (!recorder_.IsOpen()) return;
  recorder_.End(frames, reason);
  KeepRecordingOnCrash("", "");
  if (trouble || plat::ErrorCount() > errors_at_start_) recorder_.Keep();
}

long Game::ReplayFrames() const {
  if (options_.frames > 0) return options_.frames;
  return script_.EndFrame() >= 0 ? script_.EndFrame() : script_.LastFrame();
}

bool Game::StepFrame(long frame) {
  recorder_.Arm(frame);
  PlayInput(frame);
  recorder_.Disarm();
  recorder_.BeforeStep(frame);
  plat::Eng().Step();
  audio_->HoldMusic(plat::Ads::Showing());  // an advert is watched in silence
  audio_->Advance(plat::Time::kFrameTime);
  recorder_.AfterStep(frame);
  return !replaying_ || CheckReplay(frame);
}

bool Game::CheckReplay(long frame) {
  const auto& checks = script_.Checks();
  while (next_check_ < checks.size() && checks[next_check_].frame <= frame) {
    const InputScript::Check& c = checks[next_check_++];
    if (c.frame < frame) continue;
    const json now = StateChecksum();
    if (now["check"] == c.hash) {
      ++checks_matched_;
      continue;
    }
    diverged_at_ = frame;
    divergence_ = ChecksumDifference(c.parts, now["parts"]);
    if (divergence_.empty()) divergence_ = "the checksum";
    return false;
  }
  return true;
}

bool Game::FinishReplay(long frames) {
  const auto& checks = script_.Checks();
  const long recorded = script_.EndFrame() >= 0 ? script_.EndFrame() : script_.LastFrame();
  if (diverged_at_ < 0 && options_.frames <= 0) {
    if (frames < recorded) {
      diverged_at_ = frames;
      divergence_ = "the replay ended after frame " + std::to_string(frames) + ", the recording after frame " +
                    std::to_string(recorded);
    } else if (script_.EndReason() == "quit" && !plat::Application::QuitRequested()) {
      diverged_at_ = frames;
      divergence_ = "the recorded game asked to quit after this frame, the replay did not";
    }
  }
  if (diverged_at_ >= 0) {
    std::fprintf(stderr, "gloomrun: the replay of %s diverged at frame %ld: %s differ from the recording\n", options_.replay.c_str(),
                 diverged_at_, divergence_.c_str());
    return false;
  }
  std::fprintf(stderr, "gloomrun: the replay of %s matched: %ld of %zu checksums over %ld frames\n",
               options_.replay.c_str(), checks_matched_, checks.size(), frames);
  return true;
}

int Game::Run() {
  if (!StartServices()) return 2;
  const std::string scene = options_.scene.empty() ? FirstScene() : options_.scene;
  if (!plat::Eng().SceneExists(scene)) {
    std::fprintf(stderr, "gloomrun: unknown scene \"%s\" (no %s)\n", scene.c_str(),
                 plat::ScenePath(scene).c_str());
    return 1;
  }
  if (!StartRecording(scene)) return 2;
  const bool loaded = plat::Eng().LoadSceneNow(scene);
  MarkStartUp("scene");
  if (!loaded) {
    std::fprintf(stderr, "gloomrun: the scene \"%s\" could not be loaded; see the errors above\n", scene.c_str());
    TellPlayer(plat::Eng().SceneError());
    return 1;
  }
  // The window, begun at the start on a thread of its own, is taken up here: the scene loaded
  // meanwhile without it, as in a headless run, and its first frame is stepped once it is open.
  if (!options_.headless && !OpenGameWindow()) return 2;
  MarkStartUp("window");
  int code = options_.headless ? RunHeadless() : RunWindow();
  if (code == 0 && plat::Trace::Failed()) {
    std::fprintf(stderr, "gloomrun: the trace %s could not be written whole\n", options_.trace.c_str());
    code = 1;
  }
  return code;
}

// A fault the game cannot play on from: on standard error, and in a window a message box,
// since a player who started the game from the desktop sees no terminal.
void Game::TellPlayer(const std::string& message) {
  if (message.empty()) return;
  std::fprintf(stderr, "gloomrun: %s\n", message.c_str());
  if (options_.headless) return;
  // The cause on a line of its own: it names the file and the place.
  std::string text = message;
  if (size_t colon = text.find(": "); colon != std::string::npos) text.replace(colon, 2, ":\n\n");
  if (renderer_) renderer_->WaitForWindowThread();  // a message box is SDL's video too
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Gloomrun", text.c_str(), nullptr);
}

// A scene that failed to load while playing leaves nothing to play in.
bool Game::SceneFailed() {
  const std::string& error = plat::Eng().SceneError();
  if (error.empty()) return false;
  TellPlayer(error);
  return true;
}

// Scripted input and the autoplayer act before the frame they belong to.
void Game::PlayInput(long frame) {
  script_.Apply(frame);
  if (options_.bot) bot_.Apply(frame);
}

namespace {
// Longer than any request's own total timeout: the wait ends by the request's, not by this.
constexpr double kHeadlessWebWait = 60;
}  // namespace

int Game::RunHeadless() {
  double total_ms = 0;
  long frames = 0;
  const long limit = replaying_ ? ReplayFrames() : options_.frames;
  for (long f = 0; f < limit; ++f) {
    // A web request started in one frame is answered before the next, so that a headless run
    // repeats exactly; its own timeouts bound the wait, and the frame cost leaves it out.
    plat::Http::WaitFinished(kHeadlessWebWait);
    auto t0 = std::chrono::steady_clock::now();
    scene_loaded_ = false;
    const bool same = StepFrame(f + 1);
    runs_.Observe(f + 1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total_ms += ms;
    frame_stats_.Add(ms, scene_loaded_, f + 1);
    frame_log_.Write(f + 1, 1, ms, 0, 0);  // nothing is drawn or presented headless
    plat::PrefStore::Instance().HandOver();  // between frames, outside the frame's cost
    ++frames;
    if (!same) break;  // the replay diverged here: what follows would tell nothing
    if (SceneFailed()) break;  // a broken scene leaves nothing to play in
    if (plat::Application::QuitRequested()) break;  // the game asked to end: stop after this frame
  }
  const bool replay_ok = !replaying_ || FinishReplay(frames);
  EndRecording(frames, plat::Application::QuitRequested() ? "quit" : "frames", false);
  json summary = Summary(frames, frames > 0 ? total_ms / double(frames) : 0);
  if (replaying_)
    summary["replay"] = {{"checks", checks_matched_},
                         {"diverged_at", diverged_at_ >= 0 ? json(diverged_at_) : json(nullptr)},
                         {"difference", divergence_}};
  std::printf("%s\n", summary.dump().c_str());
  std::fflush(stdout);
  if (!plat::Eng().SceneError().empty()) return 1;
  return replay_ok ? 0 : 3;
}

// Keys for development: F2 starts the scrolling view as the start trigger would.
void Game::DeveloperKeys(long next_frame) {
  if (input_->KeyPressed(SDL_SCANCODE_F2))
    if (CameraManager* cam = CameraManager::cameraManager_instance.get()) {
      cam->start_camera_movement = true;
      recorder_.DevKey(next_frame, "start_view");
    }
}

// What one window session keeps from one drawn frame to the next.
int Game::RunWindow() {
  window_ = std::make_unique<WindowRun>(StartWindowRun());
#ifdef __EMSCRIPTEN__
  window_->host_paces = true;
  HandFramesToBrowser(*this);  // app/web/page.cpp: never returns
#endif
  while (WindowFrame()) {
  }
  return EndWindow();
}

bool Game::WindowFrame() {
  WindowRun& run = *window_;
  if (!PumpWindow(run)) return false;
  const int steps = WindowSteps(run);
  const auto step_start = WindowRun::clock::now();
  if (!StepWindowFrames(run, steps)) {
    run.scene_failed = true;
    return false;
  }
  const auto draw_start = WindowRun::clock::now();
  DrawWindowFrame(run, steps, step_start, draw_start);
  plat::PrefStore::Instance().HandOver();  // the frame is shown: the store's writer may run
  if (WindowRunOver(run)) return false;
  if (!run.host_paces) PaceWindow(run);
  return true;
}

int Game::EndWindow() {
  WindowRun& run = *window_;
  if (run.scene_failed) return 1;  // its recording was ended where the scene failed
  if (replaying_ && !FinishReplay(run.frames)) run.code = 3;
  EndRecording(run.frames, run.end_reason, run.code != 0);
  return run.code;
}

long Game::WindowFrames() const { return window_ ? window_->frames : 0; }

Game::WindowRun Game::StartWindowRun() {
  constexpr int kMaxCatchUp = 4;  // frames run at most after a stall: no spiral
  // A replay may run faster or slower than real time; a session always runs at it.
  const double speed = replaying_ ? options_.speed : 1.0;
  WindowRun run(plat::Time::kFrameTime / speed, std::max(kMaxCatchUp, int(std::ceil(kMaxCatchUp * speed))));
  run.frame_time = plat::Time::kFrameTime / speed;
  run.replay_frames = replaying_ ? ReplayFrames() : -1;
  const char* uneven_env = SDL_getenv("GLOOMRUN_UNEVEN_FRAMES");
  run.uneven = uneven_env && std::string(uneven_env) == "1";
  run.last = WindowRun::clock::now();
  fade_.Clear();  // the first scene shows at once
  plat::SetCurrentFeedback(&feedback_);
  return run;
}

// The window's events and what the person does; false once the window closes or the game
// asks to quit.
bool Game::PumpWindow(WindowRun& run) {
  input_->PumpEvents();
  if (input_->QuitRequested() || plat::Application::QuitRequested()) {
    run.end_reason = plat::Application::QuitRequested() ? "quit" : "window closed";
    plat::PrefStore::Instance().Checkpoint();
    return false;
  }
  if (input_->ToggleFullscreenPressed()) {
    renderer_->SetFullscreen(!renderer_->IsFullscreen());
    RememberFullscreen(renderer_->IsFullscreen(), options_.prefs);
    plat::PrefStore::Instance().SetInt(Prefs::kFullscreen, renderer_->IsFullscreen() ? 1 : 0);
  }
  // F12: what the window shows, into the pictures folder, and a word on screen once it is taken.
  if (input_->KeyPressed(SDL_SCANCODE_F12)) {
    const std::string path = plat::NewScreenshotPath();
    renderer_->RequestWindowShot(path);
    plat::LogInfo("Screenshot: " + path);
    screenshot_note_ = "Screenshot saved: " + std::filesystem::path(path).filename().string();
    screenshot_note_frames_ = -1;
  }
  // Going to the background: the store's journal is folded in while nobody plays.
  if (input_->FocusLost()) plat::PrefStore::Instance().Checkpoint();
  input_->SetViewMapping(renderer_->Mapping());
  run.single_step = 0;
  if (replaying_) {
    // Watching a replay: the recording plays, the keys only pause it (Space) and step it
    // frame by frame while paused (Right).
    if (input_->KeyPressed(SDL_SCANCODE_SPACE)) run.paused = !run.paused;
    if (run.paused && input_->KeyPressed(SDL_SCANCODE_RIGHT)) run.single_step = 1;
  } else {
    // What the person does reaches the game here, before the frames it belongs to: the
    // recorder notes every click and key for the next frame to run.
    recorder_.Arm(run.frames + 1);
    DeveloperKeys(run.frames + 1);
    plat::UI::HandleInput(*input_);
    ApplyPlayerControls(*input_);
    recorder_.Disarm();
  }
  return true;
}

// How many frames run before this drawing, from the real time since the last one; the scene
// fade moves on by that real time.
int Game::WindowSteps(WindowRun& run) {
  const auto now = WindowRun::clock::now();
  FrameClock::Tick tick = run.frame_clock.Advance(std::chrono::duration<double>(now - run.last).count());
  run.last = now;
  run.pass_start = now;
  // A screenshot run steps exactly one frame per drawing, so its picture does not depend
  // on the machine's speed.
  if (!options_.screenshot.empty()) tick = {1, plat::Time::kFrameTime};
  // Before the steps: a scene they load is drawn black first.
  fade_.Advance(tick.real_seconds);
  // A hit-stop holds the game's frames for a moment: the world freezes on the blow, then
  // runs on with the very frames it would have run, only later.
  const bool held = feedback_.Holding();
  feedback_.Advance(float(tick.real_seconds));
  if (held) {
    run.frame_clock.Drop();
    return 0;
  }
  if (!run.paused) return tick.steps;
  run.frame_clock.Drop();
  return run.single_step;
}

// Runs the frames; false when a scene failed to load (the session then ends at once).
bool Game::StepWindowFrames(WindowRun& run, int steps) {
  for (int i = 0; i < steps; ++i) {
    if (replaying_ && run.frames >= run.replay_frames) {
      run.replay_over = true;
      break;
    }
    const bool same = StepFrame(run.frames + 1);
    ++run.frames;
    if (!same) {
      run.replay_over = true;
      break;
    }
    if (SceneFailed()) {
      EndRecording(run.frames, "scene failed", true);
      return false;
    }
    if (options_.frames > 0 && run.frames >= options_.frames) break;
    if (plat::Application::QuitRequested()) break;
  }
  recorder_.Flush();
  return true;
}

void Game::DrawWindowFrame(WindowRun& run, int steps, WindowRun::clock::time_point step_start,
                           WindowRun::clock::time_point draw_start) {
  plat::DrawScene(*renderer_);
  plat::UI::Draw(*renderer_);
  DrawSceneFade();
  DrawScreenshotNote();
  renderer_->EndFrame();
  const bool last = options_.frames > 0 && run.frames >= options_.frames;
  if (last && !options_.window_shot.empty()) renderer_->RequestWindowShot(options_.window_shot);
  const auto present_start = WindowRun::clock::now();
  if (!run.drawn_once) MarkStartUp("drawn");
  renderer_->Present();
  if (frame_log_.IsOpen()) {
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    const auto presented = WindowRun::clock::now();
    if (!run.drawn_once) {
      frame_log_.Note("first frame drawn " + std::to_string(ms(started_, presented)) + " ms after start");
      frame_log_.Note("start-up steps, ms after start:" + start_up_steps_);
    }
    frame_log_.Write(run.frames, steps, ms(step_start, draw_start), ms(draw_start, present_start),
                     ms(present_start, presented));
  }
  run.drawn_once = true;
}

// Whether the session ends after this drawing: the replay is over, or the frames asked for
// have run (a screenshot run saves its picture then).
bool Game::WindowRunOver(WindowRun& run) {
  if (run.replay_over) {
    run.end_reason = "replay over";
    return true;
  }
  if (options_.frames > 0 && run.frames >= options_.frames) {
    if (!options_.screenshot.empty() && !renderer_->SaveScreenshot(options_.screenshot)) run.code = 1;
    return true;
  }
  return false;
}

// Waits out the rest of the frame when the screen does not (no vsync), instead of spinning.
void Game::PaceWindow(WindowRun& run) {
  if (run.uneven) {
    const uint32_t r = (run.jitter = run.jitter * 1664525u + 1013904223u) >> 24;
    if (r < 40) SDL_Delay(r * 90 / 40);
    if (r > 200) return;
  }
  if (!renderer_->HasVsync()) {
    const double spent = std::chrono::duration<double>(WindowRun::clock::now() - run.pass_start).count();
    if (spent < run.frame_time) SDL_Delay(Uint32((run.frame_time - spent) * 1000));
  }
}

// A short word that a screenshot was taken, from the frame after it (so it is not in it).
void Game::DrawScreenshotNote() {
  if (screenshot_note_frames_ < 0) {
    screenshot_note_frames_ = 150;
    return;
  }
  if (screenshot_note_frames_ == 0) return;
  --screenshot_note_frames_;
  int w = 0, h = 0;
  renderer_->MeasureText(screenshot_note_, 8, w, h);
  const float x = float(renderer_->ScreenWidth() - w) / 2, y = 4;
  renderer_->DrawRectUI(x - 4, y - 2, float(w + 8), float(h + 4), {12, 10, 18, 220});
  renderer_->DrawTextUI(screenshot_note_, x, y, 8, {255, 216, 102, 255});
}

// A new scene comes in from black: the frame that built it may have stalled the window, and
// the fade keeps that from showing as a jump. It is drawing only, in real time, so the game's
// frames (and a headless run) are the same with or without it.
void Game::DrawSceneFade() {
  const double shade = fade_.Shade();
  if (shade <= 0) return;
  renderer_->DrawRectUI(0, 0, float(renderer_->ScreenWidth()), float(renderer_->ScreenHeight()),
                        {0, 0, 0, uint8_t(std::lround(shade * 255))});
}
