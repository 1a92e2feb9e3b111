#pragma once
// Fronts of the outside services: settings, advertising and analytics.
//
// Advertising and analytics are local stand-ins behind the interfaces the game uses: the
// advertising front keeps its state and reports every call to the trace; analytics appends
// each event as a JSON line to a file in the user data folder (and to the trace).
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace plat {

// Settings that are ids, codes or addresses: assets/settings.json, each overridable by an
// environment variable GLOOMRUN_<KEY IN UPPER CASE>.
class Settings {
 public:
  static std::string Text(const std::string& key, const std::string& fallback = "");
  static void Reload();
};

class Ads {
 public:
  enum class Result { Failed, Skipped, Finished };
  static constexpr const char* kDefaultPlacement = "video";
  static void Initialize(const std::string& game_id);
  static bool IsInitialized();
  static const std::string& GameId();
  // Whether an advert of the placement is ready (the default placement when empty).
  static bool IsReady(const std::string& placement = "");
  // Shows an advert; the result reaches `done` on the game thread.
  static void Show(const std::string& placement = "", std::function<void(Result)> done = nullptr);
  // The stand-in's advert screen, when one is showing (the app draws it and closes it).
  static bool Showing();
  static void Close(Result result);
  static void Reset();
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
  static void Reset();
};

}  // namespace plat
