#include "platform/services/services.h"

#include <nlohmann/json.hpp>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/core/app_identity.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/core/time_text.h"
#include "platform/diag/trace.h"

using nlohmann::json;

namespace plat {

// ---------------------------------------------------------------- settings

namespace {
// The data folder's settings file, read on first use after each engine reset (a new data
// folder is read afresh).
struct SettingsState : SubsystemState {
  bool loaded = false;
  json data;
};
json& SettingsData() {
  SettingsState& s = Engine::Get().State<SettingsState>();
  if (!s.loaded) {
    s.loaded = true;
    std::string why;
    const std::string path = AssetPath("settings.json");
    if (!ReadJsonFile(path, s.data, &why) || !s.data.is_object()) {
      LogError("Cannot read the settings " + path + ": " + (why.empty() ? "expected an object" : why));
      s.data = json::object();
    }
  }
  return s.data;
}
}  // namespace

std::string Settings::EnvironmentName(const std::string& key) {
  const std::string& prefix = App().env_prefix;
  if (prefix.empty()) return "";
  std::string env = key;
  std::transform(env.begin(), env.end(), env.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return prefix + env;
}

std::string Settings::Text(const std::string& key, const std::string& fallback) {
  if (const std::string env = EnvironmentName(key); !env.empty()) {
    if (const char* v = std::getenv(env.c_str()); v && *v) return v;
  }
  const json& d = SettingsData();
  auto it = d.find(key);
  if (it != d.end() && it->is_string()) return it->get<std::string>();
  return fallback;
}

std::string Settings::FileText(const std::string& key) {
  const json& d = SettingsData();
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : "";
}

void Settings::Reload() {
  SettingsState& s = Engine::Get().State<SettingsState>();
  s.loaded = false;
  s.data = json();
}

// ---------------------------------------------------------------- advertising

namespace {
// The advertising session: it lives as long as the running game (scene loads keep it, so the
// pacing counts the whole session) and ends with the engine's reset.
struct AdState : SubsystemState {
  bool initialized = false;
  std::string game_id;
  double ready_at = 0;  // real time (unscaled seconds) from which adverts are ready
  bool ready_traced = false;
  bool showing = false;
  std::string placement;
  std::function<void(Ads::Result)> done;
  Ref<Object> screen;
  // The pacing of the default placement over the session: how often it was asked for, and
  // since when the next one may come (the first initialisation, then each one's end).
  int default_asks = 0;
  bool paced_from_set = false;
  double paced_from = 0;
};
AdState& Ad() { return Engine::Get().State<AdState>(); }
void TraceAd(const char* op, const std::string& placement, const char* result = nullptr) {
  if (!Trace::Enabled()) return;
  json e = {{"op", op}};
  if (!placement.empty()) e["placement"] = placement;
  if (result) e["result"] = result;
  Trace::Emit("ad", std::move(e));
}
bool SettingOn(const std::string& key, const char* fallback = "0") {
  const std::string v = Settings::Text(key, fallback);
  return v == "1" || v == "true";
}
// A number of seconds or a count from the settings; a value that is not one in [0, limit)
// falls back.
double SettingNumber(const std::string& key, double fallback, double limit) {
  const std::string v = Settings::Text(key);
  char* end = nullptr;
  const double n = std::strtod(v.c_str(), &end);
  return !v.empty() && end && *end == '\0' && n >= 0 && n < limit ? n : fallback;
}
double ReadySeconds() { return SettingNumber("ads_ready_seconds", 1.5, 600); }
std::string Placement(const std::string& placement) {
  return placement.empty() ? Ads::kDefaultPlacement : placement;
}
// Phones and tablets show the advert after a run; a desktop build only when its setting says so.
bool DesktopBuild() {
  const std::string platform = SDL_GetPlatform();
  return platform != "Android" && platform != "iOS";
}
// Whether the pacing lets an advert of the default placement be shown now.
bool InterstitialAllowed(const AdState& ad) {
  if (DesktopBuild() && !SettingOn("ads_interstitial_desktop", "1")) return false;
  const double interval = SettingNumber("ads_interstitial_interval_seconds", 180, 86400);
  return !ad.paced_from_set || Eng().time().unscaled_time + 1e-9 >= ad.paced_from + interval;
}
bool Loaded(const AdState& ad) {
  return ad.initialized && !ad.showing && Eng().time().unscaled_time + 1e-9 >= ad.ready_at;
}
}  // namespace

void Ads::Initialize(const std::string& game_id) {
  AdState& ad = Ad();
  if (ad.initialized && ad.game_id == game_id) return;
  ad.initialized = true;
  ad.game_id = game_id;
  ad.ready_at = Eng().time().unscaled_time + ReadySeconds();
  ad.ready_traced = false;
  if (!ad.paced_from_set) {
    ad.paced_from_set = true;
    ad.paced_from = Eng().time().unscaled_time;
  }
  TraceAd("init", "");
}
bool Ads::IsInitialized() { return Ad().initialized; }
const std::string& Ads::GameId() { return Ad().game_id; }

bool Ads::IsReady(const std::string& placement) {
  AdState& ad = Ad();
  const std::string p = Placement(placement);
  // Every ask for the default placement is a chance for an advert (the game asks once as the
  // player leaves a finished run), whether or not one is loaded; the session's first few
  // are never filled.
  if (p == kDefaultPlacement) {
    ++ad.default_asks;
    if (ad.default_asks <= int(SettingNumber("ads_interstitial_free_runs", 1, 1000))) return false;
    if (!InterstitialAllowed(ad)) return false;
  }
  if (!Loaded(ad)) return false;
  if (!ad.ready_traced) {
    ad.ready_traced = true;
    TraceAd("ready", p);
  }
  return true;
}

void Ads::Show(const std::string& placement, std::function<void(Result)> done) {
  const std::string p = Placement(placement);
  AdState& ad = Ad();
  const bool fail = SettingOn("ads_fail");
  // Showing is not asking again: the ask that led here was counted.
  if (fail || !Loaded(ad) || (p == kDefaultPlacement && !InterstitialAllowed(ad))) {
    TraceAd("show", p);
    TraceAd("result", p, ResultText(Result::Failed));
    if (done) done(Result::Failed);
    return;
  }
  ad.showing = true;
  ad.placement = p;
  ad.done = std::move(done);
  TraceAd("show", p);
  Eng().time().overlay_pause = true;
  // The advert screen is data of the game's own; it outlives the scene it was shown over.
  Object* screen = Eng().Instantiate("Advert_Screen", Vec3());
  if (!screen) {
    Close(Result::Failed);
    return;
  }
  Eng().KeepAliveAcrossLoads(screen);
  ad.screen = screen;
}

bool Ads::Showing() { return Ad().showing; }
const std::string& Ads::ShowingPlacement() { return Ad().placement; }

const char* Ads::ResultText(Result result) {
  switch (result) {
    case Result::Finished: return "finished";
    case Result::Skipped: return "skipped";
    case Result::Failed: return "failed";
  }
  return "failed";
}

void Ads::Close(Result result) {
  AdState& ad = Ad();
  if (!ad.showing) return;
  ad.showing = false;
  Eng().time().overlay_pause = false;
  if (Object* screen = ad.screen.get(); screen && !screen->IsDestroyed()) Eng().Destroy(screen);
  ad.screen = nullptr;
  if (ad.placement == kDefaultPlacement) ad.paced_from = Eng().time().unscaled_time;
  auto done = std::move(ad.done);
  ad.done = nullptr;
  TraceAd("result", ad.placement, ResultText(result));
  if (done) done(result);
}

void Ads::ScreenGone() {
  AdState& ad = Ad();
  if (!ad.showing) return;
  ad.showing = false;
  ad.done = nullptr;
  ad.screen = nullptr;
  if (ad.placement == kDefaultPlacement) ad.paced_from = Eng().time().unscaled_time;
  Eng().time().overlay_pause = false;
  TraceAd("result", ad.placement, ResultText(Result::Failed));
}

// ---------------------------------------------------------------- web links

namespace {
// What the running application was asked: whether links may open the browser, whether it
// should end. Both are the engine's, gone with its reset.
struct ApplicationState : SubsystemState {
  bool launch_links = false;
  bool quit = false;
};
ApplicationState& AppNow() { return Engine::Get().State<ApplicationState>(); }
}  // namespace

void WebLink::EnableLaunch(bool on) { AppNow().launch_links = on; }

bool WebLink::Open(const std::string& url) {
  const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  const bool plain = web && url.size() < 2048 &&
                     std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
  if (!plain) {
    LogError("Web link refused (not a plain http or https address): \"" + url.substr(0, 200) + "\"");
    return false;
  }
  Trace::Emit("url", {{"url", url}});
  if (!AppNow().launch_links) return true;
  if (SDL_OpenURL(url.c_str()) != 0) {
    LogError("Cannot open the web link " + url + ": " + SDL_GetError());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- application

void Application::Quit() {
  if (!AppNow().quit && Trace::Enabled()) Trace::Emit("app", {{"op", "quit"}});
  AppNow().quit = true;
}
bool Application::QuitRequested() { return AppNow().quit; }

// ---------------------------------------------------------------- analytics

namespace {
// The analytics session: where its events go and how many were sent, for as long as the
// running game (scene loads keep it); the engine's reset ends it.
struct AnalyticsState : SubsystemState {
  bool initialized = false;
  std::string path;
  int events = 0;
  bool write_failed = false;
};
// "2026-12-24T03:40:12Z"
std::string UtcNow() { return NowText("%Y-%m-%dT%H:%M:%SZ", Zone::Utc); }
AnalyticsState& An() { return Engine::Get().State<AnalyticsState>(); }
void Send(json event) {
  ++An().events;
  if (Trace::Enabled()) Trace::Emit("analytics", event);
  if (!An().initialized) return;
  if (An().path.empty()) An().path = UserDataDir() + "analytics.jsonl";
  FILE* f = std::fopen(An().path.c_str(), "a");
  if (!f) {
    // Analytics must never disturb the game: said once, then the events go only to the trace.
    if (!An().write_failed) LogError("Cannot write analytics events to " + An().path);
    An().write_failed = true;
    return;
  }
  // The file line carries the wall-clock time of the event (the trace stays repeatable).
  event["time"] = UtcNow();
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
void Analytics::SetFile(const std::string& path) {
  An().path = path;
  An().write_failed = false;
}
int Analytics::EventCount() { return An().events; }

void Analytics::ProgressionEvent(Progression status, const std::string& level1, const std::string& level2,
                                 std::optional<int> score) {
  json e = {{"event", "progression"},
            {"status", status == Progression::Start ? "start" : "fail"},
            {"level1", level1},
            {"level2", level2}};
  if (score) e["score"] = *score;
  Send(std::move(e));
}

void Analytics::DesignEvent(const std::string& text) { Send({{"event", "design"}, {"text", text}}); }

}  // namespace plat
