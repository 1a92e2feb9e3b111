// The feel of the level's moments in a window: a kill, a hit taken, a coin and a fallen wall
// each shake, hold and burst as they should, and the settings' two switches turn the shake
// and the hold off (the bursts stay).
#include <gtest/gtest.h>

#include <string>

#include "actors/enemy.h"
#include "actors/player.h"
#include "hud/hit_feedback.h"
#include "platform/core/engine.h"
#include "platform/render/feedback.h"
#include "platform/store/prefs.h"
#include "run/prefs_keys.h"
#include "world/wall.h"
#include "../support/game_fixture.h"

namespace {

class HitFeedbackTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    plat::SetCurrentFeedback(&feedback);
  }
  void TearDown() override {
    plat::SetCurrentFeedback(nullptr);
    GameFixture::TearDown();
  }
  void StartLevel() {
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");
    ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
    Step(2);
    feedback.Clear();
  }
  struct Felt {
    bool shook, held;
    int particles;
  };
  // What the window shows in the frame after a moment.
  Felt Look() {
    const bool held = feedback.Holding();
    const int particles = feedback.ParticleCount();
    feedback.Advance(1.0f / 60);
    const bool shook = !(feedback.ShakeOffset() == plat::Vec2{}) || ShakeAhead();
    feedback.Clear();
    return {shook, held, particles};
  }
  // A shake may sit at a zero offset for a step: look a few steps on.
  bool ShakeAhead() {
    for (int i = 0; i < 4; ++i) {
      feedback.Advance(1.0f / 60);
      if (!(feedback.ShakeOffset() == plat::Vec2{})) return true;
    }
    return false;
  }
  plat::Feedback feedback;
};

TEST_F(HitFeedbackTest, EachMomentShakesHoldsAndBurstsAsTheSwitchesSay) {
  const struct {
    const char* name;
    int shake, hit_stop;  // -1: the key never written
  } switches[] = {{"first start", -1, -1}, {"both on", 1, 1}, {"shake off", 0, 1}, {"hit-stop off", 1, 0}, {"both off", 0, 0}};
  for (const auto& sw : switches) {
    SCOPED_TRACE(sw.name);
    plat::Eng().Reset();
    FreshPrefs();
    if (sw.shake >= 0) plat::PrefStore::Instance().SetInt(Prefs::kScreenShake, sw.shake);
    if (sw.hit_stop >= 0) plat::PrefStore::Instance().SetInt(Prefs::kHitStop, sw.hit_stop);
    StartLevel();
    const bool shake = sw.shake != 0, hold = sw.hit_stop != 0;

    // An enemy falls.
    plat::Object* enemy = plat::Eng().Instantiate("Enemy_Skeleton", plat::Vec3{-300, -300, 0});
    ASSERT_NE(enemy, nullptr);
    Step();
    feedback.Clear();
    enemy->GetComponent<Enemy>()->entity_health = 0;
    Step();
    Felt kill = Look();
    EXPECT_EQ(kill.shook, shake) << "kill";
    EXPECT_EQ(kill.held, hold) << "kill";
    EXPECT_GT(kill.particles, 0) << "kill";

    // The hero takes a hit.
    Player* p = Player::player_instance.get();
    ASSERT_NE(p, nullptr);
    plat::Object* striker = plat::Eng().Instantiate("Enemy_Skeleton", plat::Vec3{-300, -300, 0});
    ASSERT_NE(striker, nullptr);  // the fallen enemy is gone by now
    p->DealDamageFrom(striker, 1);
    Felt hurt = Look();
    EXPECT_EQ(hurt.shook, shake) << "hurt";
    EXPECT_EQ(hurt.held, hold) << "hurt";

    // A coin: glints only.
    HitFeedback::CoinTaken(p->object->Position());
    Felt coin = Look();
    EXPECT_FALSE(coin.shook);
    EXPECT_FALSE(coin.held);
    EXPECT_GT(coin.particles, 0) << "coin";
  }
}

TEST_F(HitFeedbackTest, AFallenWallBurstsInChips) {
  StartLevel();
  plat::Object* wall = plat::Eng().Instantiate("Breakable_Wall", plat::Vec3{-300, -300, 0});
  ASSERT_NE(wall, nullptr);
  Step();
  feedback.Clear();
  Wall* w = wall->GetComponent<Wall>();
  ASSERT_NE(w, nullptr);
  w->DealDamage(1000);
  Step();
  EXPECT_GT(feedback.ParticleCount(), 10);
  EXPECT_FALSE(feedback.Holding()) << "a wall is no blow to hold on";
}

TEST_F(HitFeedbackTest, WithoutAWindowNothingIsKept) {
  plat::SetCurrentFeedback(nullptr);
  StartLevel();
  HitFeedback::EnemyKilled({0, 0, 0}, "Enemy_Orc");
  HitFeedback::PlayerHurt({0, 0, 0});
  EXPECT_EQ(feedback.ParticleCount(), 0);
  EXPECT_FALSE(feedback.Holding());
}

}  // namespace
