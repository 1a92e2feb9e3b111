// A player's log: one file a session in its folder, the newest few kept, a link to the
// newest, and a time on every line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/diag/log.h"

namespace fs = std::filesystem;

namespace {

// Whether `text` has the form of `pattern`, where '9' stands for any digit and every other
// character for itself.
bool Shaped(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '9' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i]) return false;
  return true;
}

class SessionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("session_log_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    plat::SetLogToStderr(false);
  }
  void TearDown() override {
    plat::CloseLogFile();
    plat::SetLogToStderr(true);
    fs::remove_all(dir);
  }
  std::set<std::string> Files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  fs::path dir;
};

TEST_F(SessionLogTest, EachSessionHasItsOwnFileAndTheNewestFewAreKept) {
  fs::create_directories(dir);
  // Older sessions' logs, and a file of something else that is never touched.
  for (const char* old : {"gloomrun-20261201-100000.log", "gloomrun-20261202-100000.log", "gloomrun-20261203-100000.log"})
    std::ofstream(dir / old) << "old\n";
  std::ofstream(dir / "notes.txt") << "mine\n";

  const std::string path = plat::OpenSessionLogFile(dir.string(), "gloomrun", 3);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(plat::LogFilePath(), path);
  plat::LogInfo("Scene loaded: DarkCastle");
  plat::LogError("Cannot find the sound with name: Boom");
  plat::CloseLogFile();

  const std::string name = fs::path(path).filename().string();
  EXPECT_TRUE(Shaped(name, "gloomrun-99999999-999999.log")) << name;
  EXPECT_EQ(Files(), (std::set<std::string>{"gloomrun-20261202-100000.log", "gloomrun-20261203-100000.log", name,
                                            "gloomrun.log", "notes.txt"}))
      << "the oldest session's log goes, the newest three stay";
  EXPECT_EQ(fs::read_symlink(dir / "gloomrun.log"), fs::path(name));

  std::ifstream in(path);
  std::string info, error;
  std::getline(in, info);
  std::getline(in, error);
  const std::string time = "9999-99-99 99:99:99.999Z ";
  EXPECT_TRUE(Shaped(info.substr(0, time.size()), time)) << info;
  EXPECT_EQ(info.substr(time.size()), "[info] Scene loaded: DarkCastle");
  EXPECT_TRUE(Shaped(error.substr(0, time.size()), time)) << error;
  EXPECT_EQ(error.substr(time.size()), "[error] Cannot find the sound with name: Boom");

  // A second session in the same second gets a file of its own, and the link follows it.
  const std::string again = plat::OpenSessionLogFile(dir.string(), "gloomrun", 3);
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again, path);
  EXPECT_EQ(fs::read_symlink(dir / "gloomrun.log"), fs::path(again).filename());
  EXPECT_EQ(Files().size(), 5u) << "three logs, the link and the other file";
}

TEST_F(SessionLogTest, AFolderThatCannotBeWrittenLeavesTheLogOnStandardError) {
  fs::create_directories(dir);
  std::ofstream(dir / "plain-file") << "x";
  EXPECT_EQ(plat::OpenSessionLogFile((dir / "plain-file").string(), "gloomrun", 3), "");
  EXPECT_EQ(plat::LogFilePath(), "");
}

}  // namespace
