// The level run: best score, game over, time scale from the run state, spawn point,
// registration, and the two trigger behaviours at the edges of the run.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "actors/player.h"
#include "hud/level_gui.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/core/random.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"
#include "world/camera_manager.h"

using nlohmann::json;

namespace {

// A level scene with what the run reaches: analytics, the sound registry, the HUD's
// game-over screen and `spawners` hidden spawn points.
json RunScene(const std::string& level, int spawners = 2) {
  json spawn_paths = json::array(), spawn_objects = json::array();
  for (int i = 0; i < spawners; ++i) {
    spawn_paths.push_back("Spawners/Spawn_" + std::to_string(i));
    spawn_objects.push_back({{"name", "Spawn_" + std::to_string(i)}, {"active", false}});
  }
  return json::array({
      {{"name", "Bootstrap"}, {"components", {{{"type", "AnalyticsManager"}}}}},
      {{"name", "LevelManager"},
       {"components", {{{"type", "LevelManager"}, {"level_name", level}, {"player_spawners", spawn_paths}}}}},
      {{"name", "Spawners"}, {"children", spawn_objects}},
      {{"name", "AudioManager"},
       {"components",
        {{{"type", "AudioManager"}, {"audios", {{{"name", "GameOver"}, {"clip", "GameOver"}, {"volume", 0.8}}}}}}}},
      {{"name", "LevelGUI"},
       {"components", {{{"type", "LevelGUI"}, {"gameOver_screen", "LevelGUI/GameOver_Screen"}}}},
       {"children", {{{"name", "GameOver_Screen"}, {"active", false}}}}},
  });
}

// A player that notes the run state at the moment it is hurt.
class RecordingPlayer : public Player {
 public:
  std::optional<LevelManager::LevelState> state_when_hurt;
  void DealDamage(float damage) override {
    if (LevelManager* level = LevelManager::levelManager_instance.get()) state_when_hurt = level->state;
    Player::DealDamage(damage);
  }
};

// An object with a dynamic body and a box, as a character has.
plat::Object* MakeMover(const std::string& tag, plat::Vec3 at) {
  return plat::Eng().InstantiateJson({{"name", "Mover"},
                                      {"tag", tag},
                                      {"layer", "Player"},
                                      {"components", {{{"type", "Body"}}, {{"type", "BoxCollider"}, {"size", {12, 12}}}}}},
                                     "test", at, nullptr);
}

// A tall trigger carrying `behaviour`, as the game-over edge and the start trigger are.
plat::Object* MakeTrigger(const std::string& behaviour, plat::Vec3 at) {
  return plat::Eng().InstantiateJson(
      {{"name", behaviour},
       {"layer", "CameraEdge"},
       {"components", {{{"type", behaviour}}, {{"type", "BoxCollider"}, {"size", {8, 300}}, {"isTrigger", true}}}}},
      "test", at, nullptr);
}

class LevelRunTest : public gloomtest::GameFixture {
 protected:
  LevelManager* Level() { return LevelManager::levelManager_instance.get(); }
  int Shown(int spawners) {
    int n = 0;
    for (int i = 0; i < spawners; ++i)
      n += plat::Eng().Find("Spawn_" + std::to_string(i)) != nullptr;
    return n;
  }
};

TEST_F(LevelRunTest, BestScoreIsTheHighestRunScoreOfTheLevel) {
  plat::PrefStore& store = plat::PrefStore::Instance();
  ASSERT_FALSE(store.HasKey("WarCamp_Score"));
  // Successive runs of one level: a first run at 0 still stores 0; lower later runs keep the best.
  const struct {
    int score;
    int best;
  } runs[] = {{0, 0}, {15, 15}, {9, 15}, {0, 15}, {16, 16}};
  for (auto& run : runs) {
    SCOPED_TRACE(run.score);
    plat::Eng().Reset();
    Build(RunScene("WarCamp"));
    Step();
    Level()->score = run.score;
    Level()->GameOver();
    EXPECT_TRUE(store.HasKey("WarCamp_Score"));
    EXPECT_EQ(store.GetInt("WarCamp_Score"), run.best);
  }
  EXPECT_FALSE(store.HasKey("DarkCastle_Score"));
  EXPECT_FALSE(store.HasKey("Hell_Score"));

  // The pause screen's exit stores the best score the same way, without a game over.
  plat::Eng().Reset();
  Build(RunScene("Hell"));
  Step();
  Level()->score = 4;
  Level()->SetScoreForLevel();
  EXPECT_EQ(store.GetInt("Hell_Score"), 4);
  EXPECT_EQ(Level()->state, LevelManager::LevelState::Playing);
}

TEST_F(LevelRunTest, RepeatedGameOverRepeatsAllButTheAnalyticsEvent) {
  Build(RunScene("WarCamp"));
  Step();
  plat::Object* screen = plat::Eng().Find("LevelGUI");
  ASSERT_NE(screen, nullptr);
  screen = screen->Child(0);
  ASSERT_FALSE(screen->ActiveSelf());

  // The edge calls it, then the death sequence calls it frame after frame.
  Level()->score = 3;
  Level()->GameOver();
  EXPECT_EQ(Level()->state, LevelManager::LevelState::GameOver);
  EXPECT_TRUE(screen->ActiveSelf());
  Level()->score = 5;  // the world runs on behind the screen
  for (int i = 0; i < 2; ++i) {
    Step();
    Level()->GameOver();
  }
  EXPECT_EQ(Level()->state, LevelManager::LevelState::GameOver);
  EXPECT_EQ(plat::PrefStore::Instance().GetInt("WarCamp_Score"), 5);
  // Game over keeps the time scale as it was.
  Step(10);
  EXPECT_EQ(plat::Eng().time().time_scale, 1.f);

  auto lost = [&] {
    std::vector<json> out;
    for (json e : AnalyticsEvents())
      if (e.value("status", "") == "fail") {
        e.erase("time");  // the wall clock of the line
        out.push_back(e);
      }
    return out;
  };
  ASSERT_EQ(lost().size(), 1u);
  EXPECT_EQ(lost()[0], json({{"event", "progression"},
                             {"status", "fail"},
                             {"level1", "level_lost"},
                             {"level2", "WarCamp"},
                             {"score", 3}}));

  // A reload is a new run: its own game over sends its own event.
  plat::Eng().UnloadScene();
  Build(RunScene("WarCamp"));
  Step();
  Level()->GameOver();
  EXPECT_EQ(lost().size(), 2u);

  int game_over_sounds = 0;
  for (const json& line : FinishTrace())
    game_over_sounds += line.value("kind", "") == "sound" && line.value("op", "") == "play" &&
                        line.value("name", "") == "GameOver";
  EXPECT_EQ(game_over_sounds, 4);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(LevelRunTest, TimeScaleFollowsTheRunState) {
  using S = LevelManager::LevelState;
  const struct {
    S state;
    float before, after;
  } cases[] = {
      {S::Paused, 1, 0},   {S::Paused, 0.5f, 0}, {S::Paused, 0, 0},       {S::Playing, 0, 1},
      {S::Playing, 0.5f, 0.5f}, {S::Playing, 2, 2}, {S::GameOver, 1, 1}, {S::GameOver, 0, 0},
      {S::GameOver, 0.5f, 0.5f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << LevelManager::LevelStateText(c.state) << " at " << c.before);
    plat::Eng().Reset();
    Build(RunScene("DarkCastle"));
    Step();
    Level()->state = c.state;
    plat::Eng().time().time_scale = c.before;
    Step();
    EXPECT_EQ(plat::Eng().time().time_scale, c.after);
  }

  // A level reloaded from the pause screen starts at scale 0; its first frame resumes it.
  plat::Eng().UnloadScene();
  plat::Eng().time().time_scale = 0;
  Build(RunScene("DarkCastle"));
  Step();
  EXPECT_EQ(Level()->state, S::Playing);
  EXPECT_EQ(plat::Eng().time().time_scale, 1.f);
}

TEST_F(LevelRunTest, ExactlyOneRandomSpawnPointIsShown) {
  std::set<std::string> chosen;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    plat::Eng().Reset();
    plat::Random::Seed(seed);
    Build(RunScene("DarkCastle", 3));
    ASSERT_EQ(Shown(3), 1) << "seed " << seed;
    for (int i = 0; i < 3; ++i)
      if (plat::Eng().Find("Spawn_" + std::to_string(i))) chosen.insert("Spawn_" + std::to_string(i));
  }
  EXPECT_EQ(chosen.size(), 3u) << "every spawn point, the last included, can be drawn";

  // A level without spawn points says so and goes on.
  plat::Eng().Reset();
  log.clear();
  Build(RunScene("DarkCastle", 0));
  Step();
  EXPECT_EQ(Errors().size(), 1u) << LogText();
  ASSERT_NE(Level(), nullptr);
}

TEST_F(LevelRunTest, OnlyTheFirstLiveLevelManagerIsRegistered) {
  plat::Object* first = Build(json::array({{{"name", "First"}, {"components", {{{"type", "LevelManager"}}}}}}));
  plat::Object* second = Build(json::array({{{"name", "Second"}, {"components", {{{"type", "LevelManager"}}}}}}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Level(), first->GetComponent<LevelManager>());
  Step(3);
  EXPECT_FALSE(second->IsDestroyed());
  EXPECT_EQ(plat::Eng().Find("Second"), second);
  EXPECT_EQ(Level(), first->GetComponent<LevelManager>());

  // An instance of an earlier scene reads as empty, and the next scene's manager takes its place.
  plat::Eng().UnloadScene();
  EXPECT_EQ(Level(), nullptr);
  plat::Object* next = Build(json::array({{{"name", "Next"}, {"components", {{{"type", "LevelManager"}}}}}}));
  EXPECT_EQ(Level(), next->GetComponent<LevelManager>());
}

TEST_F(LevelRunTest, GameOverEdgeEndsTheRunThenHurtsOnlyThePlayer) {
  const struct {
    std::string tag;
    bool can_take_damage;
    bool ends;
    int health;
  } cases[] = {
      {"Player", true, true, 0},
      {"Player", false, true, 100},  // the character's own rule applies to the damage
      {"Enemy", true, false, 100},
      {"player", true, false, 100},  // tags are compared exactly
      {"Untagged", true, false, 100},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.tag + (c.can_take_damage ? "" : " (cannot take damage)"));
    plat::Eng().Reset();
    Build(RunScene("DarkCastle"));
    MakeTrigger("GameOverCollider", {0, 0, 0});
    plat::Object* mover = MakeMover(c.tag, {100, 0, 0});
    auto* player = mover->AddComponent<RecordingPlayer>();
    player->max_entity_health = 100;
    player->can_take_damage = c.can_take_damage;
    ASSERT_EQ(Player::player_instance.get(), player);
    Step(5);
    ASSERT_EQ(Level()->GameOverCalls(), 0);

    mover->SetPosition({0, 0, 0});
    Step(5);
    // The edge's call, then the death sequence's, repeated until the character's behaviour goes.
    if (c.ends)
      EXPECT_GE(Level()->GameOverCalls(), 1);
    else
      EXPECT_EQ(Level()->GameOverCalls(), 0);
    EXPECT_EQ(Level()->state, c.ends ? LevelManager::LevelState::GameOver : LevelManager::LevelState::Playing);
    EXPECT_EQ(player->entity_health, c.health);
    if (c.ends) {
      ASSERT_TRUE(player->state_when_hurt.has_value()) << "the damage goes through DealDamage";
      EXPECT_EQ(*player->state_when_hurt, LevelManager::LevelState::GameOver) << "game over comes first";
    } else {
      EXPECT_FALSE(player->state_when_hurt.has_value());
    }
  }
}

TEST_F(LevelRunTest, StartTriggerStartsTheCameraOnlyForThePlayer) {
  for (const std::string tag : {"Player", "Enemy", "PLAYER", "Coin"}) {
    SCOPED_TRACE(tag);
    plat::Eng().Reset();
    Build(json::array({{{"name", "Camera"},
                        {"components",
                         {{{"type", "Camera"}},
                          {{"type", "CameraManager"}, {"initial_movement_speed", 16}, {"max_movement_speed", 48}}}}}}));
    CameraManager* camera = CameraManager::cameraManager_instance.get();
    ASSERT_NE(camera, nullptr);
    MakeTrigger("LevelStarter", {72, 0, 0});
    plat::Object* mover = MakeMover(tag, {40, 0, 0});
    Step(3);
    EXPECT_FALSE(camera->start_camera_movement);
    mover->SetPosition({72, 0, 0});
    Step(3);
    EXPECT_EQ(camera->start_camera_movement, tag == "Player");
    // Leaving the trigger changes nothing: the camera scrolls to the end of the scene.
    mover->SetPosition({-200, 0, 0});
    Step(3);
    EXPECT_EQ(camera->start_camera_movement, tag == "Player");
  }
}

}  // namespace
