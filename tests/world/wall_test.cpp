// Breakable walls collapse on the frame after the emptying hit, with their sound; lights
// flicker in scaled game time.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/animator.h"
#include "platform/core/engine.h"
#include "platform/render/scene_view.h"
#include "../support/game_fixture.h"
#include "world/wall.h"

using nlohmann::json;

namespace {

// Gives every wall test a scene with an AudioManager holding the one clip the collapse checks look
// for, so a test only has to build its wall, step frames and read the trace.
class WallTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Build({{"name", "AudioManager"},
           {"components", {{{"type", "AudioManager"}, {"audios", {{{"name", "Collapse_1"}, {"clip", "Collapse_1"}}}}}}}});
  }
  // The override replaces wall_health from the template, so a case sets its own starting health.
  // The pointer is good only while the wall stands; tests keep a plat::Ref to its object to see
  // when it is gone.
  Wall* MakeWall(float health) {
    json data = {{"name", "Wall"}, {"template", "Breakable_Wall"}, {"override", {{"Wall", {{"wall_health", health}}}}}};
    return Build(data)->GetComponent<Wall>();
  }
  // Each comparison defaults to an empty string, so a record without one of the keys counts as 0
  // instead of throwing.
  static int Collapses(const std::vector<json>& trace) {
    int n = 0;
    for (auto& l : trace) n += l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == "Collapse_1";
    return n;
  }
};

TEST_F(WallTest, CollapsesOnTheFrameAfterTheHitThatEmptiesIt) {
  struct Case {
    float health;
    float hits[3];
    // The loop stops after this many hits, so the 0 in {1, 5, 0} is never dealt. That case
    // overshoots, from 1 left to -4, while 0.5 + 0.25 + 0.25 lands exactly on zero.
    int hits_to_collapse;
  } cases[] = {{3, {1, 1, 1}, 3}, {2, {1, 5, 0}, 2}, {1, {0.5f, 0.25f, 0.25f}, 3}};
  for (const Case& c : cases) {
    Wall* wall = MakeWall(c.health);
    plat::Ref<plat::Object> obj(wall->object);
    Step(1);
    for (int i = 0; i < c.hits_to_collapse; ++i) {
      // Stops the test before DealDamage goes through a pointer to a wall that has already fallen.
      ASSERT_NE(obj.get(), nullptr) << "standing before hit " << i + 1;
      wall->DealDamage(c.hits[i]);
      EXPECT_NE(obj.get(), nullptr) << "still standing in the frame of the hit";
      Step(1);
      // Skipped after the last hit, since the wall is gone by then and wall->object can no longer
      // be read.
      if (i + 1 < c.hits_to_collapse) {
        EXPECT_EQ(wall->object->GetComponent<plat::Animator>()->CurrentState(), "hit") << "the hit reaction plays";
      }
    }
    EXPECT_EQ(obj.get(), nullptr) << "collapsed on the frame after the emptying hit, health " << c.health;
  }
  EXPECT_EQ(Collapses(FinishTrace()), 3) << "one collapse sound per wall";
}

TEST_F(WallTest, AnEmptyWallCollapsesOnItsFirstFrame) {
  plat::Ref<plat::Object> zero(MakeWall(0)->object), below(MakeWall(-2)->object);
  Step(1);
  EXPECT_EQ(zero.get(), nullptr);
  EXPECT_EQ(below.get(), nullptr);
  EXPECT_EQ(Collapses(FinishTrace()), 2);
}

