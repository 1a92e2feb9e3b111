// Where the game finds its data, from the folder the program really lies in: a build folder's
// data link, an install's share/<name> (wherever the install was moved), then the data folder
// the build was made for. The current folder never counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/identity.h"
#include "platform/core/app_identity.h"
#include "platform/core/paths.h"

namespace fs = std::filesystem;

namespace {

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("data_folder_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* dir : {"build/assets", "prefix/bin", "prefix/share/gloomrun", "moved/games", "moved/share/gloomrun",
                            "built-for/share/gloomrun", "elsewhere/bin"})
      fs::create_directories(root / dir);
    plat::AppIdentity id = GameIdentity();
    id.installed_data = (root / "built-for/share/gloomrun").string();
    plat::SetAppIdentity(id);
  }
  void TearDown() override {
    plat::SetAppIdentity(GameIdentity());
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(DataFolderTest, FoundFromTheProgramsFolder) {
  const struct {
    const char* exe_dir;  // under root; "" for a program whose folder is unknown
    const char* found;    // under root
  } cases[] = {
      {"build/", "build/assets"},
      {"prefix/bin/", "prefix/share/gloomrun"},
      {"prefix/bin", "prefix/share/gloomrun"},
      {"moved/games/", "moved/share/gloomrun"},
      {"elsewhere/bin/", "built-for/share/gloomrun"},
      {"", "built-for/share/gloomrun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe_dir);
    const std::string exe_dir = *c.exe_dir ? (root / c.exe_dir).string() : "";
    EXPECT_EQ(fs::path(plat::FindDataDir(exe_dir)), root / c.found);
  }
  // Nothing anywhere: nothing found, rather than a guess.
  fs::remove_all(root / "built-for");
  EXPECT_EQ(plat::FindDataDir((root / "elsewhere/bin/").string()), "");
}

// The test program itself lies in the build folder, beside its link to the source tree's data.
TEST_F(DataFolderTest, TheRunningProgramsFolderIsItsOwn) {
  const std::string dir = plat::ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(fs::exists(fs::path(dir) / "gloomrun_tests"));
  EXPECT_TRUE(fs::is_directory(fs::path(dir) / "assets"));
}

}  // namespace
