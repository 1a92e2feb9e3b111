// The services' session: a scene load (and UnloadScene, which tests use in its place) keeps
// the advert pacing, the analytics file, the graphics quality, a quit asked for and the
// settings read; the engine's reset starts every one of them afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/render/graphics_quality.h"
#include "platform/services/services.h"
#include "support/asset_folder_test.h"

namespace {

using plat::Ads;
using plat::Analytics;
using plat::Application;
using plat::Eng;
using plat::GraphicsQuality;
using plat::Settings;

// Plays one scenario twice, once for each way of leaving a scene: give the services a state of
// their own, make the change, check that the state is still there, then reset the engine and check
// that it is gone. The services are reached through static calls and outlive a round, so each
// round starts with its own reset. The fixture supplies the scene, the settings file and a count
// of the event lines written.
class SessionTest : public gloomtest::AssetFolderTest {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    UseAssetFolder(std::filesystem::temp_directory_path() / ("gloomrun_session_" + std::to_string(::getpid())),
                   {"scenes", "templates"});
    Write("scenes/Level.json", R"({"objects": [{"name": "Thing"}]})");
    // The session's first ask for the advert after a run is never filled; then every one is.
    WriteSettings("first");
  }
  void WriteSettings(const std::string& code) {
    // The code is pasted between the quotes unescaped, so it must hold no quote or backslash.
    Write("settings.json", R"({"ads_ready_seconds": "0", "ads_interstitial_free_runs": "1",
                              "ads_interstitial_interval_seconds": "0", "developer_code": ")" +
                               code + "\"}");
  }
  int AnalyticsLines() const {
    // With no file the first read fails and the count is 0.
    std::ifstream in(dir / "analytics.jsonl");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += !line.empty();
    return n;
  }
};

TEST_F(SessionTest, ASceneLoadKeepsTheSessionAndAResetStartsItAfresh) {
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"a scene load", [] { ASSERT_TRUE(Eng().LoadSceneNow("Level")); }},
      {"UnloadScene", [] { Eng().UnloadScene(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    Eng().Reset();
    // The round before left "second" in the file, so "first" has to be back before this session
    // reads it.
    WriteSettings("first");
    ASSERT_TRUE(Eng().LoadSceneNow("Level"));
    Eng().KeepAliveAcrossLoads(Eng().CreateObject("Kept"));
    Ads::Initialize("1234567");
    EXPECT_FALSE(Ads::IsReady()) << "the session's first ask";
    EXPECT_TRUE(Ads::IsReady());
    Analytics::SetFile((dir / "analytics.jsonl").string());
    // Drops the lines of the round before, so that the count of 2 below covers this round alone.
    std::filesystem::remove(dir / "analytics.jsonl");
    Analytics::Initialize();
    Analytics::DesignEvent("before");
    GraphicsQuality::SetLevel(1);
    Application::Quit();
    EXPECT_EQ(Settings::Text("developer_code"), "first");
    WriteSettings("second");  // read once a session

    c.change();
    // Loading Level creates a new Thing from the scene file, while UnloadScene puts nothing in its
    // place.
    EXPECT_EQ(Eng().Find("Thing") != nullptr, std::string(c.name) == "a scene load") << "the old scene's went";
    EXPECT_NE(Eng().Find("Kept"), nullptr);
    EXPECT_TRUE(Ads::IsInitialized());
    // Had the pacing started over, this would be a first ask and come back false.
    EXPECT_TRUE(Ads::IsReady()) << "the pacing counts the whole session";
    Analytics::DesignEvent("after");
    // One line for "before" and one for "after".
    EXPECT_EQ(AnalyticsLines(), 2);
    EXPECT_EQ(Analytics::EventCount(), 2);
    EXPECT_EQ(GraphicsQuality::Level(), 1);
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_EQ(Settings::Text("developer_code"), "first");

    Eng().Reset();
    EXPECT_EQ(Eng().Find("Kept"), nullptr);
    EXPECT_FALSE(Ads::IsInitialized());
    Ads::Initialize("1234567");
    EXPECT_FALSE(Ads::IsReady()) << "a new session's first ask";
    EXPECT_FALSE(Analytics::IsInitialized());
    EXPECT_EQ(Analytics::EventCount(), 0);
    Analytics::DesignEvent("not written");
    EXPECT_EQ(AnalyticsLines(), 2) << "a new session writes nowhere until it is set up";
    EXPECT_EQ(GraphicsQuality::Level(), GraphicsQuality::kDefaultLevel);
    EXPECT_FALSE(Application::QuitRequested());
    // The new session reads the file again and finds what was written before the change.
    EXPECT_EQ(Settings::Text("developer_code"), "second");
  }
}

}  // namespace
