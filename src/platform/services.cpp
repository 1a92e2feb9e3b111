/*
 * Keeps the state behind settings, adverts and analytics in function-level statics, each made on
 * first use. A settings lookup tries the environment, then the JSON file read once, then the
 * caller's fallback. An advert runs from Show to Close, with the caller's callback held in
 * between. Analytics events all go through Send, which counts and traces them and, once
 * initialised, appends them to a file.
 */
#include "platform/services.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/trace.h"

using nlohmann::json;

namespace plat {

// ---------------------------------------------------------------- settings

namespace {
// Kept outside SettingsData so that Reload can clear it.
bool g_settings_loaded = false;
json& SettingsData() {
  static json data;
  bool& loaded = g_settings_loaded;
  if (!loaded) {
    // Set before the read, so a missing or broken file is logged once and not read again at every
    // lookup until Reload.
    loaded = true;
    std::string why;
    const std::string path = AssetPath("settings.json");
    if (!ReadJsonFile(path, data, &why) || !data.is_object()) {
      LogError("Cannot read the settings " + path + ": " + (why.empty() ? "expected an object" : why));
      data = json::object();
    }
  }
  return data;
}
}  // namespace

// The key "ad_id" is looked up first as GLOOMRUN_AD_ID. An empty variable counts as unset, and a
// value in the file that is not a string gives the fallback.
std::string Settings::Text(const std::string& key, const std::string& fallback) {
  std::string env = "GLOOMRUN_" + key;
  std::transform(env.begin(), env.end(), env.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  if (const char* v = std::getenv(env.c_str()); v && *v) return v;
  const json& d = SettingsData();
  auto it = d.find(key);
  if (it != d.end() && it->is_string()) return it->get<std::string>();
  return fallback;
}

void Settings::Reload() {
  // The data goes before the flag: with the flag cleared first, this call would read the file and
  // then wipe it while it still counted as loaded.
  SettingsData() = json();
  g_settings_loaded = false;
}

// ---------------------------------------------------------------- advertising

namespace {
struct AdState {
  bool initialized = false;
  std::string game_id;
  bool showing = false;
  std::string placement;
  std::function<void(Ads::Result)> done;
};
AdState& Ad() {
  static AdState s;
  return s;
}
void TraceAd(const char* op, const std::string& placement) {
  if (Trace::Enabled()) Trace::Emit("ad", {{"op", op}, {"placement", placement}});
}
}  // namespace

void Ads::Initialize(const std::string& game_id) {
  Ad().initialized = true;
  Ad().game_id = game_id;
  // The id is a setting of the build: it stays out of traces and logs.
  if (Trace::Enabled()) Trace::Emit("ad", {{"op", "init"}});
}
bool Ads::IsInitialized() { return Ad().initialized; }
const std::string& Ads::GameId() { return Ad().game_id; }

// The stand-in always has an advert ready once initialised, and none while one is showing.
bool Ads::IsReady(const std::string& placement) { return Ad().initialized && !Ad().showing; }

// A refusal calls done with Failed before Show returns; otherwise done is kept until Close.
void Ads::Show(const std::string& placement, std::function<void(Result)> done) {
  const std::string p = placement.empty() ? kDefaultPlacement : placement;
  if (!IsReady(p)) {
    TraceAd("refused", p);
    if (done) done(Result::Failed);
    return;
  }
  Ad().showing = true;
  Ad().placement = p;
  Ad().done = std::move(done);
  TraceAd("show", p);
}

bool Ads::Showing() { return Ad().showing; }

void Ads::Close(Result result) {
  if (!Ad().showing) return;
  Ad().showing = false;
  // The state is cleared and the callback moved out before it runs, so done may call Show again
  // without its new advert being overwritten here.
  auto done = std::move(Ad().done);
  Ad().done = nullptr;
  TraceAd(result == Result::Finished ? "finished" : result == Result::Skipped ? "skipped" : "failed",
          Ad().placement);
  if (done) done(result);
}

// Drops a waiting callback without calling it.
void Ads::Reset() { Ad() = AdState{}; }

// ---------------------------------------------------------------- analytics

namespace {
struct AnalyticsState {
  bool initialized = false;
  std::string path;
  int events = 0;
};
AnalyticsState& An() {
  static AnalyticsState s;
  return s;
}
void Send(json event) {
  // Counted and traced even before Initialize; only the file needs it.
  ++An().events;
  if (Trace::Enabled()) Trace::Emit("analytics", event);
  if (!An().initialized) return;
  // The default is filled in at the first write, so a path given to SetFile before then is kept.
  if (An().path.empty()) An().path = UserDataDir() + "analytics.jsonl";
  FILE* f = std::fopen(An().path.c_str(), "a");
  if (!f) return;  // analytics must never disturb the game
  // Without indentation each event stays on one line, and invalid UTF-8 is replaced where dump
  // would otherwise throw.
  std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}
}  // namespace

void Analytics::Initialize() {
  An().initialized = true;
  if (Trace::Enabled()) Trace::Emit("analytics", {{"event", "initialize"}});
}
bool Analytics::IsInitialized() { return An().initialized; }
void Analytics::SetFile(const std::string& path) { An().path = path; }
int Analytics::EventCount() { return An().events; }
// Also forgets the path from SetFile and the initialised flag.
void Analytics::Reset() { An() = AnalyticsState{}; }

void Analytics::ProgressionEvent(Progression status, const std::string& level1, const std::string& level2,
                                 std::optional<int> score) {
  json e = {{"event", "progression"},
            {"status", status == Progression::Start ? "start" : "fail"},
            {"level1", level1},
            {"level2", level2}};
  // Left out when not given, so a score of 0 stays distinct from no score.
  if (score) e["score"] = *score;
  Send(std::move(e));
}

void Analytics::DesignEvent(const std::string& text) { Send({{"event", "design"}, {"text", text}}); }

}  // namespace plat
