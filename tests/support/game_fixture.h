#pragma once
// A clean game world for each test: no objects, time and physics reset, a seeded random
// generator, a preference store and an analytics file in a temporary folder, the log
// captured, and the game's own data folder (or a test folder with templates of its own).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/diag/log.h"
#include "platform/core/object.h"

namespace gloomtest {

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds objects from a list written as a scene file would be (references by path inside
  // it), waking them as a scene load does. Returns the first top-level object.
  plat::Object* Build(const nlohmann::json& objects);
  void Step(int frames = 1);

  // Writes a template into the test data folder under a name unique to this test (templates
  // are cached by name for the whole process) and returns that name. The first call switches
  // the data folder to one that holds the game's own data plus these templates.
  std::string WriteTemplate(const std::string& base, const nlohmann::json& data);

  // Starts a fresh, empty preference store file.
  void FreshPrefs();

  // Trace lines written since the fixture started (closes the trace; call once, at the end).
  std::vector<nlohmann::json> FinishTrace();
  // Analytics events sent since the fixture started.
  std::vector<nlohmann::json> AnalyticsEvents() const;

  // Log lines equal to `text`, and every error line.
  int LogCount(const std::string& text) const;
  std::vector<std::string> Errors() const;
  std::string LogText() const;

  std::filesystem::path temp;
  std::vector<std::pair<plat::LogLevel, std::string>> log;

 private:
  std::filesystem::path data_dir_;
  int prefs_files_ = 0;
};

}  // namespace gloomtest
