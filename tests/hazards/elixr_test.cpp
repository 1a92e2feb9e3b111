// Timed elixirs: the boost, its end after the effect time (the wizard's three seconds more),
// stacking, the HUD countdown, pause, and the bottle's life apart from its chunk.
#include <gtest/gtest.h>

#include "hazard_world.h"
#include "hazards/elixr.h"
#include "hud/level_gui.h"
#include "platform/core/collider.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"


namespace {

// Puts trigger bottles into a small level, moves the character onto them and checks the boosted
// stat, the HUD slot and the bottle itself as time passes. The level has to be started first,
// because a pickup needs the player and the HUD. Time advances in whole frames at 60 a second, so
// the checks sit a few frames either side of an expected end, not exactly on it.
class ElixrTest : public gloomtest::HazardTest {
 protected:
  plat::Object* Bottle(const std::string& type, float effect_time, plat::Vec3 at, plat::Object* parent = nullptr) {
    // The effect_number of 1 is the size of the boost, hence the "+ 1" per bottle in the
    // expectations.
    return plat::Eng().InstantiateJson(
        {{"name", "Bottle"},
         {"tag", "Elixr"},
         {"layer", "Item"},
         {"components",
          {{{"type", "SpriteRenderer"}, {"sprite", "elixir_speed"}},
           {{"type", "BoxCollider"}, {"size", {10, 12}}, {"isTrigger", true}},
           {{"type", "Elixr_Coroutine"}, {"fields", {{"type", type}, {"effect_number", 1}, {"effect_time", effect_time}}}}}}},
        "test", at, parent);
  }
  std::string SlotText(int i) {
    return LevelGUI::levelGUI_instance->elixr_ui[size_t(i)].elixr_text.get()->GetComponent<plat::Label>()->text;
  }
};

TEST_F(ElixrTest, SpeedBoostLastsItsEffectTimeAndOutlivesItsChunk) {
  Player* p = StartLevel();
  const float speed = p->entity_speed;
  plat::Object* chunk = Build({{"name", "Chunk"}});
  // The Ref reads null once the bottle is destroyed, which a raw pointer could not show.
  plat::Ref<plat::Object> bottle(Bottle("Speed", 5, {100, 0, 0}, chunk));
  Step(1);
  MoveTo({100, 0, 0}, 1);
  while (p->entity_speed == speed) Step(1);  // the physics step that sees the touch
  EXPECT_FLOAT_EQ(p->entity_speed, speed + 1);
  EXPECT_FALSE(bottle->GetComponent<plat::SpriteRenderer>()->enabled) << "the bottle vanishes";
  EXPECT_FALSE(bottle->GetComponent<plat::BoxCollider>()->Enabled());
  // Taking the bottle detaches it from the chunk; otherwise destroying the chunk below would end
  // the countdown with it.
  EXPECT_EQ(bottle->Parent(), nullptr);
  EXPECT_EQ(SlotText(0), "5s");
  plat::Eng().Destroy(chunk);
  StepSeconds(4.9);
  EXPECT_FLOAT_EQ(p->entity_speed, speed + 1) << "the chunk went, the boost stays";
  EXPECT_EQ(SlotText(0), "1s");
  // 294 frames have passed and 9 more make 303, just past the 300 of a 5 s effect; the bottle
  // itself lasts until about frame 306.
  StepSeconds(0.15);
  EXPECT_FLOAT_EQ(p->entity_speed, speed);
  EXPECT_NE(bottle.get(), nullptr) << "kept 0.1 s longer";
  StepSeconds(0.1);
  EXPECT_EQ(bottle.get(), nullptr);
}

TEST_F(ElixrTest, TheWizardsBoostsLastThreeSecondsLonger) {
  Player* p = StartLevel("wizard");
  const float damage = p->entity_damage;
  Bottle("Power", 5, {100, 0, 0});
  // One taken before its first frame gets the same bonus.
  plat::Object* early = Bottle("Speed", 5, {0, 0, 0});
  // Calls the pickup directly, with no frame stepped since the bottle was made.
  p->OnTriggerEnter(early->GetComponent<plat::Collider>());
  EXPECT_FLOAT_EQ(early->GetComponent<Elixr_Coroutine>()->effect_time, 8);
  MoveTo({100, 0, 0});
  EXPECT_FLOAT_EQ(p->entity_damage, damage + 1);
  EXPECT_EQ(SlotText(0), "8s");
  EXPECT_EQ(SlotText(1), "8s");
  // 468 frames plus the move stay under the 480 of 8 s; the next 18 go past it.
  StepSeconds(7.8);
  EXPECT_FLOAT_EQ(p->entity_damage, damage + 1);
  StepSeconds(0.3);
  EXPECT_FLOAT_EQ(p->entity_damage, damage);
}

TEST_F(ElixrTest, BoostsStackAndEachTakesBackOnlyItsOwn) {
  Player* p = StartLevel();
  const float damage = p->entity_damage;
  Bottle("Power", 4, {100, 0, 0});
  Bottle("Power", 4, {200, 0, 0});
  MoveTo({100, 0, 0});
  StepSeconds(2);
  MoveTo({200, 0, 0});
  EXPECT_FLOAT_EQ(p->entity_damage, damage + 2);
  p->entity_damage += 5;  // grown meanwhile by something else: that stays
  // An ending elixir subtracts its own 1 and restores no saved value: +7 becomes +6 here, then +5.
  StepSeconds(2.2);
  EXPECT_FLOAT_EQ(p->entity_damage, damage + 5 + 1) << "the first has ended";
  StepSeconds(2);
  EXPECT_FLOAT_EQ(p->entity_damage, damage + 5);
}

TEST_F(ElixrTest, PauseStopsTheEffectTime) {
  Player* p = StartLevel();
  const float speed = p->entity_speed;
  Bottle("Speed", 3, {100, 0, 0});
  MoveTo({100, 0, 0});
  StepSeconds(1);
  LevelManager::levelManager_instance->state = LevelManager::LevelState::Paused;
  Step(600);
  EXPECT_FLOAT_EQ(p->entity_speed, speed + 1);
  EXPECT_EQ(SlotText(0), "2s");
  LevelManager::levelManager_instance->state = LevelManager::LevelState::Playing;
  StepSeconds(1.8);
  EXPECT_FLOAT_EQ(p->entity_speed, speed + 1);
  StepSeconds(0.4);
  EXPECT_FLOAT_EQ(p->entity_speed, speed);
}

}  // namespace
