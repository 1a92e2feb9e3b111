#pragma once
// Fronts of the outside services: settings, advertising and analytics.
//
// Advertising and analytics are local stand-ins behind the interfaces the game uses: the
// advertising front keeps its state and reports every call to the trace; analytics appends
// each event as a JSON line to a file in the user data folder (and to the trace).
//
// What they keep is the running game's, held by the engine (Engine::State): scene loads keep
// it, so the advert pacing and the analytics session count the whole session, and the
// engine's Reset starts all of it afresh.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace plat {

// Settings that are ids, codes or addresses: settings.json in the data folder, each overridable by an
// environment variable <the identity's prefix><KEY IN UPPER CASE>.
class Settings {
 public:
  static std::string Text(const std::string& key, const std::string& fallback = "");
  // The environment variable that overrides `key`; empty when the application reads none.
  static std::string EnvironmentName(const std::string& key);
  // The value as the data folder's settings file gives it, whatever the environment says.
  static std::string FileText(const std::string& key);
  static void Reload();
};

// The advertising stand-in. After Initialize the default placement and "rewardedVideo" become
// ready a short while later (setting "ads_ready_seconds", default 1.5 s of real time). Show
// puts up a full-screen advert screen of our own (the template "Advert_Screen", kept across
// scene loads) and pauses the game beneath it; the screen reports the result through
// Close, which calls `done` on the game thread. With the setting "ads_fail" set to "1" or
// "true" every show fails at once (tests reach every result that way). Game ids are never
// written to the log or the trace: they are settings of the build.
//
// The default placement (the advert after a run) is paced as ad networks pace interstitials:
// the session's first asks are never filled ("ads_interstitial_free_runs", default 1: none
// after the first run), and one comes at most every "ads_interstitial_interval_seconds"
// (default 180 s of real time, counted from the first initialisation and from each one's end).
// "ads_interstitial_desktop" set to "0" turns the placement off in desktop builds. The
// rewarded video is not paced: the player asks for it.
class Ads {
 public:
  enum class Result { Failed, Skipped, Finished };
  static constexpr const char* kDefaultPlacement = "video";
  static constexpr const char* kRewardedPlacement = "rewardedVideo";
  // Initialising again with the same id changes nothing; another id starts over.
  static void Initialize(const std::string& game_id);
  static bool IsInitialized();
  static const std::string& GameId();
  // Whether an advert of the placement is ready (the default placement when empty). An ask for
  // the default placement counts towards its pacing.
  static bool IsReady(const std::string& placement = "");
  // Shows an advert; the result reaches `done` on the game thread (at once when it fails).
  static void Show(const std::string& placement = "", std::function<void(Result)> done = nullptr);
  // Whether an advert screen is up, and which placement it shows.
  static bool Showing();
  static const std::string& ShowingPlacement();
  // Ends the advert on screen with a result (the advert screen calls it).
  static void Close(Result result);
  static const char* ResultText(Result result);
  // The advert screen went away without a result (the game ended under it): the advert is
  // over, reported as failed, and its callback is dropped, since its owner may be gone too.
  static void ScreenGone();
};

// Opening a web link in the player's browser (SDL_OpenURL). Every link asked for is traced as
// kind "url" with its address; only http and https addresses are opened (anything else is
// logged and refused). The browser is launched only once enabled (window mode): headless runs
// and tests trace the link and open nothing.
class WebLink {
 public:
  static bool Open(const std::string& url);
  static void EnableLaunch(bool on);
};

// Asking the application to end: the window closes at the end of the frame (the store
// checkpointed first); a headless run stops there and prints its summary.
class Application {
 public:
  static void Quit();
  static bool QuitRequested();
};

class Analytics {
 public:
  static void Initialize();
  static bool IsInitialized();
  enum class Progression { Start, Fail };
  static void ProgressionEvent(Progression status, const std::string& level1, const std::string& level2,
                               std::optional<int> score = std::nullopt);
  static void DesignEvent(const std::string& text);
  // Where events are written (default: analytics.jsonl in the user data folder).
  static void SetFile(const std::string& path);
  static int EventCount();
};

}  // namespace plat
