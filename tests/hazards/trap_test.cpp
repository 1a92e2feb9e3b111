// Traps, lava, pits and gas: who they hurt, their latches and cooldowns, their timing, their
// own sounds, and that pausing stops every timer.
#include <gtest/gtest.h>

#include "hazard_world.h"
#include "hazards/trap.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "run/audio_manager.h"
#include "run/level_manager.h"

using nlohmann::json;

namespace {

// Sets hazards at x = 100, walks the character on and off them, and compares health, latches,
// animator states and traced sounds. Enter and Leave each step two frames, so a full exit and
// re-entry takes about four, which the cooldown checks count on. They move the current player, so
// StartLevel must come first. The sound test at the end needs no level: it checks the volume
// formula with plain numbers.
class TrapTest : public gloomtest::HazardTest {
 protected:
  // A hazard at x = 100 with a 12x12 trigger; the character waits at the origin.
  plat::Object* Hazard(const json& behaviour, bool with_animator = false, const std::string& controller = "") {
    // The first element is a JSON object, not a string, so this list becomes an array and more
    // components can be pushed onto it.
    json comps = {behaviour, {{"type", "BoxCollider"}, {"size", {12, 12}}, {"isTrigger", true}}};
    if (with_animator) comps.push_back({{"type", "Animator"}, {"controller", controller}});
    comps.push_back({{"type", "SpriteRenderer"}, {"sprite", "spike_1"}});
    return Make({{"name", behaviour["type"]}, {"layer", "Trap"}, {"components", comps}}, {100, 0, 0});
  }
  float Health() { return P()->entity_health; }
  void Enter() { MoveTo({100, 0, 0}); }
  void Leave() { MoveTo({0, 0, 0}); }
  // An enemy-tagged body walking in.
  void EnemyEnters() {
    Make({{"name", "Walker"}, {"tag", "Enemy"}, {"layer", "Enemy"},
          {"components", {{{"type", "Body"}}, {{"type", "BoxCollider"}, {"size", {8, 8}}}}}},
         {100, 0, 0});
    Step(2);
  }
};

TEST_F(TrapTest, EnemiesAreNeverHurtAndNothingButThePlayerTriggers) {
  StartLevel();
  // A rest of 100 s outlasts the test, so no spring interferes, and the collider is on from the
  // start, unlike in the spike template.
  plat::Object* trap = Hazard({{"type", "Trap"}, {"trap_damage", 1}, {"min_idle_duration", 100}, {"max_idle_duration", 100}});
  Hazard({{"type", "Trap_Lava"}, {"lava_damage", 1}});
  plat::Object* pit = Hazard({{"type", "Trap_Pit"}, {"trap_damage", 1}});
  Hazard({{"type", "Gas"}, {"duration", 100}, {"gas_damage", 1}});
  Step(1);
  EnemyEnters();
  EXPECT_FALSE(trap->GetComponent<Trap>()->Attacked());
  EXPECT_FALSE(pit->GetComponent<Trap_Pit>()->IsTriggered()) << "an enemy does not arm a pit";
  const float before = Health();
  Enter();
  // One point each from trap, lava and gas. Had the enemy set the trap's latch, the loss would be
  // 2.
  EXPECT_FLOAT_EQ(Health(), before - 3) << "trap, lava and gas hurt at once; the pit only arms";
}

TEST_F(TrapTest, TrapHurtsOnceUntilItsClipClearsTheLatch) {
  StartLevel();
  plat::Object* trap = Hazard({{"type", "Trap"}, {"trap_damage", 2}, {"min_idle_duration", 100}, {"max_idle_duration", 100}});
  Step(1);
  const float start = Health();
  Enter();
  Leave();
  Enter();
  EXPECT_FLOAT_EQ(Health(), start - 2) << "touched twice, hurt once";
  // The character has to step off first, since damage comes from a new touch and not from staying
  // inside.
  Leave();
  // Despite its name, SetAttacked clears the latch; it is invoked by name here in place of the
  // clip.
  plat::InvokeOn(trap, "SetAttacked");
  Enter();
  EXPECT_FLOAT_EQ(Health(), start - 4) << "after SetAttacked the next touch hurts";
}

TEST_F(TrapTest, SetColliderSwitchesOnOnlyForExactlyTrue) {
  StartLevel();
  plat::Object* trap = Hazard({{"type", "Trap"}, {"min_idle_duration", 100}, {"max_idle_duration", 100}});
  Step(1);
  auto* box = trap->GetComponent<plat::BoxCollider>();
  // A "true" comes before each text that must switch off, so the collider is known to be on and
  // the change is really seen.
  for (auto [text, on] : {std::pair{"true", true}, {"True", false}, {"true", true}, {"", false}, {"true", true}, {"false", false}}) {
    plat::InvokeOn(trap, "SetCollider", text);
    EXPECT_EQ(box->Enabled(), on) << "\"" << text << "\"";
  }
}

// The spike template: rest, spring (collider on, own sound, collider off, latch cleared),
// at a fixed period of rest + 1 s when the rest has one length.
TEST_F(TrapTest, SpikeSpringsAtRestPlusOneSecondAndItsClipDoesTheRest) {
  StartLevel();
  // Equal minimum and maximum fix the rest at 2 s, which gives a period of 3 s.
  plat::Object* trap = plat::Eng().InstantiateJson(
      {{"name", "Spike"}, {"template", "Trap_Spike"}, {"override", {{"Trap", {{"min_idle_duration", 2}, {"max_idle_duration", 2}}}}}},
      "test", {100, 0, 0}, nullptr);
  auto* anim = trap->GetComponent<plat::Animator>();
  auto* box = trap->GetComponent<plat::BoxCollider>();
  EXPECT_FALSE(box->Enabled()) << "harmless at rest";
  Step(1);
  int springs = 0;
  std::string last = anim->CurrentState();
  std::vector<int> starts;
  for (int f = 1; f <= 60 * 9; ++f) {
    Step(1);
    // Comparing with the previous frame's state counts a spring once, on the frame it begins,
    // however long the clip runs.
    if (anim->CurrentState() == "spring" && last != "spring") starts.push_back(f);
    last = anim->CurrentState();
  }
  springs = int(starts.size());
  ASSERT_EQ(springs, 3) << "at 2 s, 5 s and 8 s";
  // 3 s at 60 frames a second is 180 frames, with one frame of tolerance for rounding.
  EXPECT_NEAR(starts[1] - starts[0], 180, 1);
  EXPECT_NEAR(starts[2] - starts[1], 180, 1);
  // Now stand on it through a spring: hurt once, and harmless again afterwards.
  const float start = Health();
  MoveTo({100, 0, 0}, 1);
  bool was_on = false;
  // The watch ended at frame 540, after the spring near 480. These 200 frames take in the one near
  // 660 and the end of its clip, but not the next, near 840.
  for (int f = 0; f < 200; ++f) {
    Step(1);
    // The collider is on for only part of the clip, so it is sampled each frame; a single check at
    // the end would miss it.
    was_on = was_on || box->Enabled();
  }
  EXPECT_TRUE(was_on);
  EXPECT_FALSE(box->Enabled());
  EXPECT_FALSE(trap->GetComponent<Trap>()->Attacked()) << "the clip cleared the latch";
  EXPECT_FLOAT_EQ(Health(), start - 1);
  // Three springs were watched from a distance and one was stood on.
  EXPECT_EQ(Plays(FinishTrace(), "Spike:Trap_Spike"), 4) << "its own voice, once per spring";
}

TEST_F(TrapTest, LavaHurtsOnEntryWithAOneSecondCooldownAndLoopsItsSound) {
  StartLevel();
  plat::Object* lava = Make({{"name", "Lava"}, {"template", "Trap_Lava"}}, {100, 0, 0});
  Step(1);
  const float start = Health();
  Enter();
  Leave();
  Enter();  // within the second: ignored, not deferred
  EXPECT_FLOAT_EQ(Health(), start - 1);
  // Far longer than the cooldown, to show that its end does not hurt someone already inside.
  StepSeconds(10);
  EXPECT_FLOAT_EQ(Health(), start - 1) << "standing in lava hurts once";
  Leave();
  Enter();
  EXPECT_FLOAT_EQ(Health(), start - 2) << "a new entry after the cooldown hurts again";
  Leave();
  // 54 frames, with the steps off and on again, put the new touch about 58 frames after the last
  // hit, just inside the 60 of the cooldown.
  StepSeconds(0.9);
  Enter();
  EXPECT_FLOAT_EQ(Health(), start - 2);
  const auto voice = lava->GetComponent<Trap_Lava>()->audio_source.Voice();
  EXPECT_TRUE(AudioSystem().IsPlaying(voice)) << "the loop keeps sounding";
  // One play in more than ten seconds: the voice loops and is not started again by a touch.
  EXPECT_EQ(Plays(FinishTrace(), "Lava:Lava"), 1);
}

TEST_F(TrapTest, PitArmsOnTheFirstTouchAndHurtsOnEveryLaterOne) {
  StartLevel();
  plat::Object* pit = Make({{"name", "Pit"}, {"template", "Trap_Pit"}, {"override", {{"Trap_Pit", {{"trap_damage", 2}}}}}}, {100, 0, 0});
  Step(1);
  const float start = Health();
  Enter();
  EXPECT_FLOAT_EQ(Health(), start);
  EXPECT_TRUE(pit->GetComponent<Trap_Pit>()->IsTriggered());
  EXPECT_EQ(pit->GetComponent<plat::Animator>()->CurrentState(), "arming");
  // Entries two to four come about four frames apart and each costs 2, so an armed pit has no
  // cooldown: the losses are 2, 4 and 6.
  for (int i = 1; i <= 3; ++i) {
    Leave();
    Enter();
    EXPECT_FLOAT_EQ(Health(), start - 2 * i) << "entry " << i + 1;
  }
  EXPECT_EQ(Plays(FinishTrace(), "Pit:Pit"), 1) << "the arming clip's sound";
}

TEST_F(TrapTest, GasHoldsItsLatchATenthOfASecondAndVanishesOnTime) {
  StartLevel();
  plat::Ref<plat::Object> gas(Hazard({{"type", "Gas"}, {"duration", 2}, {"gas_damage", 1}}));
  Step(1);
  const float start = Health();
  Enter();
  Leave();
  Enter();  // about 0.07 s after the first entry
  EXPECT_FLOAT_EQ(Health(), start - 1);
  Leave();
  // Twelve frames outlast the latch of 0.1 s, which is six.
  StepSeconds(0.2);
  Enter();
  EXPECT_FLOAT_EQ(Health(), start - 2);
  // Gone 2 s after its first frame, with the player inside.
  StepSeconds(2.0 - 0.5);
  // About 112 frames have passed since the cloud's first, short of the 120 in 2 s; the 12 stepped
  // next go past it.
  EXPECT_NE(gas.get(), nullptr);
  StepSeconds(0.2);
  EXPECT_EQ(gas.get(), nullptr);
}

TEST_F(TrapTest, GasVentLetsOutCloudsThatBelongToItsChunk) {
  StartLevel();
  plat::Object* chunk = Build({{"name", "Chunk"}});
  plat::Object* vent = plat::Eng().Instantiate("Gas_Vent", {100, 0, 0}, chunk);
  Step(1);
  StepSeconds(5.5);
  int clouds = 0;
  // Clouds are looked for among the chunk's children, not the vent's.
  for (plat::Object* o : chunk->Children()) clouds += o->name == "Gas_Cloud";
  // Clouds expire by themselves, so the test asks for at least one and not an exact number.
  EXPECT_GE(clouds, 1);
  // The sound is traced under the vent's name, so the vent gives it voice and not the cloud.
  EXPECT_GE(Plays(FinishTrace(), vent->name + ":Gas"), 1);
}

TEST_F(TrapTest, PausingStopsSpringsCooldownsAndClouds) {
  StartLevel();
  plat::Object* trap = Hazard({{"type", "Trap"}, {"min_idle_duration", 1}, {"max_idle_duration", 1}}, true, "trap_spike");
  // Lava and cloud stand 300 to either side, so the character touches the lava alone.
  plat::Object* lava = Make({{"name", "Lava"}, {"template", "Trap_Lava"}}, {300, 0, 0});
  plat::Ref<plat::Object> gas(Make({{"name", "Cloud"}, {"template", "Gas_Cloud"}}, {-300, 0, 0}));
  Step(1);
  MoveTo({300, 0, 0});
  ASSERT_TRUE(lava->GetComponent<Trap_Lava>()->Attacked());
  LevelManager::levelManager_instance->state = LevelManager::LevelState::Paused;
  // Setting the state does not stop time by itself; the level needs a frame to bring the time
  // scale to 0.
  Step(1);
  ASSERT_EQ(plat::Eng().time().time_scale, 0.f);
  // Ten seconds of frames, longer than the trap's rest, the lava's cooldown and the cloud's life,
  // so a timer that ignored the pause would show.
  Step(600);
  EXPECT_EQ(trap->GetComponent<plat::Animator>()->CurrentState(), "idle") << "no spring while paused";
  EXPECT_TRUE(lava->GetComponent<Trap_Lava>()->Attacked()) << "the cooldown stands still";
  EXPECT_NE(gas.get(), nullptr) << "the cloud does not expire";
  LevelManager::levelManager_instance->state = LevelManager::LevelState::Playing;
  StepSeconds(3);
  EXPECT_FALSE(lava->GetComponent<Trap_Lava>()->Attacked());
  EXPECT_EQ(gas.get(), nullptr);
}

}  // namespace

