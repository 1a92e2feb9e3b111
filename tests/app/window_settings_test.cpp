// The window's settings live in the config folder; a choice saved by an older version beside
// the preferences is still read until the choice is saved again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/game.h"
#include "app/identity.h"
#include "platform/core/app_identity.h"
#include "platform/core/paths.h"

namespace fs = std::filesystem;

namespace {

// Points the XDG config and data folders at a temporary folder, so that reading and saving the
// fullscreen choice works on files the tests own. The tests put window.json files in the new and
// old places by hand and check which one FullscreenRemembered follows, with and without a store
// path of the run's own. TearDown puts the environment back before the next test.
class WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("window_settings_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // A variable that was not set gets no entry in saved, and TearDown takes the missing entry to
    // mean unset it again.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      if (const char* v = std::getenv(name)) saved[name] = v;
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    plat::SetAppIdentity(GameIdentity());
  }
  void TearDown() override {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      if (saved.count(name)) setenv(name, saved[name].c_str(), 1);
      else unsetenv(name);
    }
    fs::remove_all(root);
  }
  fs::path NewFile() const { return root / "config" / "gloomrun" / "window.json"; }
  fs::path OldFile() const { return root / "data" / "Gloomrun" / "gloomrun" / "window.json"; }
  static void Write(const fs::path& file, bool fullscreen) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{\"fullscreen\": " << (fullscreen ? "true" : "false") << "}\n";
  }
  fs::path root;
  std::map<std::string, std::string> saved;
};

TEST_F(WindowSettingsTest, TheConfigFolderFirstThenTheOldPlace) {
  EXPECT_FALSE(FullscreenRemembered()) << "nothing saved anywhere";
  Write(OldFile(), true);
  EXPECT_TRUE(FullscreenRemembered()) << "an older version's choice is kept";
  // The old file still says true here, so a false can only come from the config folder.
  Write(NewFile(), false);
  EXPECT_FALSE(FullscreenRemembered()) << "the config folder's choice wins";
  RememberFullscreen(true);
  EXPECT_TRUE(FullscreenRemembered());
  // Read from the file itself, because the old file also says true and the call above could have
  // answered from there.
  std::ifstream in(NewFile());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("true"), std::string::npos) << "saved into the config folder";
}

// A run with a store of its own keeps the choice beside that store and leaves the player's.
TEST_F(WindowSettingsTest, ARunWithItsOwnStoreLeavesThePlayersChoiceAlone) {
  Write(NewFile(), false);
  const std::string own = (root / "run" / "prefs.sqlite").string();
  fs::create_directories(root / "run");
  EXPECT_FALSE(FullscreenRemembered(own)) << "nothing saved beside the run's store";
  // The player's false above looks the same as nothing saved; only a true in the old place shows
  // that it is not consulted.
  Write(OldFile(), true);
  EXPECT_FALSE(FullscreenRemembered(own)) << "an older version's place is the player's too";
  RememberFullscreen(true, own);
  EXPECT_TRUE(FullscreenRemembered(own));
  EXPECT_TRUE(fs::exists(root / "run" / "window.json"));
  EXPECT_FALSE(FullscreenRemembered()) << "the player's choice is unchanged";
}

}  // namespace
