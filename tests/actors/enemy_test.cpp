// Enemies walking the corridors: the wait before the first choice, turning back at a dead end,
// keeping the way at crossings, facing, the sensors' lag, standing when boxed in, and the death
// rule (score, one of three death sounds, blood left in the chunk).
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "actors/direction_check.h"
#include "actors/enemy.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"
#include "actor_scene.h"

using nlohmann::json;
using actortest::Cell;

namespace {

class EnemyTest : public gloomtest::GameFixture {
 protected:
  // The level with its character far away from the enemies' maze.
  void SetUp() override {
    GameFixture::SetUp();
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");
    Build(actortest::Level({-2000, 0, 0}));
  }
  Enemy* Spawn(const json& enemy, plat::Vec3 at, plat::Object* parent = nullptr) {
    plat::Object* o = plat::Eng().Instantiate(WriteTemplate("Enemy", enemy), at, parent);
    Enemy* e = o ? o->GetComponent<Enemy>() : nullptr;
    EXPECT_NE(e, nullptr) << LogText();
    return e;
  }
  static float Seconds() { return float(plat::Eng().time().time); }
  // Steps until `done` or `seconds` have passed; returns whether `done` came true.
  template <class F>
  bool StepUntil(float seconds, F done) {
    for (int i = 0; i < int(seconds * 60); ++i) {
      Step();
      if (done()) return true;
    }
    return false;
  }
};

const std::vector<std::string> kCorridor = {
    "#########",
    "#.......#",
    "#########",
};

// An open room: every sensor sees floor all the time, so nothing reports and the direction
// flags are the test's to set.
const std::vector<std::string> kRoom = {
    ".........",
    ".........",
    ".........",
    ".........",
    ".........",
};

TEST_F(EnemyTest, StandsForItsSpeedOverSixPlusATenthThenWalksAFreeWay) {
  Build(json::array({actortest::Maze(kCorridor)}));
  Enemy* enemy = Spawn(actortest::EnemyTemplate("Enemy", 30), Cell(4, 1));
  ASSERT_NE(enemy, nullptr);
  const plat::Vec3 start = enemy->object->Position();
  const float wait = 30.f / 6 + 0.1f;
  Step(int((wait - 0.15f) * 60));
  EXPECT_EQ(enemy->CurrentDirection(), Enemy::kNone);
  EXPECT_NEAR(enemy->object->Position().x, start.x, 0.01);
  ASSERT_TRUE(StepUntil(0.3f, [&] { return enemy->CurrentDirection() != Enemy::kNone; }));
  EXPECT_NEAR(Seconds(), wait, 0.05);
  // Up and down are walls, reported by then: only left or right can be picked.
  const int dir = enemy->CurrentDirection();
  EXPECT_TRUE(dir == 1 || dir == 3) << dir;
  Step(30);
  const float moved = enemy->object->Position().x - start.x;
  EXPECT_GT(dir == 3 ? moved : -moved, 8.f);
}

TEST_F(EnemyTest, WalksToTheDeadEndAndTurnsBackInTheFrameStepThatSeesTheBlock) {
  Build(json::array({actortest::Maze(kCorridor)}));
  Enemy* enemy = Spawn(actortest::EnemyTemplate("Enemy", 30), Cell(4, 1));
  ASSERT_TRUE(StepUntil(6, [&] { return enemy->CurrentDirection() != Enemy::kNone; }));
  int reversals = 0;
  for (int frame = 0; frame < 60 * 40; ++frame) {
    const int before = enemy->CurrentDirection();
    const bool blocked = !enemy->can_move_directions[size_t(before)];
    const bool back_free = enemy->can_move_directions[size_t(4 - before)];
    const bool choosing = enemy->SelectingDirection();
    Step();
    const int after = enemy->CurrentDirection();
    ASSERT_TRUE(after == 1 || after == 3) << "frame " << frame;
    if (blocked && back_free) {
      // The only free way is back, and it is taken in this frame step.
      ASSERT_EQ(after, 4 - before) << "frame " << frame;
      ASSERT_FALSE(enemy->SelectingDirection());
      ++reversals;
    } else if (blocked) {
      // The way back still reads blocked (its sensor saw the other dead end not long ago):
      // the enemy stands until it reads free.
      ASSERT_TRUE(enemy->SelectingDirection() || after != before) << "frame " << frame;
      reversals += after != before;
    } else if (!choosing) {
      ASSERT_EQ(after, before) << "frame " << frame;
    }
    const float x = enemy->object->Position().x;
    ASSERT_TRUE(x > Cell(1, 1).x - 4 && x < Cell(7, 1).x + 4) << x;
  }
  EXPECT_GE(reversals, 4);
}

TEST_F(EnemyTest, KeepsItsWayAtACrossingAndKeepsItsFacingGoingUpOrDown) {
  Build(json::array({actortest::Maze(kRoom, {-64, 32})}));
  Enemy* enemy = Spawn(actortest::EnemyTemplate("Enemy", 24), {0, 0, 0});
  plat::Object* left = plat::Eng().Find("Dir_A");
  plat::Object* right = plat::Eng().Find("Dir_D");
  auto only = [&](int free) {
    for (int d = 0; d < 4; ++d) enemy->can_move_directions[size_t(d)] = d == free;
  };
  Step(2);
  only(1);
  ASSERT_TRUE(StepUntil(5, [&] { return enemy->CurrentDirection() == 1; }));
  Step(20);
  EXPECT_TRUE(enemy->object->Mirrored());
  EXPECT_LT(left->Position().x, enemy->object->Position().x);
  EXPECT_GT(right->Position().x, enemy->object->Position().x);
  // Every other way opens: it keeps walking left while left stays free.
  for (int d = 0; d < 4; ++d) enemy->can_move_directions[size_t(d)] = true;
  Step(30);
  EXPECT_EQ(enemy->CurrentDirection(), 1);
  // Only up is left: it turns up and still faces left.
  only(0);
  Step(1);
  EXPECT_EQ(enemy->CurrentDirection(), 0);
  const float y = enemy->object->Position().y;
  Step(20);
  EXPECT_GT(enemy->object->Position().y, y + 4);
  EXPECT_TRUE(enemy->object->Mirrored());
  only(3);
  Step(5);
  EXPECT_FALSE(enemy->object->Mirrored());
  EXPECT_LT(left->Position().x, enemy->object->Position().x);
  only(2);
  Step(10);
  EXPECT_EQ(enemy->CurrentDirection(), 2);
  EXPECT_FALSE(enemy->object->Mirrored());
}

TEST_F(EnemyTest, ASensorReportsAChangeAfterItsLagAndKeepsTheSpeedItCopiedFirst) {
  Build(json::array({actortest::Maze(kRoom, {-64, 32})}));
  Enemy* enemy = Spawn(actortest::EnemyTemplate("Enemy", 12), {0, 0, 0});
  auto* right = plat::Eng().Find("Dir_D")->GetComponent<DirectionCheck>();
  Step(2);
  EXPECT_FLOAT_EQ(right->Speed(), 12);
  EXPECT_TRUE(enemy->can_move_directions[3]);
  enemy->entity_speed = 120;  // a speed elixir, say: the lag stays 12 / 6 at most
  // A wall appears in the cell to the right; the enemy stands (its first choice is 2.1 s away).
  const plat::Vec3 cell = right->object->Position();
  Build(json::array({{{"name", "NewWall"},
                      {"layer", "Wall"},
                      {"position", {cell.x, cell.y}},
                      {"components", json::array({{{"type", "BoxCollider"}, {"size", {16, 16}}}})}}}));
  const float t0 = Seconds();
  ASSERT_TRUE(StepUntil(2.5f, [&] { return !enemy->can_move_directions[3]; }));
  const float lag = Seconds() - t0;
  EXPECT_GE(lag, 0.1f - 1e-3f);
  EXPECT_LE(lag, 12.f / 6 + 1.f / 60);
  EXPECT_FLOAT_EQ(right->Speed(), 12);
  // The wall goes: writes of "free" follow until none of "blocked" is pending, within two lags.
  plat::Eng().Destroy(plat::Eng().Find("NewWall"));
  Step();
  EXPECT_TRUE(StepUntil(2 * 12.f / 6 + 0.2f, [&] { return enemy->can_move_directions[3] && right->CollidedWithNothing(); }));
  Step(int(60 * 12.f / 6) + 5);
  EXPECT_TRUE(enemy->can_move_directions[3]);
}

TEST_F(EnemyTest, BoxedInItStandsAndWalksOffOnceAWayOpens) {
  Build(json::array({actortest::Maze({"###", "#.#", "###"})}));
  Enemy* enemy = Spawn(actortest::EnemyTemplate("Enemy", 12), Cell(1, 1));
  Step(60 * 3);
  EXPECT_EQ(enemy->CurrentDirection(), Enemy::kNone);
  EXPECT_TRUE(enemy->SelectingDirection());
  EXPECT_LT(std::fabs(enemy->object->Position().x - Cell(1, 1).x), 0.01);
  // The right wall becomes floor.
  plat::Eng().Destroy(plat::Eng().Find("cell_2_1"));
  const plat::Vec3 c = Cell(2, 1);
  Build(json::array({{{"name", "Opened"},
                      {"layer", "Floor"},
                      {"position", {c.x, c.y}},
                      {"components", json::array({{{"type", "BoxCollider"}, {"size", {16, 16}}, {"isTrigger", true}}})}}}));
  ASSERT_TRUE(StepUntil(5, [&] { return enemy->CurrentDirection() == 3; }));
  Step(60 * 5);
  EXPECT_GT(enemy->object->Position().x, Cell(1, 1).x + 4);
}

TEST_F(EnemyTest, DeathScoresPlaysOneOfThreeSoundsAndLeavesBloodInTheChunk) {
  LevelManager* level = LevelManager::levelManager_instance.get();
  ASSERT_NE(level, nullptr);
  Step(2);
  const int score = level->score;
  const long kills = level->stats.kills;
  plat::Object* root = Build(json::array({{{"name", "Chunk"}, {"position", {400, 0}}}}));
  constexpr int kEnemies = 30;
  const json kind = actortest::EnemyTemplate("Enemy", 12, {{"blood_object", "Blood_Skeleton"}});
  std::vector<plat::Ref<Enemy>> enemies;
  for (int i = 0; i < kEnemies; ++i) enemies.emplace_back(Spawn(kind, {400.f + float(i * 20), 0, 0}, root));
  Step(2);
  for (auto& e : enemies) e->DealDamage(3);
  Step();
  EXPECT_EQ(level->score, score + 5 * kEnemies);
  EXPECT_EQ(level->stats.kills, kills + kEnemies);
  for (auto& e : enemies) EXPECT_EQ(e.get(), nullptr);
  int blood = 0;
  for (plat::Object* child : root->Children()) blood += child->name == "Blood_Skeleton";
  EXPECT_EQ(blood, kEnemies);
  Step(5);  // the death rule ran once each
  EXPECT_EQ(level->score, score + 5 * kEnemies);
  std::multiset<std::string> sounds;
  for (const json& l : FinishTrace())
    if (l.value("kind", "") == "sound" && l.value("op", "") == "play") sounds.insert(l.value("name", ""));
  EXPECT_EQ(sounds.size(), size_t(kEnemies));
  for (const char* s : {"Die_1", "Die_2", "Die_3"}) EXPECT_GT(sounds.count(s), 0u) << s;
  // A score at the top of its range stays there.
  level->score = std::numeric_limits<int>::max() - 2;
  plat::Ref<Enemy> last = Spawn(kind, {400, 40, 0}, root);
  Step(2);
  last->DealDamage(3);
  Step();
  EXPECT_EQ(level->score, std::numeric_limits<int>::max());
  EXPECT_TRUE(Errors().empty()) << LogText();
}

}  // namespace
