// Chests: opening by health, the treasure chest's one payout and its coin count, the mimic's
// sound once per opening and its bite once per arming, and the weapon's hits on chests and walls.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "actors/weapon.h"
#include "hazard_world.h"
#include "actors/projectile.h"
#include "hazards/chest.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "world/wall.h"


namespace {

// Builds chests from their templates in a running level, hits them through DealDamage and steps
// the world before looking at the outcome. Payouts are measured as the change in live coins, bites
// as the loss of player health, and sounds are counted at the end of a test from its whole trace.
// The last test calls the weapon's trigger handler directly, so no swing has to be animated.
class ChestTest : public gloomtest::HazardTest {
 protected:
  int LiveCoins() { return int(plat::Eng().FindAllWithTag("Coin").size()); }
};

TEST_F(ChestTest, OpensOnlyOnceItsHealthIsUsedUp) {
  StartLevel();
  auto make = [&](float health, float x) {
    return Make({{"name", "Chest"}, {"template", "Chest_Treasure"}, {"override", {{"Chest_Treasure", {{"chest_health", health}}}}}},
                {x, 0, 0})->GetComponent<Chest_Treasure>();
  };
  Chest_Treasure* three = make(3, 200);
  Chest_Treasure* one = make(1, 300);
  Step(1);
  // With health 3 the hits leave 2, 1 and 0, and the chest must still be shut before each of them.
  for (int hit = 1; hit <= 3; ++hit) {
    EXPECT_FALSE(three->SpawnedSpawnables()) << "before hit " << hit;
    three->DealDamage(1);
    Step(1);
  }
  EXPECT_TRUE(three->SpawnedSpawnables()) << "opened on the third hit";
  EXPECT_FALSE(three->CanPlayAnim());
  Step(1);
  EXPECT_EQ(three->object->GetComponent<plat::Animator>()->CurrentState(), "opening");
  // Damage beyond the remaining health, 5 against 1, opens the chest just as an exact hit does.
  one->DealDamage(5);
  Step(1);
  EXPECT_TRUE(one->SpawnedSpawnables());
}

TEST_F(ChestTest, TreasurePaysOutOnceWithTheTruncatedCoinRange) {
  StartLevel();
  struct Case {
    float a, b;
    std::set<int> allowed;
  } cases[] = {{3, 6, {3, 4, 5}}, {3.9f, 6.9f, {3, 4, 5}}, {4, 4, {4}}, {-2, 0, {0}}};
  // Both ends lose their fraction and the upper one is left out: 3.9 to 6.9 becomes 3 to 6 and
  // pays 3, 4 or 5. Equal ends pay that number, and a range from -2 to 0 pays nothing.
  for (const Case& c : cases) {
    std::set<int> seen;
    // The check after this loop wants each allowed count to turn up, so one case needs many draws;
    // with three equally likely counts, 30 draws miss one about once in 60,000 runs.
    for (int i = 0; i < 30; ++i) {
      plat::Object* o = Make({{"name", "Chest"}, {"template", "Chest_Treasure"},
                              {"override", {{"Chest_Treasure", {{"coin_spawn_range", {c.a, c.b}}}}}}},
                             {200, 200, 0});
      Step(1);
      const int before = LiveCoins();
      o->GetComponent<Chest_Treasure>()->DealDamage(2);
      Step(1);
      const int n = LiveCoins() - before;
      EXPECT_TRUE(c.allowed.count(n)) << n << " coins from (" << c.a << ", " << c.b << ")";
      seen.insert(n);
      // Coins and chest are cleared away each round, so that leftovers cannot mix with the next
      // payout.
      for (plat::Object* coin : plat::Eng().FindAllWithTag("Coin")) {
        EXPECT_EQ(coin->Parent(), nullptr) << "scattered coins belong to no chunk";
        plat::Eng().Destroy(coin);
      }
      plat::Eng().Destroy(o);
      Step(1);
    }
    EXPECT_EQ(seen, c.allowed) << "(" << c.a << ", " << c.b << ")";
  }
  // Hitting an opened chest again spawns nothing and plays nothing.
  Chest_Treasure* chest = Make({{"name", "Chest"}, {"template", "Chest_Treasure"}}, {200, 200, 0})->GetComponent<Chest_Treasure>();
  Step(1);
  chest->DealDamage(5);
  Step(1);
  EXPECT_FALSE(chest->object->GetComponent<plat::BoxCollider>()->Enabled()) << "switched off after the payout";
  const int coins = LiveCoins();
  // Called directly, so the switched-off collider cannot be what stops a second payout; the chest
  // itself has to refuse.
  chest->DealDamage(5);
  Step(30);
  EXPECT_EQ(LiveCoins(), coins);
  // Four ranges of 30 chests and the last chest make 121 sounds. The range that pays no coins
  // still sounds, and the second hit on the open chest adds none.
  EXPECT_EQ(Plays(FinishTrace(), "Treasure_1"), 4 * 30 + 1);
}

TEST_F(ChestTest, MimicSoundsOncePerOpeningAndBitesOncePerArming) {
  StartLevel();
  Chest_Enemy* mimic = Make({{"name", "Mimic"}, {"template", "Chest_Mimic"}, {"override", {{"Chest_Enemy", {{"chest_damage", 2}}}}}},
                            {100, 0, 0})->GetComponent<Chest_Enemy>();
  Step(1);
  const float start = P()->entity_health;
  // Next to a mimic that never opened: no bite.
  MoveTo({108, 0, 0}, 30);
  EXPECT_FLOAT_EQ(P()->entity_health, start);
  // Opened while the player is away: it re-arms, but bites only when the player comes.
  MoveTo({0, 0, 0});
  mimic->DealDamage(1);
  // Time for the opening clip to run, since it is the clip and not the hit that arms the bite.
  Step(60);
  EXPECT_TRUE(mimic->CanGiveDamage()) << "the opening clip re-armed it";
  // The health stands at 1 after opening, which is why a single point of damage can open the mimic
  // again below.
  EXPECT_FLOAT_EQ(mimic->chest_health, 1);
  EXPECT_FLOAT_EQ(P()->entity_health, start);
  MoveTo({108, 0, 0}, 60);
  EXPECT_FLOAT_EQ(P()->entity_health, start - 2) << "one bite, however long the player stays";
  EXPECT_FALSE(mimic->CanGiveDamage());
  // Opened again next to the player: another sound, another bite.
  mimic->DealDamage(1);
  Step(60);
  // Two openings at 2 damage each make 4 in all, though the player stood beside the mimic for far
  // longer than two bites.
  EXPECT_FLOAT_EQ(P()->entity_health, start - 4);
  EXPECT_EQ(Plays(FinishTrace(), "Chest_Enemy"), 2) << "once per opening";
}

TEST_F(ChestTest, AnArmedMimicTakesNoPlayerShotForThePlayer) {
  StartLevel("wizard");
  Chest_Enemy* mimic = Make({{"name", "Mimic"}, {"template", "Chest_Mimic"}}, {100, 0, 0})->GetComponent<Chest_Enemy>();
  MoveTo({0, 0, 0});
  mimic->DealDamage(1);
  Step(60);
  // An unarmed mimic would leave the player unhurt anyway, and the checks on the shot would prove
  // nothing.
  ASSERT_TRUE(mimic->CanGiveDamage());
  const float start = P()->entity_health;
  // A shot left standing inside the bite box, clear of the chest itself, for its 3 seconds.
  plat::Object* shot = plat::Eng().Instantiate("Projectile_Fireball", {109.5f, 9.5f, 0});
  ASSERT_NE(shot, nullptr);
  shot->GetComponent<Projectile>()->SetProjectile(1, 0, 0);
  Step(120);
  EXPECT_FLOAT_EQ(P()->entity_health, start);
  EXPECT_TRUE(mimic->CanGiveDamage()) << "the mimic bit at the shot";
  // The wizard itself is still bitten.
  MoveTo({108, 0, 0}, 10);
  // The bite still lands, so the unchanged health above came from the shot being ignored and not
  // from a mimic that could not bite.
  EXPECT_LT(P()->entity_health, start);
}

TEST_F(ChestTest, WeaponHitsAWallOrAChestOncePerSwing) {
  Player* p = StartLevel();
  Chest_Treasure* chest = Make({{"name", "Chest"}, {"template", "Chest_Treasure"}, {"override", {{"Chest_Treasure", {{"chest_health", 5}}}}}},
                               {200, 0, 0})->GetComponent<Chest_Treasure>();
  Wall* wall = Make({{"name", "Wall"}, {"template", "Breakable_Wall"}}, {300, 0, 0})->GetComponent<Wall>();
  Step(1);
  Weapon* weapon = p->object->GetComponentInChildren<Weapon>();
  ASSERT_NE(weapon, nullptr);
  auto* chest_box = chest->object->GetComponent<plat::BoxCollider>();
  auto* wall_box = wall->object->GetComponent<plat::BoxCollider>();
  p->entity_damage = 2;
  p->attacked = false;
  weapon->OnTriggerEnter(wall_box);
  // Hitting the wall has set attacked, so this second contact in the same swing must do nothing.
  weapon->OnTriggerEnter(chest_box);
  EXPECT_FLOAT_EQ(wall->wall_health, 1) << "the wall takes the swing";
  EXPECT_FLOAT_EQ(chest->chest_health, 5) << "the latch keeps the chest whole";
  EXPECT_TRUE(p->attacked);
  // Clearing the latch by hand stands for a new swing; the chest then takes the full damage, 5 - 2
  // = 3.
  p->attacked = false;
  weapon->OnTriggerEnter(chest_box);
  EXPECT_FLOAT_EQ(chest->chest_health, 3);
}

}  // namespace
