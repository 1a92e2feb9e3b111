// The engine layer runs whichever application names itself at start-up: its data folder, the
// environment names of its settings and the folders of its scenes and templates come from that
// identity, and the game's own names mean nothing to another application.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/identity.h"
#include "platform/core/app_identity.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/services/services.h"
#include "support/error_capture.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

class OtherApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("other_application_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* sub : {"levels", "prefabs", "maps"}) fs::create_directories(dir / sub);
    AppIdentity other;
    other.organisation = "Elsewhere";
    other.name = "othergame";
    other.env_prefix = "OTHERGAME_";
    other.assets_env = "OTHERGAME_DATA";
    other.data_folder = "data";
    other.layout.scenes = "levels";
    other.layout.templates = "prefabs";
    other.layout.chunks = "maps";
    SetAppIdentity(other);
    setenv("OTHERGAME_DATA", dir.c_str(), 1);
    // The game's own data folder and settings stay in the environment: another application ignores them.
    setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
    setenv("GLOOMRUN_STORE_LINK", "the game's link", 1);
    Settings::Reload();
    Eng().Reset();
    gloomtest::CaptureErrors(errors);
  }
  void TearDown() override {
    Eng().Reset();
    gloomtest::StopCapturingErrors();
    for (const char* name : {"OTHERGAME_DATA", "OTHERGAME_STORE_LINK", "GLOOMRUN_STORE_LINK"}) unsetenv(name);
    SetAppIdentity(GameIdentity());
    Settings::Reload();
    fs::remove_all(dir);
  }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

  fs::path dir;
  std::vector<std::string> errors;
};

TEST_F(OtherApplicationTest, DataFolderAndLayoutComeFromTheIdentity) {
  EXPECT_EQ(AssetsDir(), dir.string());
  EXPECT_EQ(ScenePath("Start"), (dir / "levels" / "Start.json").string());
  EXPECT_EQ(TemplatePath("Crate"), (dir / "prefabs" / "Crate.json").string());
  EXPECT_EQ(ChunkPath("Hall"), (dir / "maps" / "Hall.tmj").string());

  Write("levels/OtherStart.json", R"({"objects": [{"name": "Crate", "template": "OtherCrate"}]})");
  Write("prefabs/OtherCrate.json", R"({"name": "OtherCrate", "children": [{"name": "Lid"}]})");
  ASSERT_TRUE(Eng().LoadSceneNow("OtherStart")) << (errors.empty() ? "" : errors[0]);
  Object* crate = Eng().Find("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_NE(Eng().Find("Lid"), nullptr);
  // The game's first level is not a scene of this application.
  EXPECT_FALSE(Eng().SceneExists("DarkCastle"));
  EXPECT_FALSE(Eng().TemplateExists("Advert_Screen"));
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(OtherApplicationTest, SettingsReadTheIdentitysEnvironmentNames) {
  Write("settings.json", R"({"store_link": "from the file"})");
  Settings::Reload();
  EXPECT_EQ(Settings::Text("store_link"), "from the file");
  setenv("OTHERGAME_STORE_LINK", "from the environment", 1);
  EXPECT_EQ(Settings::Text("store_link"), "from the environment");
}

}  // namespace
