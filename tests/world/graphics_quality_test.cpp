// Graphics quality levels 1 and 3: what each draws, and that a run plays out the same at both.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/render/graphics_quality.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "../support/child_process.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

// Checks the quality setting in two ways. The first two tests set the level in this process and
// look at the resulting objects and lights; the last starts the game twice as a child process and
// compares the JSON summaries it prints. In-process, the level is set before the scene is built,
// so objects come up under it. Counting skips destroyed objects, so a piece that has been removed
// counts as gone even while the engine still lists it.
class GraphicsQualityTest : public gloomtest::GameFixture {
 protected:
  int Count(const std::string& name) {
    int n = 0;
    for (const auto& o : plat::Eng().Objects()) n += o->name == name && !o->IsDestroyed();
    return n;
  }
};

TEST_F(GraphicsQualityTest, LevelsAreKeptWithinTheList) {
  // The accepted range is 0 to 3: asking for -5 reads back 0 and asking for 9 reads back 3.
  struct Case {
    int asked, got;
  } cases[] = {{1, 1}, {3, 3}, {0, 0}, {-5, 0}, {9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    plat::GraphicsQuality::SetLevel(c.asked);
    EXPECT_EQ(plat::GraphicsQuality::Level(), c.got);
  }
}

TEST_F(GraphicsQualityTest, LowLevelLeavesOutTheFinery) {
  struct Case {
    int level;
    bool corpse, skull, barrel;  // barrels and crates are kept at every level
    int glows;
    bool flickers;
  } cases[] = {{1, false, false, true, 0, false}, {3, true, true, true, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Clears the previous case's objects, which would otherwise add to this case's counts.
    plat::Eng().Reset();
    plat::GraphicsQuality::SetLevel(c.level);
    Build(json::array({{{"name", "Main Camera"},
                        {"tag", "MainCamera"},
                        {"components", {{{"type", "Camera"}}, {{"type", "AmbientLight"}, {"color", "#404040ff"}}}}}}));
    plat::Eng().Instantiate("Blood_Skeleton", {0, 0, 0});
    plat::Eng().Instantiate("Detail_Skull", {10, 0, 0});
    plat::Eng().Instantiate("Detail_Barrel", {20, 0, 0});
    plat::Object* candles = plat::Eng().Instantiate("Detail_Candles", {30, 0, 0});
    plat::Object* torch = Build({{"name", "Torch"},
                                 {"components",
                                  {{{"type", "Light2D"}, {"intensity", 1.0}, {"radius", 40}},
                                   {{"type", "Light_Flicker"}, {"flicker_speed", 0.1}}}}});
    Step();
    EXPECT_EQ(Count("Blood_Skeleton"), c.corpse ? 1 : 0);
    EXPECT_EQ(Count("Detail_Skull"), c.skull ? 1 : 0);
    EXPECT_EQ(Count("Detail_Candles"), c.skull ? 1 : 0);
    EXPECT_EQ(Count("Detail_Barrel"), c.barrel ? 1 : 0);
    (void)candles;
    auto* light = torch->GetComponent<plat::Light2D>();
    // Both bounds start at the same value, so a steady light leaves them equal and only a change
    // in intensity makes highest exceed lowest.
    float lowest = light->intensity, highest = light->intensity;
    for (int f = 0; f < 30; ++f) {
      Step();
      lowest = std::min(lowest, light->intensity);
      highest = std::max(highest, light->intensity);
    }
    EXPECT_EQ(highest > lowest, c.flickers);
    plat::Renderer r;  // never opened: counts what would be drawn
    plat::DrawScene(r);
    // The candles share the skull's flag because both stay or go together: level 1 expects 0 + 0
    // lights, level 3 expects 1 + 1.
    EXPECT_EQ(plat::LastDrawnLights(), c.glows + (c.skull ? 1 : 0)) << "the torch, and the candles' own light";
  }
}

// The saved performance switch reaches a level started on its own, and the run is the same
// one at both levels: the left-out finery never changes what happens.
TEST_F(GraphicsQualityTest, RunPlaysTheSameAtBothLevels) {
  json summary[2];
  for (int i = 0; i < 2; ++i) {
    // Each run gets its own preference file, so nothing saved by the first can carry over into the
    // second.
    const std::string prefs = (temp / ("child_prefs" + std::to_string(i) + ".sqlite")).string();
    gloomtest::ChildOutcome o = gloomtest::RunGame(
        temp.string(),
        {"--headless", "--scene", "DarkCastle", "--frames", "2400", "--bot", "--prefs", prefs, "--pref-int",
         std::string("Performance_Graphics=") + (i == 0 ? "0" : "1")},
        120);
    ASSERT_EQ(o.code, 0) << o.err;
    summary[i] = json::parse(o.out);
  }
  // Run 0 has the performance switch off and reports level 3; run 1 has it on and reports level 1.
  EXPECT_EQ(summary[0]["graphics_quality"], 3);
  EXPECT_EQ(summary[1]["graphics_quality"], 1);
  for (const char* key : {"score", "kills", "game_overs", "chunks_spawned", "camera_x", "player_health", "coins"}) {
    SCOPED_TRACE(key);
    // Values must match exactly, camera position included, so even a small drift between the runs
    // fails.
    EXPECT_EQ(summary[0][key], summary[1][key]);
  }
  // Without a positive score, two runs that both did nothing would pass as equal.
  EXPECT_GT(summary[0]["score"].get<int>(), 0) << "the autoplayer got somewhere";
  EXPECT_LT(summary[1]["objects"].get<int>(), summary[0]["objects"].get<int>());
  // A summary with no Detail entry counts as 0, so level 1 may have dropped them all.
  EXPECT_LT(summary[1]["live"].value("Detail", 0), summary[0]["live"].value("Detail", 0));
  EXPECT_EQ(summary[0]["errors"], 0);
  EXPECT_EQ(summary[1]["errors"], 0);
}

}  // namespace
