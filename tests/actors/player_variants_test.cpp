// The characters with rules of their own: the holypig's hurt bonus, the samurai's phases and
// the wizard's shot (speed from the stick, a 3 s life when fired standing still).
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/player_variants.h"
#include "actors/projectile.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "../support/game_fixture.h"
#include "actor_scene.h"

using nlohmann::json;

namespace {

// Runs three characters through a real level and checks the rule each adds to the common player.
// Every test goes through StartAs, which equips a character, builds the level and hands back the
// spawned player as its own class. From there the tests act on that object directly and step the
// engine frame by frame, so results depend on the order of steps and on game time. Steps are
// counted as 60 to the second.
class PlayerVariantTest : public gloomtest::GameFixture {
 protected:
  template <class T>
  T* StartAs(const std::string& name) {
    // Stored before the level is built, because the spawner looks up the equipped character by
    // this name when it runs.
    plat::PrefStore::Instance().SetString("Selected_Character", name);
    Build(actortest::Level({0, 0, 0}, name));
    Step(2);
    // The cast gives null when another class of character was spawned. EXPECT is used because
    // ASSERT cannot return from a function with a result, so each test asserts the pointer itself.
    T* p = dynamic_cast<T*>(Player::player_instance.get());
    EXPECT_NE(p, nullptr) << LogText();
    return p;
  }
};

TEST_F(PlayerVariantTest, TheHolypigGainsDamageUpToItsCapThenSpeedUpToTenMore) {
  // The cap is the template's (balance data): read it from there.
  float cap = 0;
  {
    std::ifstream in(std::string(GLOOMRUN_SOURCE_ASSETS) + "/templates/holypig.json");
    const json t = json::parse(in, nullptr, false);
    ASSERT_FALSE(t.is_discarded());
    for (const json& c : t["components"])
      if (c.value("type", "") == "Player_HolyPig") cap = c.value("max_damage", 3.0f);
    ASSERT_GT(cap, 1.5f);
  }
  auto* pig = StartAs<Player_HolyPig>("holypig");
  ASSERT_NE(pig, nullptr);
  ASSERT_FLOAT_EQ(pig->MaxDamage(), cap);
  ASSERT_FLOAT_EQ(pig->entity_damage, 1);
  const float speed = pig->entity_speed;
  EXPECT_FLOAT_EQ(pig->MaxSpeed(), speed + 10);
  std::vector<std::pair<float, float>> after_each_hit;
  // Hits of 1 raise the damage a whole point at a time, the last step only up to the cap.
  for (float d = 2; d < cap; d += 1) after_each_hit.push_back({d, speed});
  after_each_hit.push_back({cap, speed});
  for (float s : {speed + 5, speed + 10, speed + 10}) after_each_hit.push_back({cap, s});
  for (size_t i = 0; i < after_each_hit.size(); ++i) {
    pig->DealDamage(1);
    EXPECT_FLOAT_EQ(pig->entity_damage, after_each_hit[i].first) << "hit " << i + 1;
    EXPECT_FLOAT_EQ(pig->entity_speed, after_each_hit[i].second) << "hit " << i + 1;
  }
  EXPECT_FLOAT_EQ(pig->entity_health, pig->Get_Entity_MaxHealth() - float(after_each_hit.size()));
  // A heavy hit raises the damage by what it took, but not past the cap.
  pig->entity_damage = 1;
  pig->DealDamage(4);
  EXPECT_FLOAT_EQ(pig->entity_damage, cap);
}

TEST_F(PlayerVariantTest, TheSamuraiTurnsBlackAndUntouchableForItsInvisibleTimeOverAndOver) {
  auto* samurai = StartAs<Player_Samurai>("samurai");
  ASSERT_NE(samurai, nullptr);
  auto* sprite = samurai->object->GetComponent<plat::SpriteRenderer>();
  const float start = float(plat::Eng().time().time);
  // Runs until the game clock reaches t seconds after start. Time never goes back, so calls must
  // come with rising t.
  auto at = [&](float t) {
    while (float(plat::Eng().time().time) < start + t) Step();
  };
  auto black = [&] { return sprite->color.r == 0 && sprite->color.g == 0 && sprite->color.b == 0 && sprite->color.a == 1; };
  // The phases are the template's (balance data): read them from it.
  float visible = 0, invisible = 0;
  {
    std::ifstream in(std::string(GLOOMRUN_SOURCE_ASSETS) + "/templates/samurai.json");
    // With exceptions off, a missing or malformed file gives a discarded value, which the next
    // line turns into a test failure.
    const json t = json::parse(in, nullptr, false);
    ASSERT_FALSE(t.is_discarded());
    for (const json& c : t["components"])
      if (c.value("type", "") == "Player_Samurai") {
        visible = c["visible_time"].get<float>();
        invisible = c["invisible_time"].get<float>();
      }
    // Samples are taken 0.1 s either side of each change, so a phase must outlast 0.2 s for them
    // to stay in order. A template without the component leaves both at 0 and fails here too.
    ASSERT_GT(visible, 0.3f);
    ASSERT_GT(invisible, 0.3f);
  }
  // With phases of 2 s and 1 s, for example, the samples fall at 1.9, 2.1 and 3.1 s, then at 4.9,
  // 5.1 and 6.1 s.
  for (float cycle : {0.f, visible + invisible}) {
    at(cycle + visible - 0.1f);
    EXPECT_TRUE(samurai->can_take_damage);
    EXPECT_FALSE(black());
    at(cycle + visible + 0.1f);
    EXPECT_FALSE(samurai->can_take_damage);
    EXPECT_TRUE(black());
    const float health = samurai->entity_health;
    samurai->DealDamage(3);
    EXPECT_FLOAT_EQ(samurai->entity_health, health);
    at(cycle + visible + invisible + 0.1f);
    EXPECT_TRUE(samurai->can_take_damage);
    EXPECT_FALSE(black());
    EXPECT_FLOAT_EQ(sprite->color.r, 1);
  }
}

TEST_F(PlayerVariantTest, TheWizardsShotFliesAtTheStickPushAndWaitsThreeSecondsWhenFiredStandingStill) {
  auto* wizard = StartAs<Player_Wizard>("wizard");
  ASSERT_NE(wizard, nullptr);
  plat::Joystick* stick = plat::UI::FindJoystick();
  auto fire = [&](float h, float v) -> plat::Object* {
    stick->SetAxes(h, v);
    wizard->SpawnProjectile();
    std::vector<plat::Object*> shots;
    // Earlier shots may still be flying, so the new one is picked by the stick reading it carries,
    // taking the last match.
    for (auto& o : plat::Eng().Objects())
      if (o->name == "Projectile_Fireball" && !o->IsDestroyed() && o->GetComponent<Projectile>()->H() == stick->Horizontal())
        shots.push_back(o.get());
    EXPECT_FALSE(shots.empty());
    return shots.empty() ? nullptr : shots.back();
  };
  plat::Object* full = fire(1, 0);
  const float x_full = full->Position().x;
  Step(30);
  const float flown_full = full->Position().x - x_full;
  plat::Object* half = fire(0.5f, 0);
  const float h_half = stick->Horizontal();
  const float x_half = half->Position().x;
  Step(30);
  const float flown_half = half->Position().x - x_half;
  // 30 frames are half a second, hence half the speed.
  EXPECT_NEAR(flown_full, full->GetComponent<Projectile>()->Speed() * 0.5f, 1.0f);
  // Compared with the stick's own reading rather than the 0.5 pushed, as the two need not be
  // equal.
  EXPECT_NEAR(flown_half / flown_full, h_half, 0.02f);
  // Keeps the ratio check meaningful: a stick that rounded every push up to full would fail here.
  EXPECT_LT(h_half, 0.75f);

  // Standing still: the shot stays on its spawn point for 3 seconds, and an enemy that walks
  // into it in that time is hurt.
  stick->SetAxes(0, 0);
  Step();
  wizard->object->SetPosition({-200, 0, 0});  // out of the way of its own shot
  Step();
  // A Ref reads null once its object is destroyed, so the shot's end can be tested without a
  // dangling pointer.
  plat::Ref<plat::Object> still(fire(0, 0));
  ASSERT_NE(still.get(), nullptr);
  const plat::Vec3 where = still->Position();
  json dummy = actortest::EnemyTemplate("Enemy", 0, {{"max_entity_health", 5}});
  plat::Object* enemy = plat::Eng().Instantiate(WriteTemplate("Enemy", dummy), where + plat::Vec3(60, 0, 0));
  Step(60);
  EXPECT_NE(still.get(), nullptr);
  EXPECT_FLOAT_EQ(still->Position().x, where.x);
  enemy->SetPosition(where);
  // About 63 frames after firing, well short of 3 s, so the shot's disappearance below comes from
  // the hit and not from its age.
  Step(3);
  EXPECT_FLOAT_EQ(enemy->GetComponent<Enemy>()->entity_health, 5 - wizard->entity_damage);
  EXPECT_EQ(still.get(), nullptr);  // used up by the hit

  // Moved clear of the spawn point so that the next shot ends by age alone.
  enemy->SetPosition(where + plat::Vec3(200, 0, 0));
  Step();
  plat::Ref<plat::Object> idle(fire(0, 0));
  // 174 frames, or 2.9 s: still there. The 12 after that make 3.1 s, past its life.
  Step(int(60 * 2.9));
  EXPECT_NE(idle.get(), nullptr);
  Step(12);
  EXPECT_EQ(idle.get(), nullptr);
}

}  // namespace