namespace {

// A hazard's sound is whole within the view, fades over half a view's width beyond its edges
// (sideways, above and below, and past a corner by the distance from it) and is silent beyond.
TEST(HazardSound, HeardFromTheViewFadesPastItsEdges) {
  // The view spans x from -140 to 340 and y from -85 to 185, and the fade is 240 long. At x = 460
  // the distance is 120, giving 1 - 120/240 = 0.5; past the corner, 72 and 96 also make a distance
  // of 120.
  const plat::Vec2 centre{100, 50}, half{240, 135};  // a 480 x 270 view
  struct Case {
    const char* what;
    plat::Vec2 at;
    float want;
  } cases[] = {
      {"in the middle", {100, 50}, 1},
      {"on the right edge", {340, 50}, 1},
      {"a quarter view ahead", {340 + 120, 50}, 0.5f},
      {"half a view ahead", {340 + 240, 50}, 0},
      {"far ahead", {5000, 50}, 0},
      {"a quarter view behind", {-140 - 120, 50}, 0.5f},
      {"above the view", {100, 185 + 60}, 0.75f},
      {"past a corner", {340 + 72, 185 + 96}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(HeardFromView(c.at, centre, half), c.want, 1e-4f);
  }
  // A view of zero size leaves no width to fade over, so the result is full volume even for a very
  // distant point.
  EXPECT_EQ(HeardFromView({1e6f, 0}, centre, {0, 0}), 1) << "no view: heard whole";
}

}  // namespace