// Each hit shows on the wall before it falls: whole, cracked, crumbling; the hit's flash
// does not undo the look.
TEST_F(WallTest, ShowsTheDamageOfEachHitUntilItFalls) {
  struct Case {
    float health;
    std::vector<float> hits;
    // Indexed in step with hits, so both lists need the same length. At health 6, hits of 1 lose
    // 1/6 to 5/6, and three looks times that share gives 0.5, 1, 1.5, 2 and 2.5, rounded down to
    // looks 0, 1, 1, 2, 2.
    std::vector<std::string> looks;  // after each hit that leaves it standing
  } cases[] = {
      {3, {1, 1}, {"wall_break_2", "wall_break_3"}},
      {3, {2}, {"wall_break_3"}},
      {3, {0.5f, 0.5f, 1}, {"wall_break_1", "wall_break_2", "wall_break_3"}},
      {6, {1, 1, 1, 1, 1}, {"wall_break_1", "wall_break_2", "wall_break_2", "wall_break_3", "wall_break_3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("health " + std::to_string(c.health));
    Wall* wall = MakeWall(c.health);
    plat::Ref<plat::Object> obj(wall->object);
    auto* sprite = wall->object->GetComponent<plat::SpriteRenderer>();
    Step(1);
    EXPECT_EQ(sprite->sprite, "wall_break_1") << "whole before the first hit";
    for (size_t i = 0; i < c.hits.size(); ++i) {
      wall->DealDamage(c.hits[i]);
      Step(4);  // through the hit's flash
      ASSERT_NE(obj.get(), nullptr);
      EXPECT_EQ(sprite->sprite, c.looks[i]) << "after hit " << i + 1;
    }
    // The full starting health is enough to empty the wall whatever the earlier hits left.
    wall->DealDamage(c.health);
    Step(1);
    EXPECT_EQ(obj.get(), nullptr);
  }
}

TEST(WallDamageLook, PicksTheLookByTheShareOfHealthLost) {
  // Arguments are current health, starting health and number of looks; the result is a zero-based
  // index.
  EXPECT_EQ(Wall::DamageLook(3, 3, 3), 0u);
  EXPECT_EQ(Wall::DamageLook(2, 3, 3), 1u);
  EXPECT_EQ(Wall::DamageLook(1, 3, 3), 2u);
  // Seven of three health lost would give index 7, so the result is held at 2.
  EXPECT_EQ(Wall::DamageLook(-4, 3, 3), 2u) << "never past the last look";
  EXPECT_EQ(Wall::DamageLook(5, 3, 3), 0u) << "more health than at the start is whole";
  // The result is 0 even with no looks, so a caller must check for an empty list before indexing
  // with it.
  EXPECT_EQ(Wall::DamageLook(1, 3, 0), 0u) << "no looks";
  EXPECT_EQ(Wall::DamageLook(1, 0, 3), 0u) << "a wall that started empty";
}

TEST_F(WallTest, LightFlickersUpAndBackInStepsOfItsSpeedAndStopsWhilePaused) {
  plat::Object* torch = Build({{"name", "Torch"},
                               {"components", {{{"type", "Light2D"}, {"intensity", 1.0}},
                                               {{"type", "Light_Flicker"}, {"flicker_speed", 0.25}}}}});
  auto* light = torch->GetComponent<plat::Light2D>();
  Step(1);
  // Raised for 0.25 s, then back to base for 0.25 s, over and over.
  for (int round = 0; round < 3; ++round) {
    // Reads three frames into the raised half, away from the switch. The steps of 3, 15 and 12 add
    // up to 30 frames, one full cycle, so each round samples the same phase.
    Step(3);
    EXPECT_FLOAT_EQ(light->intensity, 1.25f) << "round " << round;
    Step(15);
    EXPECT_FLOAT_EQ(light->intensity, 1.0f) << "round " << round;
    Step(12);
  }
  Step(3);
  ASSERT_FLOAT_EQ(light->intensity, 1.25f);
  plat::Eng().time().time_scale = 0;
  Step(120);
  EXPECT_FLOAT_EQ(light->intensity, 1.25f) << "paused at the raised intensity";
  // Scaled time has to run again before the next 15 steps, or the light would never drop back to
  // base.
  plat::Eng().time().time_scale = 1;
  Step(15);
  EXPECT_FLOAT_EQ(light->intensity, 1.0f);
  EXPECT_LE(torch->GetComponent<Light_Flicker>()->RunningRoutines(), 2u) << "each round replaces the last";
}

}  // namespace
