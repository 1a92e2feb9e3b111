// A fair start in the real first level: where the player appears, the rune's hint, and the
// warning when the moving view is about to leave the player behind.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

#include "actors/player.h"
#include "hud/start_cues.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "world/camera_manager.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class StartCuesTest : public gloomtest::GameFixture {
 protected:
  void StartLevel() {
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");  // as the menu leaves it
    ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
    Step(2);
    ASSERT_NE(Player::player_instance.get(), nullptr);
    ASSERT_NE(CameraManager::cameraManager_instance.get(), nullptr);
  }
  static plat::Object* Find(const std::string& name) {
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name && !o->IsDestroyed()) return o.get();
    return nullptr;
  }
  Edge_Warning* Warning() {
    for (const auto& o : plat::Eng().Objects())
      if (auto* w = o->GetComponent<Edge_Warning>()) return w;
    return nullptr;
  }
  float ViewLeft() {
    CameraManager* cam = CameraManager::cameraManager_instance.get();
    return cam->object->Position().x - cam->ScreenSize().x;
  }
  // Number of times a sound was played, in the trace.
  int Plays(const std::string& name) {
    int n = 0;
    for (const json& l : FinishTrace())
      if (l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == name) ++n;
    return n;
  }
};

TEST(EdgeDanger, RisesFromNothingAtTheWarningDistanceToFullAtTheEdge) {
  const struct {
    float gap, warn, danger;
  } cases[] = {{200, 96, 0}, {96, 96, 0}, {72, 96, 0.25f}, {48, 96, 0.5f}, {0, 96, 1}, {-30, 96, 1},
               {10, 0, 0}, {10, -5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.gap) + " of " + std::to_string(c.warn));
    EXPECT_FLOAT_EQ(Edge_Warning::Danger(c.gap, c.warn), c.danger);
  }
}

TEST(StartHint, GoesUnderTheRuneWhereOverItWouldHideTheHero) {
  const plat::Vec2 rune{200, 150}, size{132, 16};
  const struct {
    const char* name;
    plat::Vec2 hero;  // where the hero stands, screen pixels, y down
    bool covers;
  } cases[] = {
      {"level with the rune, to its left", {144, 150}, false},  // the castle: the head clears the hint
      {"up and to the left", {152, 134}, true},                 // the camp's upper spawn
      {"down and to the left", {152, 166}, false},
      {"far to the left", {100, 134}, false},
      {"right under the hint", {200, 140}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Start_Hint::WouldCover(rune, c.hero, size, 18), c.covers);
  }
}

TEST_F(StartCuesTest, ThePlayerStartsWellInsideTheViewAndBeforeTheRune) {
  StartLevel();
  Player* p = Player::player_instance.get();
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  const float x = p->object->Position().x;
  const float width = 2 * cam->ScreenSize().x;
  EXPECT_GE(x - ViewLeft(), width / 10) << "a tenth of the view at least from the left edge";
  plat::Object* rune = Find("Start_Trigger");
  ASSERT_NE(rune, nullptr);
  EXPECT_GT(rune->Position().x, x + 24) << "the player walks to the rune, not onto it at spawn";
  // Where the view starts to move (at the rune), a player who then stands still has some
  // seconds before the left edge comes.
  const float seconds = (rune->Position().x - ViewLeft()) / cam->MovementSpeed();
  EXPECT_GE(seconds, 7) << "at the starting speed";

  // Standing still: the view waits, nothing warns, and the hint explains the rune.
  Step(300);
  EXPECT_FALSE(cam->start_camera_movement);
  EXPECT_GT(p->entity_health, 0);
  plat::Object* hint = Find("Start_Hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->ActiveInHierarchy());
  bool says_rune = false;
  for (plat::Object* c : hint->Children())
    if (auto* l = c->GetComponent<plat::Label>()) says_rune = l->text.find("rune") != std::string::npos;
  EXPECT_TRUE(says_rune);
  // It stands just over the rune.
  plat::Camera* view = plat::Camera::Main();
  ASSERT_NE(view, nullptr);
  const plat::Vec3 at = view->WorldToScreenPoint(rune->Position());
  const plat::UIRect box = hint->GetComponent<plat::Widget>()->Rect();
  const float rune_y = float(plat::Camera::ScreenHeight()) - at.y;  // the HUD counts y down
  EXPECT_NEAR(box.x + box.w / 2, at.x, 1);
  EXPECT_LT(box.y + box.h, rune_y);
  EXPECT_GT(box.y + box.h, rune_y - 32);

  // Once the view moves, the hint fades away.
  cam->start_camera_movement = true;
  Step(60);
  EXPECT_FALSE(hint->ActiveInHierarchy());
}

TEST_F(StartCuesTest, TheLeftEdgeWarnsWithAPulseAndASoundOnlyWhileTheViewCatchesUp) {
  StartLevel();
  Edge_Warning* w = Warning();
  ASSERT_NE(w, nullptr);
  plat::Object* pulse = w->pulse.get();
  ASSERT_NE(pulse, nullptr);
  Player* p = Player::player_instance.get();
  CameraManager* cam = CameraManager::cameraManager_instance.get();

  // Close to the edge but the view still waits for the rune: no warning.
  p->object->SetPosition({ViewLeft() + 20, 0, 0});
  Step(10);
  EXPECT_EQ(w->CurrentDanger(), 0);
  EXPECT_FALSE(pulse->ActiveSelf());

  // The view moves; the player far from the edge: no warning.
  cam->start_camera_movement = true;
  p->object->SetPosition({ViewLeft() + 300, 0, 0});
  Step(10);
  EXPECT_EQ(w->CurrentDanger(), 0);
  EXPECT_FALSE(pulse->ActiveSelf());

  // Close to the edge: the pulse shows and the warning sounds, again and again.
  p->object->SetPosition({ViewLeft() + 30, 0, 0});
  Step(2);
  EXPECT_GT(w->CurrentDanger(), 0.5f);
  EXPECT_TRUE(pulse->ActiveSelf());
  Step(88);

  // Back in the middle: it stops.
  p->object->SetPosition({ViewLeft() + 300, 0, 0});
  Step(5);
  EXPECT_EQ(w->CurrentDanger(), 0);
  EXPECT_FALSE(pulse->ActiveSelf());
  Step(60);
  const int plays = Plays("Edge_Warning");
  EXPECT_GE(plays, 2) << "repeats while in danger";
  EXPECT_LE(plays, 4) << "about one every 0.35 to 0.9 s over 1.5 s";
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(StartCuesTest, NoWarningOnceTheRunIsOver) {
  StartLevel();
  Edge_Warning* w = Warning();
  ASSERT_NE(w, nullptr);
  CameraManager::cameraManager_instance.get()->start_camera_movement = true;
  Player::player_instance.get()->object->SetPosition({ViewLeft() + 30, 0, 0});
  LevelManager::levelManager_instance.get()->state = LevelManager::LevelState::GameOver;
  Step(30);
  EXPECT_EQ(w->CurrentDanger(), 0);
  EXPECT_FALSE(w->pulse.get()->ActiveSelf());
  EXPECT_EQ(Plays("Edge_Warning"), 0);
}

}  // namespace
