// The enemy variants: the assassin's line of sight and cooldown, the muddy's split, the necro's
// area once per cycle, the shaman's goblin per hit, the armed enemy's weapon, the zombie's
// endless trail, and the enemy shot that flies through breakable walls.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actors/enemy.h"
#include "actors/enemy_variants.h"
#include "actors/player.h"
#include "actors/projectile.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"
#include "actor_scene.h"

using nlohmann::json;

namespace {

// Checks enemy behaviours in a running level by stepping the engine frame by frame and reading
// what appeared, disappeared or lost health. A test first brings up the level with the knight near
// or far from the enemy, then puts one enemy in it, either from a template written on the spot
// with speed 0 or from an existing one, and drives it by time or by direct damage. Results are
// found by object name, so template names matter. Frame counts assume 60 frames a second and are
// chosen to fall between the timed events.
class EnemyVariantTest : public gloomtest::GameFixture {
 protected:
  // The knight stands at `player_at`; enemies of speed 0 stay where they are put.
  Player* StartLevel(plat::Vec3 player_at) {
    // The preference has to be stored before the level is built, because the character is looked
    // up by this name when it is created.
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");
    Build(actortest::Level(player_at));
    Step(2);
    return Player::player_instance.get();
  }
  // `fields` and `children` go into a template that is written out and then instantiated. A failed
  // spawn is reported by EXPECT, since ASSERT cannot be used in a function that returns a value,
  // so the caller still gets the null.
  template <class T = Enemy>
  T* Spawn(const std::string& cls, plat::Vec3 at, json fields = json::object(), json children = json::array()) {
    json t = actortest::EnemyTemplate(cls, 0, std::move(fields), std::move(children));
    plat::Object* o = plat::Eng().Instantiate(WriteTemplate("Enemy", t), at);
    T* e = o ? o->GetComponent<T>() : nullptr;
    EXPECT_NE(e, nullptr) << LogText();
    return e;
  }
  // Destroyed objects can still be in the engine's list, so they are filtered out here.
  static std::vector<plat::Object*> Named(const std::string& name) {
    std::vector<plat::Object*> out;
    for (auto& o : plat::Eng().Objects())
      if (o->name == name && !o->IsDestroyed()) out.push_back(o.get());
    return out;
  }
  // Steps `frames` frames and counts the objects of that name that appeared.
  int CountNew(const std::string& name, int frames, std::set<uint64_t>& seen) {
    int fresh = 0;
    for (int i = 0; i < frames; ++i) {
      Step();
      // The insert yields true only for an id not met before. Callers keep `seen` across calls, so
      // an arrow still in flight is not counted twice; one that appears and vanishes within a
      // single step is missed.
      for (plat::Object* o : Named(name)) fresh += seen.insert(o->Id()).second;
    }
    return fresh;
  }
};

TEST_F(EnemyVariantTest, TheAssassinShootsOnlyAlongAClearLineAndOncePerCooldown) {
  Player* player = StartLevel({48, 0, 0});
  ASSERT_NE(player, nullptr);
  // A wall cell between them, on the straight line from the detection centre to the player.
  Build(json::array({actortest::Maze({"#"}, {24, 0})}));
  Spawn("Enemy_Assasin", {0, 0, 0},
        {{"player_detect_center", "Eyes"}, {"player_layermask", {"Player"}}, {"obstacle_layermasks", {"Wall"}},
         {"player_detect_radius", 80}, {"projectile_object", "Projectile_Arrow"}, {"attack_cool_down", 1.0}},
        json::array({{{"name", "Eyes"}, {"position", {0, 3}}}}));
  std::set<uint64_t> seen;
  EXPECT_EQ(CountNew("Projectile_Arrow", 60, seen), 0);
  // The wall goes: one shot at once, none more until the cooldown has passed, then the next.
  plat::Eng().Destroy(plat::Eng().Find("cell_0_0"));
  EXPECT_EQ(CountNew("Projectile_Arrow", 2, seen), 1);
  // At 60 frames a second the 1.0 s cooldown lasts about 60 frames: 2 + 50 = 52 is still inside
  // it, and the 15 after that reach 67, past its end.
  EXPECT_EQ(CountNew("Projectile_Arrow", 50, seen), 0);
  EXPECT_EQ(CountNew("Projectile_Arrow", 15, seen), 1);
  // The arrows fly to the knight and hurt it once each.
  Step(30);
  EXPECT_FLOAT_EQ(player->entity_health, player->Get_Entity_MaxHealth() - 2);
  // These 30 frames end about 97 after the wall went, before a third shot is due at about 120, so
  // no arrow may be left in flight.
  EXPECT_TRUE(Named("Projectile_Arrow").empty());
}

TEST_F(EnemyVariantTest, TheAssassinTakesNoPlayerShotForThePlayer) {
  Player* player = StartLevel({300, 0, 0});
  ASSERT_NE(player, nullptr);
  plat::Object* assassin = plat::Eng().Instantiate("Enemy_Assassin", {0, 0, 0});
  ASSERT_NE(assassin, nullptr);
  assassin->GetComponent<Enemy>()->entity_speed = 0;
  // A wizard's shot standing in its sight circle, the player far outside it: no arrow.
  plat::Object* shot = plat::Eng().Instantiate("Projectile_Fireball", {30, 0, 0});
  ASSERT_NE(shot, nullptr);
  // Zeros in the last two arguments keep the shot standing at x = 30; the next test passes 1, 0
  // there and its arrow travels along x.
  shot->GetComponent<Projectile>()->SetProjectile(1, 0, 0);
  std::set<uint64_t> seen;
  EXPECT_EQ(CountNew("Projectile_Arrow", 120, seen), 0);
  // The player walks into the circle: it shoots.
  player->object->SetPosition({60, 0, 0});
  EXPECT_GE(CountNew("Projectile_Arrow", 10, seen), 1);
}

TEST_F(EnemyVariantTest, AnEnemyShotFliesThroughBreakableWallsAndStopsAtTheFirstUnbreakableOne) {
  StartLevel({-500, 0, 0});
  Build(json::array({actortest::Maze({"..b..b..#..#"})}));
  plat::Object* shot = plat::Eng().Instantiate("Projectile_Arrow", {0, 0, 0});
  ASSERT_NE(shot, nullptr);
  shot->GetComponent<Projectile_Enemy>()->SetProjectile(1, 1, 0);
  // The reference reads null once the shot is destroyed, so the loop below also ends if a wall
  // stops it early. With 16 units a column, x = 88 lies beyond the `b` in column 2 and has reached
  // the one in column 5.
  plat::Ref<plat::Object> ref(shot);
  while (ref.get() && ref->Position().x < 5 * 16 + 8) Step();
  ASSERT_NE(ref.get(), nullptr) << "stopped by a breakable wall";
  Step(60);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(Named("Projectile_Arrow").empty());
}

TEST_F(EnemyVariantTest, AMuddySplitsIntoSmallOnesWithNoScoreAndNoBlood) {
  StartLevel({-500, 0, 0});
  LevelManager* level = LevelManager::levelManager_instance.get();
  auto* muddy = Spawn("Enemy_Muddy", {100, 20, 0},
                      {{"mini_muddy_object", "Enemy_Muddy_Small"}, {"mini_muddy_spawn_no", 3},
                       {"blood_object", "Blood_Skeleton"}});
  Step(2);
  const int score = level->score;
  const long kills = level->stats.kills;
  muddy->DealDamage(10);
  Step();
  EXPECT_EQ(level->score, score);
  EXPECT_EQ(level->stats.kills, kills + 1);
  const auto small = Named("Enemy_Muddy_Small");
  ASSERT_EQ(small.size(), 3u);
  for (plat::Object* o : small) {
    EXPECT_EQ(o->Parent(), nullptr);
    EXPECT_FLOAT_EQ(o->Position().x, 100);
    EXPECT_FLOAT_EQ(o->Position().y, 20);
  }
  // The muddy was given a `blood_object`, so an empty list means its death left the blood out, not
  // that none was configured.
  EXPECT_TRUE(Named("Blood_Skeleton").empty());
  // Each small one scores its own kill score when it dies.
  Step();
  // Read before the damage, because the object may be gone after the step.
  const int small_score = small[0]->GetComponent<Enemy>()->kill_score;
  small[0]->GetComponent<Enemy>()->DealDamage(10);
  Step();
  EXPECT_EQ(level->score, score + small_score);
}

TEST_F(EnemyVariantTest, TheNecrosAreaHurtsAPlayerStandingInItOncePerCycle) {
  Player* player = StartLevel({14, 0, 0});
  json area = {{"name", "Area"},
               {"active", false},
               {"layer", "Enemy"},
               {"components", json::array({{{"type", "CircleCollider"}, {"radius", 20}, {"isTrigger", true}},
                                           {{"type", "DamageCollider"}, {"my_enemy", "."}}})}};
  // Equal minimum and maximum remove the randomness: the area is off for 0.5 s and on for 0.5 s, a
  // cycle of 1 s. Hits fall near 0.5, 1.5 and 2.5 s, and the 3.3 s run ends before a fourth. Frame
  // 40 (about 0.7 s) is in the on phase, frame 75 (about 1.3 s) in the off phase.
  auto* necro = Spawn<Enemy_Necro>("Enemy_Necro", {0, 0, 0},
                                   {{"damage_collider", "Area"}, {"min_attack_time", 0.5}, {"max_attack_time", 0.5},
                                    {"attack_wait_time", 0.5}, {"entity_damage", 1}},
                                   json::array({area}));
  // The area is taken as the last child; the name check below catches a template that orders its
  // children differently.
  plat::Object* area_object = necro->object->Child(necro->object->ChildCount() - 1);
  ASSERT_EQ(area_object->name, "Area");
  std::vector<float> hits;
  float health = player->entity_health;
  for (int i = 0; i < int(60 * 3.3); ++i) {
    Step();
    if (player->entity_health < health) hits.push_back(float(plat::Eng().time().time));
    health = player->entity_health;
    if (i == 40) {
      EXPECT_TRUE(area_object->ActiveSelf());
      EXPECT_TRUE(necro->AttackCycleUnderWay());
    }
    if (i == 75) {
      EXPECT_FALSE(area_object->ActiveSelf());
    }
  }
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_NEAR(hits[1] - hits[0], 1.0, 0.05);
  EXPECT_NEAR(hits[2] - hits[1], 1.0, 0.05);
}

TEST_F(EnemyVariantTest, AShamanSummonsAGoblinOnEveryHitAndAnArmedEnemyShowsItsWeaponToAttack) {
  StartLevel({-500, 0, 0});
  auto* shaman = Spawn("Enemy_OrcShaman", {60, 0, 0}, {{"goblin_object", "Enemy_Goblin"}, {"max_entity_health", 3}});
  Step(2);
  for (int i = 0; i < 3; ++i) shaman->DealDamage(1);  // the last one kills it
  // Counted before any step: the goblin is created within the damage call itself, also for the
  // killing hit.
  EXPECT_EQ(Named("Enemy_Goblin").size(), 3u);
  Step();
  EXPECT_TRUE(Named("Enemy").empty() || Named("Enemy")[0]->IsDestroyed());
  EXPECT_EQ(Named("Enemy_Goblin").size(), 3u);

  json weapon = {{"name", "Weapon"}, {"active", false}};
  auto* orc = Spawn<Enemy_With_Weapon>("Enemy_With_Weapon", {-60, 0, 0}, {{"weapon", "Weapon"}}, json::array({weapon}));
  plat::Object* w = orc->object->Child(orc->object->ChildCount() - 1);
  Step(2);
  orc->Attack();
  EXPECT_TRUE(w->ActiveSelf());
  EXPECT_TRUE(orc->Get_Is_Attacking());
  for (const char* text : {"True", "", "false"}) {
    // Shown again before each text, so that the hidden weapon must be the work of that text and
    // not left over from the previous round.
    orc->SetWeapon("true");
    orc->SetWeapon(text);
    EXPECT_FALSE(w->ActiveSelf()) << text;
  }
}

TEST_F(EnemyVariantTest, AZombieLeavesItsTrailForAsLongAsItLives) {
  StartLevel({-500, 0, 0});
  const std::string trail = WriteTemplate("Trail", {{"components", json::array({{{"type", "SpriteRenderer"}, {"sprite", "white"}}})}});
  auto* zombie = Spawn("Enemy_Zombie", {30, 10, 0},
                       {{"spawn_object", trail}, {"min_spawn_duration", 0.5}, {"max_spawn_duration", 0.5}});
  // 186 frames reach 3.1 s, and the next spawn would come at about 3.5 s.
  Step(int(60 * 3.1));  // spawns at 0.5, 1.1, 1.7, 2.3, 2.9 s
  const auto spawned = Named("Trail");
  ASSERT_EQ(spawned.size(), 5u);
  for (plat::Object* o : spawned) {
    EXPECT_EQ(o->Parent(), nullptr);
    EXPECT_FLOAT_EQ(o->Position().x, 30);
  }
  zombie->DealDamage(10);
  // Two more seconds would have room for three spawns, so an unchanged count shows both that
  // spawning ended with the zombie and that the trail outlives it.
  Step(120);
  EXPECT_EQ(Named("Trail").size(), 5u);
}

}  // namespace
