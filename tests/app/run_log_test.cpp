// The headless summary's runs: a level manager of a reloaded scene starts a new run even when
// it takes the memory of the one before (the allocator usually hands it the same), so that a
// session's runs never depend on the allocator; and the pace of a run in the real first level.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actors/enemy.h"
#include "actors/player.h"
#include "app/run_log.h"
#include "hazards/chest.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "platform/store/prefs.h"
#include "run/level_manager.h"
#include "world/camera_manager.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class RunLogTest : public gloomtest::GameFixture {};

TEST_F(RunLogTest, EachLevelManagerIsARunOfItsOwn) {
  const json level = {{"name", "Level"}, {"components", json::array({{{"type", "LevelManager"}}})}};
  RunLog log;
  long frame = 0;
  for (int run = 0; run < 3; ++run) {
    plat::Object* o = Build(level);
    ASSERT_NE(o, nullptr);
    Step();
    LevelManager* manager = LevelManager::levelManager_instance.get();
    ASSERT_NE(manager, nullptr);
    log.Observe(++frame);
    manager->score = 10 * (run + 1);
    log.Observe(++frame);
    manager->state = LevelManager::LevelState::GameOver;
    log.Observe(++frame);
    log.Observe(++frame);  // over: nothing more counts
    plat::Eng().Destroy(o);
    Step();
  }
  const json runs = log.Runs();
  ASSERT_EQ(runs.size(), 3u) << runs;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(runs[run]["score"], 10 * (run + 1));
    EXPECT_EQ(runs[run]["frames"], 3);
  }
}

// An enemy met (near, or hurt from afar), a hazard passed and a chest opened are each counted once, in seconds after the
// view started to move; a hero at the right edge is seen poking out of the view.
TEST_F(RunLogTest, APaceIsCountedFromTheViewsStart) {
  plat::PrefStore::Instance().SetString("Selected_Character", "knight");
  ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
  Step(2);
  Player* player = Player::player_instance.get();
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  ASSERT_TRUE(player && cam);
  RunLog log;
  long frame = 0;
  auto observe = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Step();
      log.Observe(++frame);
    }
  };
  observe(30);  // before the view moves nothing counts
  cam->start_camera_movement = true;
  observe(60);
  const plat::Vec3 me = player->object->Position();
  // Each placed at the hero's feet, one at a time, and watched for a few frames.
  plat::Object* trap = plat::Eng().Instantiate("Trap_Spike", me - plat::Vec3{16, 0, 0});
  ASSERT_NE(trap, nullptr);
  observe(5);
  plat::Eng().Destroy(trap);
  plat::Object* chest = plat::Eng().Instantiate("Chest_Treasure", me + plat::Vec3{20, 0, 0});
  ASSERT_NE(chest, nullptr);
  observe(5);
  chest->GetComponent<Chest>()->DealDamage(10);
  observe(5);
  plat::Object* enemy = plat::Eng().Instantiate("Enemy_Skeleton", me + plat::Vec3{12, 0, 0});
  ASSERT_NE(enemy, nullptr);
  observe(5);
  // Out of reach: one the hero's shot hurts is met, one left alone is not.
  plat::Object* shot_at = plat::Eng().Instantiate("Enemy_Skeleton", me + plat::Vec3{120, 40, 0});
  plat::Object* left_alone = plat::Eng().Instantiate("Enemy_Skeleton", me + plat::Vec3{120, -40, 0});
  ASSERT_TRUE(shot_at && left_alone);
  observe(2);
  shot_at->GetComponent<Enemy>()->entity_health -= 1;
  observe(2);
  const json run = log.Runs()[0];
  EXPECT_NEAR(run["view_started"].get<double>(), 30 / 60.0, 0.02);
  ASSERT_EQ(run["hazards_passed"].size(), 1u) << run;
  EXPECT_NEAR(run["hazards_passed"][0].get<double>(), 1.0, 0.05);
  ASSERT_EQ(run["chests_opened"].size(), 1u) << run;
  EXPECT_NEAR(run["chests_opened"][0].get<double>(), 65 / 60.0 + 5 / 60.0, 0.05);
  ASSERT_EQ(run["enemies_met"].size(), 2u) << run;
  EXPECT_NEAR(run["enemies_met"][1].get<double>(), 1.0 + 22 / 60.0, 0.05) << "the shot one, when hurt";
  EXPECT_EQ(run["past_right_frames"], 0);
  // Put where the limit would never let it stand, the hero's sprite reaches past the edge (its
  // size comes from the sprite sheets, loaded headless as a headless game loads them).
  plat::Renderer sheets;
  ASSERT_TRUE(sheets.LoadSheets());
  struct Current {
    explicit Current(plat::Renderer* r) { plat::SetCurrentRenderer(r); }
    ~Current() { plat::SetCurrentRenderer(nullptr); }
  } current(&sheets);
  player->object->SetPosition({cam->object->Position().x + cam->ScreenSize().x, me.y, 0});
  log.Observe(++frame);
  EXPECT_EQ(log.Runs()[0]["past_right_frames"], 1);
  EXPECT_GT(log.Runs()[0]["past_right_most"].get<double>(), 7.5);
}

}  // namespace
