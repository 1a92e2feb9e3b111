/*
 * Prepares the whole process for one game test and puts it back afterwards: environment variables,
 * log, engine, random seed, preferences, analytics and trace. The files a test produces go into
 * one temporary folder, which TearDown deletes last. Log lines pass through a listener into `log`,
 * where the query methods look for them, while trace and analytics are read back from their files.
 */
#include "game_fixture.h"
#include "web_time_server.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/identity.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/core/random.h"
#include "platform/render/scene_view.h"
#include "platform/services/services.h"
#include "platform/diag/trace.h"
#include "run/audio_manager.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace gloomtest {

namespace {
// Blank lines are skipped and a missing file gives an empty list, but a malformed line makes
// json::parse throw.
std::vector<json> ReadJsonLines(const fs::path& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}
}  // namespace

void GameFixture::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "gloomrun_test_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  temp = pattern;
  plat::SetAppIdentity(GameIdentity());
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  // The menu asks the web time at its start: the game's own endpoint answers it, for this
  // process and the game processes it starts.
  setenv("GLOOMRUN_TIME_ENDPOINT", SharedWebTimeServer().Url().c_str(), 1);

  plat::SetLogToStderr(false);
  plat::SetLogListener([this](plat::LogLevel level, std::string_view msg) { log.emplace_back(level, msg); });
  plat::Eng().Reset();
  plat::Layers::Load();
  plat::Random::Seed(20240611);
  plat::Camera::SetScreenSize(480, 270);
  // The mixer belongs to the application: each test starts it fresh.
  AudioSystem().SetMixerParameter("sound", 0);
  AudioSystem().SetMixerParameter("music", 0);
  // Adverts are ready at once unless a test asks for the wait of a real start.
  setenv("GLOOMRUN_ADS_READY_SECONDS", "0", 1);
  unsetenv("GLOOMRUN_ADS_FAIL");
  // and after every run, unpaced, unless a test asks for the pacing of a real session.
  setenv("GLOOMRUN_ADS_INTERSTITIAL_FREE_RUNS", "0", 1);
  setenv("GLOOMRUN_ADS_INTERSTITIAL_INTERVAL_SECONDS", "0", 1);
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_DESKTOP");
  plat::Analytics::SetFile((temp / "analytics.jsonl").string());
  plat::Analytics::Initialize();
  plat::Trace::Open((temp / "trace.jsonl").string());
  FreshPrefs();
  // Cleared last, so that LogCount and Errors see only what happens after the set-up.
  log.clear();
  plat::ResetErrorCount();
}

void GameFixture::TearDown() {
  // The engine goes first, while the store and the trace are still open for anything its objects
  // do as they are torn down.
  plat::Eng().Reset();
  plat::PrefStore::Instance().Close();
  plat::Trace::Close();
  unsetenv("GLOOMRUN_ADS_READY_SECONDS");
  unsetenv("GLOOMRUN_ADS_FAIL");
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_FREE_RUNS");
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_INTERVAL_SECONDS");
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_DESKTOP");
  plat::Camera::SetScreenSize(480, 270);
  // The listener captures this fixture, so it must be gone before the fixture is destroyed.
  plat::SetLogListener(nullptr);
  plat::SetLogToStderr(true);
  // WriteTemplate may have pointed this at a folder inside `temp`, which is about to be deleted.
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  std::error_code ec;
  // With an error code a failed clean-up is ignored instead of throwing.
  fs::remove_all(temp, ec);
}

plat::Object* GameFixture::Build(const json& objects) {
  return plat::Eng().InstantiateJson(objects, "test scene", plat::Vec3(), nullptr);
}

void GameFixture::Step(int frames) {
  for (int i = 0; i < frames; ++i) plat::Eng().Step();
}

std::string GameFixture::WriteTemplate(const std::string& base, const json& data) {
  // The first call mirrors the source data with symlinks. Only `templates` becomes a real
  // directory, with its entries linked one by one, so new templates can be written beside them
  // without touching the source tree.
  if (data_dir_.empty()) {
    data_dir_ = temp / "data";
    fs::create_directories(data_dir_ / "templates");
    for (const fs::directory_entry& e : fs::directory_iterator(GLOOMRUN_SOURCE_ASSETS)) {
      if (e.path().filename() == "templates") {
        for (const fs::directory_entry& t : fs::directory_iterator(e.path()))
          fs::create_symlink(t.path(), data_dir_ / "templates" / t.path().filename());
      } else {
        fs::create_symlink(e.path(), data_dir_ / e.path().filename());
      }
    }
    setenv("GLOOMRUN_ASSETS", data_dir_.c_str(), 1);
  }
  // Static, so the number keeps rising across fixtures: a base of "bat" gives "bat_t1", then
  // "bat_t2" in a later test.
  static int serial = 0;
  const std::string name = base + "_t" + std::to_string(++serial);
  json copy = data;
  // Only the file name carries the number; the name inside stays the plain base.
  copy["name"] = base;
  std::ofstream(data_dir_ / "templates" / (name + ".json")) << copy.dump(1);
  return name;
}

void GameFixture::FreshPrefs() {
  // SetUp opens prefs1.sqlite, so a test's own first call moves on to prefs2.sqlite and leaves the
  // earlier file alone.
  plat::PrefStore::Instance().Open((temp / ("prefs" + std::to_string(++prefs_files_) + ".sqlite")).string());
}

std::vector<json> GameFixture::FinishTrace() {
  // Closed before reading, so that the file is complete.
  plat::Trace::Close();
  return ReadJsonLines(temp / "trace.jsonl");
}

std::vector<json> GameFixture::AnalyticsEvents() const { return ReadJsonLines(temp / "analytics.jsonl"); }

int GameFixture::LogCount(const std::string& text) const {
  int n = 0;
  // Compares the whole message, not a part of it, at any log level.
  for (auto& [level, msg] : log) n += msg == text;
  return n;
}

std::vector<std::string> GameFixture::Errors() const {
  std::vector<std::string> out;
  for (auto& [level, msg] : log)
    if (level == plat::LogLevel::Error) out.push_back(msg);
  return out;
}

std::string GameFixture::LogText() const {
  std::ostringstream s;
  for (auto& [level, msg] : log) s << (level == plat::LogLevel::Error ? "[error] " : "[info] ") << msg << "\n";
  return s.str();
}

}  // namespace gloomtest
