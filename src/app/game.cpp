#include "app/game.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/graphics_quality.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/scene_view.h"
#include "platform/services.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "actors/enemy.h"
#include "actors/player.h"
#include "menus/first_run.h"
#include "menus/menu_gui.h"
#include "platform/services.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"
#include "world/camera_manager.h"
#include "world/level_info.h"
#include "world/tile_generation.h"

using nlohmann::json;

namespace {
// The window's fullscreen choice is the player's, kept beside the preferences (it is no game
// progress, so it stays out of the preference store).
std::string WindowFile() { return plat::UserDataDir() + "window.json"; }
}  // namespace

bool FullscreenRemembered() {
  json data;
  if (!plat::ReadJsonFile(WindowFile(), data) || !data.is_object()) return false;
  auto it = data.find("fullscreen");
  return it != data.end() && it->is_boolean() && it->get<bool>();
}

void RememberFullscreen(bool on) {
  if (FILE* f = std::fopen(WindowFile().c_str(), "w")) {
    std::fprintf(f, "{\"fullscreen\": %s}\n", on ? "true" : "false");
    std::fclose(f);
  }
}

std::string FirstScene() {
  return plat::Eng().SceneExists("MainMenu") ? "MainMenu" : "DarkCastle";
}

Game::Game(Options options) : options_(std::move(options)), started_(std::chrono::steady_clock::now()) {}

Game::~Game() {
  plat::Eng().Reset();
  plat::Http::Shutdown();
  plat::PrefStore::Instance().Close();
  plat::SetCurrentRenderer(nullptr);
  renderer_.reset();
  audio_.reset();
  plat::Trace::Close();
  plat::CloseLogFile();
}

bool Game::StartServices() {
  if (!options_.trace.empty() && !plat::Trace::Open(options_.trace)) return false;
  plat::Random::Seed(options_.seed);
  plat::Layers::Load();
  // The preference store, and the log file beside it.
  plat::PrefStore& prefs = plat::PrefStore::Instance();
  prefs.Open(options_.prefs);
  for (auto& [key, value] : options_.pref_ints) prefs.SetInt(key, value);
  for (auto& [key, value] : options_.pref_texts) prefs.SetString(key, value);
  if (!options_.input.empty()) {
    std::string why;
    if (!script_.Load(options_.input, why)) {
      std::fprintf(stderr, "gloomrun: %s\n", why.c_str());
      return false;
    }
  }
  // The log and the analytics file live beside the store in use, so a run given a store of
  // its own (tests, soak runs) never writes into the player's files.
  std::filesystem::path dir = std::filesystem::path(prefs.Path()).parent_path();
  if (dir.empty()) dir = ".";
  if (!options_.headless || !options_.prefs.empty()) plat::OpenLogFile((dir / "gloomrun.log").string());
  plat::Analytics::SetFile((dir / "analytics.jsonl").string());
  plat::Eng().OnSceneLoaded([this](const std::string&) {
    plat::PrefStore::Instance().Checkpoint();
    scene_loaded_ = true;
    fade_left_ = kSceneFadeSeconds;
  });
  if (!options_.frame_log.empty() && !frame_log_.Open(options_.frame_log)) {
    std::fprintf(stderr, "gloomrun: cannot write the frame log %s\n", options_.frame_log.c_str());
    return false;
  }

  audio_ = std::make_unique<plat::Audio>();
  audio_->Init(options_.headless);
  renderer_ = std::make_unique<plat::Renderer>();
  if (!options_.headless) {
    // Unless a video driver is chosen, SDL falls back to its invisible offscreen driver when no
    // display can be reached: the game would then run in a window nobody sees. Only real
    // displays count.
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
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
    if (FullscreenRemembered()) renderer_->SetFullscreen(true);
  }
  renderer_->LoadSheets();
  plat::SetCurrentRenderer(renderer_.get());
  plat::Camera::SetScreenSize(renderer_->ScreenWidth(), renderer_->ScreenHeight());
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
  if (scene != "MainMenu") StandInForShopFirstStart();
  if (!plat::Eng().LoadSceneNow(scene)) {
    std::fprintf(stderr, "gloomrun: the scene \"%s\" could not be loaded; see the errors above\n", scene.c_str());
    TellPlayer(plat::Eng().SceneError());
    return 1;
  }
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
  for (long f = 0; f < options_.frames; ++f) {
    // A web request started in one frame is answered before the next, so that a headless run
    // repeats exactly; its own timeouts bound the wait, and the frame cost leaves it out.
    plat::Http::WaitFinished(kHeadlessWebWait);
    auto t0 = std::chrono::steady_clock::now();
    scene_loaded_ = false;
    PlayInput(f + 1);
    plat::Eng().Step();
    runs_.Observe(f + 1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total_ms += ms;
    frame_stats_.Add(ms, scene_loaded_);
    audio_->Advance(plat::Time::kFrameTime);
    ++frames;
    if (SceneFailed()) break;  // a broken scene leaves nothing to play in
    if (plat::Application::QuitRequested()) break;  // the game asked to end: stop after this frame
  }
  json summary = Summary(frames, frames > 0 ? total_ms / double(frames) : 0);
  std::printf("%s\n", summary.dump().c_str());
  std::fflush(stdout);
  return plat::Eng().SceneError().empty() ? 0 : 1;
}

// Keys for development: F2 starts the scrolling view as the start trigger would.
void Game::DeveloperKeys() {
  if (input_->KeyPressed(SDL_SCANCODE_F2))
    if (CameraManager* cam = CameraManager::cameraManager_instance.get()) cam->start_camera_movement = true;
}

int Game::RunWindow() {
  using clock = std::chrono::steady_clock;
  constexpr double kFrame = plat::Time::kFrameTime;
  constexpr int kMaxCatchUp = 4;  // frames run at most after a stall: no spiral
  double owed = 0;
  auto last = clock::now();
  long frames = 0;
  bool drawn_once = false;
  fade_left_ = 0;  // the first scene shows at once
  while (true) {
    input_->PumpEvents();
    if (input_->QuitRequested() || plat::Application::QuitRequested()) {
      plat::PrefStore::Instance().Checkpoint();
      break;
    }
    if (input_->ToggleFullscreenPressed()) {
      renderer_->SetFullscreen(!renderer_->IsFullscreen());
      RememberFullscreen(renderer_->IsFullscreen());
    }
    // Going to the background: the store's journal is folded in while nobody plays.
    if (input_->FocusLost()) plat::PrefStore::Instance().Checkpoint();
    input_->SetViewMapping(renderer_->Mapping());
    DeveloperKeys();
    plat::UI::HandleInput(*input_);
    ApplyPlayerControls(*input_);
    auto now = clock::now();
    owed += std::chrono::duration<double>(now - last).count();
    last = now;
    // A screenshot run steps exactly one frame per drawing, so its picture does not depend
    // on the machine's speed.
    int steps = options_.screenshot.empty() ? int(owed / kFrame) : 1;
    if (steps > kMaxCatchUp) {
      steps = kMaxCatchUp;
      owed = 0;
    } else {
      owed -= steps * kFrame;
      if (owed < 0) owed = 0;
    }
    const auto step_start = clock::now();
    for (int i = 0; i < steps; ++i) {
      PlayInput(frames + 1);
      plat::Eng().Step();
      ++frames;
      if (SceneFailed()) return 1;
      if (options_.frames > 0 && frames >= options_.frames) break;
      if (plat::Application::QuitRequested()) break;
    }
    audio_->Advance(steps * kFrame);
    const auto draw_start = clock::now();
    plat::DrawScene(*renderer_);
    plat::UI::Draw(*renderer_);
    DrawSceneFade(std::chrono::duration<double>(clock::now() - now).count());
    renderer_->EndFrame();
    const bool last = options_.frames > 0 && frames >= options_.frames;
    if (last && !options_.window_shot.empty()) renderer_->RequestWindowShot(options_.window_shot);
    const auto present_start = clock::now();
    renderer_->Present();
    if (frame_log_.IsOpen()) {
      auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
      const auto presented = clock::now();
      if (!drawn_once) frame_log_.Note("first frame drawn " + std::to_string(ms(started_, presented)) + " ms after start");
      frame_log_.Write(frames, steps, ms(step_start, draw_start), ms(draw_start, present_start),
                       ms(present_start, presented));
    }
    drawn_once = true;
    if (options_.frames > 0 && frames >= options_.frames) {
      if (!options_.screenshot.empty() && !renderer_->SaveScreenshot(options_.screenshot)) return 1;
      break;
    }
    // Without vsync, wait out the rest of the frame instead of spinning.
    if (!renderer_->HasVsync()) {
      const double spent = std::chrono::duration<double>(clock::now() - now).count();
      if (spent < kFrame) SDL_Delay(Uint32((kFrame - spent) * 1000));
    }
  }
  return 0;
}

// A new scene comes in from black: the frame that built it may have stalled the window, and
// the fade keeps that from showing as a jump. It is drawing only, in real time, so the game's
// frames (and a headless run) are the same with or without it.
void Game::DrawSceneFade(double frame_seconds) {
  if (fade_left_ <= 0) return;
  const double shade = std::clamp(fade_left_ / kSceneFadeSeconds, 0.0, 1.0);
  renderer_->DrawRectUI(0, 0, float(renderer_->ScreenWidth()), float(renderer_->ScreenHeight()),
                        {0, 0, 0, uint8_t(std::lround(shade * 255))});
  // A stall counts as one frame, so the fade is seen however long the load took.
  fade_left_ -= std::min(frame_seconds, double(plat::Time::kFrameTime));
}

json Game::Summary(long frames, double ms_per_frame) const {
  plat::Engine& eng = plat::Eng();
  json s;
  s["scene"] = eng.SceneName();
  s["frames"] = frames;
  s["seed"] = options_.seed;
  LevelManager* level = LevelManager::levelManager_instance.get();
  s["state"] = level ? json(LevelManager::LevelStateText(level->state)) : json(nullptr);
  s["score"] = level ? level->score : 0;
  s["time_scale"] = eng.time().timeScale;
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  s["camera_x"] = cam ? cam->object->Position().x : 0.f;
  s["camera_speed"] = cam ? cam->MovementSpeed() : 0.f;
  s["chunks_spawned"] = Tile_Generation::spawned_count;
  s["chunks_destroyed"] = Camera_Collision::destroyed_count;
  s["objects"] = eng.ObjectCount();
  json live = json::object();
  for (const auto& o : eng.Objects())
    if (!o->IsDestroyed() && o->tag != "Untagged") live[o->tag] = live.value(o->tag, 0) + 1;
  s["live"] = live;
  Player* player = Player::player_instance.get();
  s["player_health"] = player ? json(player->entity_health) : json(nullptr);
  s["coins"] = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  s["game_overs"] = level ? level->GameOverCalls() : 0;
  s["kills"] = Enemy::kills;
  s["runs"] = runs_.Runs();
  float hint_opacity = 0;
  const Level_Info* hints = Level_Info::level_info_instance.get();
  const char* hint = hints ? hints->ShownHint(hint_opacity) : nullptr;
  s["hint"] = hint ? json(hint) : json(nullptr);
  s["hint_opacity"] = hint ? json(hint_opacity) : json(nullptr);
  s["graphics_quality"] = plat::GraphicsQuality::Level();
  s["volume_db"] = {{"sound", audio_->GetMixerParameter("sound")}, {"music", audio_->GetMixerParameter("music")}};
  MenuGUI* menu = MenuGUI::menuGUI_instance.get();
  const std::string page = menu ? menu->ShownPageName() : "";
  s["menu_page"] = page.empty() ? json(nullptr) : json(page);
  json labels = json::object();
  for (const auto& o : eng.Objects()) {
    if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    if (const auto* label = o->GetComponent<plat::Label>(); label && label->enabled) labels[o->name] = label->text;
  }
  s["labels"] = labels;
  s["quit"] = plat::Application::QuitRequested();
  s["errors"] = plat::ErrorCount();
  s["ms_per_frame"] = ms_per_frame;
  s["frame_ms"] = frame_stats_.Json();
  return s;
}
