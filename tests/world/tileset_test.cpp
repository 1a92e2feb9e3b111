// Chunk population: the score raises, the amount and draw rules of each step, eligibility of
// enemy kinds, free spawn points, and the variant looks of floor and wall cells.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/scene_view.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"
#include "levels.h"
#include "world/tile_generation.h"
#include "world/tileset.h"
#include "world/wall.h"

using nlohmann::json;

namespace {

// Holds the LevelManager whose score the tests set, and builds small chunks from inline JSON. A
// test makes its chunks, steps the engine past the fill and then counts the children of the
// Tileset's object, which is where placed items end up.
class TilesetTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Build(json::array({{{"name", "LevelManager"},
                        {"components", {{{"type", "LevelManager"}, {"level_name", "DarkCastle"}, {"player_spawners", {"Spawn"}}}}}},
                       {{"name", "Spawn"}, {"active", false}}}));
  }
  // Writes the live manager's score directly. Tests set it before they step a new chunk, because
  // the raises have been applied by the end of the chunk's first step.
  void SetScore(int score) { LevelManager::levelManager_instance->score = score; }

  // A chunk at x with `points` spawn points in a row, 16 apart, and a Tileset with `table`.
  // `walls` lists points covered by a wall: {index, tag}.
  Tileset* MakeChunk(float x, int points, const json& table, const std::vector<std::pair<int, std::string>>& walls = {}) {
    json cells = json::array();
    for (int i = 0; i < points; ++i)
      cells.push_back({{"name", "cell_" + std::to_string(i)},
                       {"layer", "Floor"},
                       {"position", {i * 16, 0}},
                       {"components",
                        {{{"type", "SpriteRenderer"}, {"sprite", "floor_1"}},
                         {{"type", "Path"}},
                         {{"type", "BoxCollider"}, {"size", {16, 16}}, {"isTrigger", true}}}}});
    // Child order matters here: the paths folder is child 0, the Tileset child 1 and the walls
    // follow from child 2 in the order given. The return below and the tests that fetch a wall by
    // index depend on it.
    json children = json::array({{{"name", "paths"}, {"children", cells}}});
    json tileset = table;
    // The type is added to a copy, so callers pass just the fields they care about and can reuse
    // one table for several chunks.
    tileset["type"] = "Tileset";
    children.push_back({{"name", "Tileset"}, {"components", {tileset}}});
    for (auto& [index, tag] : walls) {
      // A wall has the same size and position as its cell, so it covers exactly one point. A
      // breakable one has a health of 1 and falls to a single DealDamage(1).
      json comps = {{{"type", "BoxCollider"}, {"size", {16, 16}}}};
      if (tag == "Breakable_Wall") comps.push_back({{"type", "Wall"}, {"wall_health", 1}});
      children.push_back({{"name", "wall_" + std::to_string(index)}, {"tag", tag}, {"layer", "Wall"},
                          {"position", {index * 16, 0}}, {"components", comps}});
    }
    plat::Object* chunk = plat::Eng().InstantiateJson({{"name", "Chunk"}, {"children", children}}, "test chunk",
                                                      plat::Vec3(x, 0, 0), nullptr);
    return chunk->Child(1)->GetComponent<Tileset>();
  }

  // Objects placed by a tileset, by name.
  static std::map<std::string, int> Placed(Tileset* t) {
    // Indexing the result with a name that was never placed gives 0, so callers can compare counts
    // without looking the name up first.
    std::map<std::string, int> n;
    for (plat::Object* o : t->object->Children()) ++n[o->name];
    return n;
  }
  // Tables refer to the template by the returned string, while Placed counts by the plain name.
  // The shared tag lets a test find leftovers anywhere in the scene.
  std::string Item(const std::string& name) { return WriteTemplate(name, {{"tag", "Item"}}); }
};

// The scores sit on both sides of the thresholds 50, 100 and 150. Enemy min and max and trap max
// gain one at each, trap min goes from 0 to 2 at 150 only, and chest max gains one at 100. The
// last row shows that nothing rises further.
TEST_F(TilesetTest, ScoreRaisesAddUpByThreshold) {
  struct Case {
    int score;
    int enemy_min, enemy_max, trap_min, trap_max, chest_max;
  } cases[] = {{49, 0, 0, 0, 0, 0}, {50, 1, 1, 0, 1, 0}, {99, 1, 1, 0, 1, 0},
               {100, 2, 2, 0, 2, 1}, {149, 2, 2, 0, 2, 1}, {150, 3, 3, 2, 3, 1}, {100000, 3, 3, 2, 3, 1}};
  for (const Case& c : cases) {
    SetScore(c.score);
    // Every chunk starts again from its own template's values.
    Tileset* t = MakeChunk(0, 1, {{"enemies", {{"min_spawn_amount", 0}, {"max_spawn_amount", 0}}}});
    // One frame applies the raises but is too short for the fill, so the amounts are read before
    // anything is placed.
    Step(1);
    SCOPED_TRACE("score " + std::to_string(c.score));
    EXPECT_EQ(t->enemies.min_spawn_amount, c.enemy_min);
    EXPECT_EQ(t->enemies.max_spawn_amount, c.enemy_max);
    EXPECT_EQ(t->trap_spawnable.min_spawn_amount, c.trap_min);
    EXPECT_EQ(t->trap_spawnable.max_spawn_amount, c.trap_max);
    EXPECT_EQ(t->chests_spawnable.max_spawn_amount, c.chest_max);
    EXPECT_EQ(t->coin_spawnable.max_spawn_amount, 0) << "coins are never raised";
    // The Tileset is a child, so its root is destroyed to remove the whole chunk. The next case
    // builds at the same x and needs the place empty.
    plat::Eng().Destroy(t->object->Root());
    Step(1);
  }
}

TEST_F(TilesetTest, AmountsAreDrawnFromMinToBelowMax) {
  const std::string coin = Item("Coin"), trap = Item("Trap");
  // The max is exclusive, except that equal bounds give that value: {2, 2} places 2, while {0, 1}
  // can only give 0. A negative draw places nothing, so {-2, 0}, which draws -2 or -1, counts as
  // 0.
  struct Case {
    int min, max;
    std::set<int> allowed;
  } cases[] = {{2, 2, {2}}, {0, 1, {0}}, {-3, -1, {0}}, {-2, 0, {0}}, {1, 4, {1, 2, 3}}};
  std::vector<std::pair<Tileset*, const Case*>> chunks;
  // Eight points span 128 units, so a spacing of 200 keeps neighbouring chunks from touching.
  // Eight points also hold the largest demand, 3 coins and 3 traps, so no count is cut short.
  int x = 0;
  for (const Case& c : cases)
    for (int i = 0; i < 40; ++i, x += 200)
      chunks.push_back({MakeChunk(float(x), 8,
                                  {{"coin_spawnable", {{"spawnable_object", coin}, {"min_spawn_amount", c.min}, {"max_spawn_amount", c.max}}},
                                   {"trap_spawnable", {{"spawnable_object", trap}, {"min_spawn_amount", c.min}, {"max_spawn_amount", c.max}}}}),
                        &c});
  // Ten frames at 60 per second are about 0.17 s, past the tenth of a second that the fill waits.
  Step(10);
  std::map<const Case*, std::set<int>> seen;
  for (auto& [t, c] : chunks) {
    auto placed = Placed(t);
    for (const char* kind : {"Coin", "Trap"}) {
      EXPECT_TRUE(c->allowed.count(placed[kind])) << kind << " amount " << placed[kind] << " from [" << c->min << ", " << c->max << ")";
      seen[c].insert(placed[kind]);
    }
  }
  // 40 chunks with two kinds each give the 80 draws. With equal chances, one of the three amounts
  // would be missing with a probability of about 3 * (2/3)^80, which is negligible.
  EXPECT_EQ(seen[&cases[4]], cases[4].allowed) << "every amount of [1, 4) turns up in 80 draws";
}

TEST_F(TilesetTest, EnemyKindsNeedTheScoreAndNoListMark) {
  const std::string late = Item("Late"), marked = Item("Marked"), early = Item("Early"), detail = Item("Detail");
  json kinds = json::array({{{"enemy_name", "late"}, {"enemy_object", late}, {"min_score_needed", 30}},
                            {{"enemy_name", "marked"}, {"enemy_object", marked}, {"is_in_list", true}},
                            {{"enemy_name", "early"}, {"enemy_object", early}, {"min_score_needed", 0}}});
  // Equal min and max fix the amounts at six enemies and one detail, so only the choice of kind is
  // left to chance.
  json table = {{"enemies", {{"spawnable_enemy", kinds}, {"min_spawn_amount", 6}, {"max_spawn_amount", 6}}},
                {"details_spawnable", {{"details_object", {detail}}, {"min_spawn_amount", 1}, {"max_spawn_amount", 1}}}};
  // One below the 30 that the late kind needs; the second chunk uses exactly 30 to show that the
  // bound is inclusive. Both are under 50, so no raise changes the six.
  SetScore(29);
  Tileset* at29 = MakeChunk(0, 10, table);
  Step(10);
  EXPECT_EQ(at29->EnemiesList(), std::vector<std::string>{early});
  EXPECT_EQ(Placed(at29)["Early"], 6);
  EXPECT_EQ(Placed(at29)["Late"], 0) << "needs a score of 30";
  EXPECT_EQ(Placed(at29)["Marked"], 0) << "marked kinds are never eligible";

  SetScore(30);
  Tileset* at30 = MakeChunk(1000, 40, table);
  Step(10);
  // Eligible kinds keep the order of the table, with the marked one skipped.
  EXPECT_EQ(at30->EnemiesList(), (std::vector<std::string>{late, early}));
  // Which of the two kinds each draw picks is random, so only their sum is certain.
  EXPECT_EQ(Placed(at30)["Late"] + Placed(at30)["Early"], 6);

  // No kind eligible: no enemy, and the later steps still run.
  kinds.erase(2);
  // The table holds its own copy of the kinds, so the shortened list has to be assigned again.
  table["enemies"]["spawnable_enemy"] = kinds;
  SetScore(0);
  Tileset* none = MakeChunk(3000, 10, table);
  Step(10);
  EXPECT_EQ(Placed(none)["Late"] + Placed(none)["Marked"], 0);
  EXPECT_EQ(Placed(none)["Detail"], 1);
}

// With spawn_prob p the elixir test passes with chance (p + 1.5) / 3: 2/3 at 0.5, 5/6 at 1.
TEST_F(TilesetTest, EachElixirKindIsPlacedWithItsChance) {
  const std::string bottle = Item("Bottle");
  // The expected counts are 300 * 2/3 = 200, 300 * 5/6 = 250 and, for -1, 300 * 1/6 = 50. A
  // negative spawn_prob therefore still places some.
  struct Case {
    float prob;
    int low, high;  // bounds on the number placed of 300 kinds (about 3.5 deviations)
  } cases[] = {{0.5f, 172, 228}, {1.0f, 228, 272}, {-1.0f, 28, 72}};
  for (const Case& c : cases) {
    json kinds = json::array();
    // All 300 kinds name one template, so a single count sums 300 separate trials. The chunk has
    // as many points, so a lack of room cannot lower it.
    for (int i = 0; i < 300; ++i) kinds.push_back({{"elixr_name", "e"}, {"elixr_object", bottle}, {"spawn_prob", c.prob}});
    Tileset* t = MakeChunk(0, 300, {{"elixrs", kinds}});
    Step(10);
    const int placed = Placed(t)["Bottle"];
    EXPECT_GE(placed, c.low) << "spawn_prob " << c.prob;
    EXPECT_LE(placed, c.high) << "spawn_prob " << c.prob;
    plat::Eng().Destroy(t->object->Root());
    Step(1);
  }
}

// One kind, max 3: 0, 1 or 2 draws, each placing with chance 1/2 until the first miss, so a
// chunk holds no chest 2/3 of the time, one 1/4 and two 1/12.
TEST_F(TilesetTest, ChestDrawsStopAtTheFirstMiss) {
  const std::string chest = Item("Box");
  std::vector<Tileset*> chunks;
  for (int i = 0; i < 480; ++i)
    chunks.push_back(MakeChunk(float(i * 100), 3, {{"chests_spawnable", {{"chests", {chest}}, {"max_spawn_amount", 3}}}}));
  // Below the needed score, and with max 1, no chest at all.
  SetScore(4);
  // Score 4 is one short of the 5 asked for here. It is also below the chest raise at 100, so
  // every chunk in this test keeps the max its table gives.
  Tileset* early = MakeChunk(-1000, 3, {{"chests_spawnable", {{"chests", {chest}}, {"min_score_needed", 5}, {"max_spawn_amount", 3}}}});
  // With an exclusive max of 1 the number of draws can only be 0.
  std::vector<Tileset*> single;
  for (int i = 0; i < 20; ++i)
    single.push_back(MakeChunk(float(-3000 - i * 100), 3, {{"chests_spawnable", {{"chests", {chest}}, {"max_spawn_amount", 1}}}}));
  Step(10);
  // With 0, 1 or 2 draws equally likely, no chest has chance 1/3 + 1/6 + 1/6 = 2/3, one has 1/6 +
  // 1/12 = 1/4 and two has 1/12. Times 480 that gives 320, 120 and 40.
  int count[4] = {0, 0, 0, 0};
  // Slot 3 collects three or more, so an excess shows up in the check below instead of running
  // past the array.
  for (Tileset* t : chunks) ++count[std::min(Placed(t)["Box"], 3)];
  EXPECT_EQ(count[3], 0);
  EXPECT_GE(count[0], 290);  // expected 320
  EXPECT_LE(count[0], 350);
  EXPECT_GE(count[1], 95);   // expected 120
  EXPECT_LE(count[1], 145);
  EXPECT_GE(count[2], 22);   // expected 40
  EXPECT_LE(count[2], 58);
  EXPECT_EQ(Placed(early)["Box"], 0);
  for (Tileset* t : single) EXPECT_EQ(Placed(t)["Box"], 0);
}

TEST_F(TilesetTest, ItemsNeverShareAPointNorLandUnderAWall) {
  const std::string coin = Item("Coin"), trap = Item("Trap");
  // Six points; an unbreakable wall on point 1 and a breakable one on point 4 that collapses
  // before the fill: four points are free, seven items are asked for.
  Tileset* t = MakeChunk(0, 6,
                         {{"coin_spawnable", {{"spawnable_object", coin}, {"min_spawn_amount", 3}, {"max_spawn_amount", 3}}},
                          {"trap_spawnable", {{"spawnable_object", trap}, {"min_spawn_amount", 4}, {"max_spawn_amount", 4}}}},
                         {{1, "Unbreakable_Wall"}, {4, "Breakable_Wall"}});
  // The walls need these frames to block the points under them. Only then may the breakable one
  // fall, since the test is that its point stays blocked afterwards.
  Step(2);
  // Children 0 and 1 are the paths and the Tileset, 2 is the wall on point 1, and 3 the wall on
  // point 4.
  plat::Object* breakable = t->object->Root()->Child(3);
  ASSERT_EQ(breakable->name, "wall_4");
  breakable->GetComponent<Wall>()->DealDamage(1);
  Step(2);
  ASSERT_EQ(t->object->Root()->ChildCount(), 3) << "the breakable wall has collapsed";
  Step(10);
  // Points lie at multiples of 16, which a float holds exactly, so equal positions compare equal.
  std::set<float> used;
  int coins = 0, traps = 0;
  for (plat::Object* o : t->object->Children()) {
    const float x = o->Position().x;
    EXPECT_TRUE(used.insert(x).second) << "two items on the point at " << x;
    EXPECT_NE(x, 16.f) << "an item under the unbreakable wall";
    EXPECT_NE(x, 64.f) << "an item where the collapsed wall stood";
    coins += o->name == "Coin";
    traps += o->name == "Trap";
  }
  // Coins are placed before traps: they take three of the four free points, leaving one for the
  // four traps.
  EXPECT_EQ(coins, 3);
  EXPECT_EQ(traps, 1) << "the rest is left out";
  int reports = 0;
  for (auto& [level, msg] : log) reports += msg.find("no free spawn point left") != std::string::npos;
  EXPECT_EQ(reports, 1) << "reported once per chunk";
  // Running out of points is logged but does not count as an error.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TilesetTest, FillsOnceATenthOfASecondAfterItsFirstFrameAndGoesWithTheChunk) {
  const std::string coin = Item("Coin");
  Tileset* t = MakeChunk(0, 5, {{"coin_spawnable", {{"spawnable_object", coin}, {"min_spawn_amount", 2}, {"max_spawn_amount", 2}}}});
  Step(5);  // the first frame, then 4 more: 0.067 s
  EXPECT_EQ(t->object->ChildCount(), 0);
  Step(2);  // 0.1 s, give or take the frame in which the wait began
  EXPECT_EQ(t->object->ChildCount(), 2);
  // This is the Tileset's own count of spawn points, not the children of its object, which are the
  // placed items.
  EXPECT_EQ(t->ChildCount(), 5);
  Step(60);
  EXPECT_EQ(t->object->ChildCount(), 2) << "filled once";
  plat::Eng().Destroy(t->object->Root());
  Step(1);
  // Items hang under the Tileset's object, so destroying the root takes them along.
  EXPECT_TRUE(plat::Eng().FindAllWithTag("Item").empty());
}

TEST_F(TilesetTest, FloorAndWallCellsTakeAVariantLookByChance) {
  // Builds 200 cells that start as floor_1 and counts their sprites straight after Build, without
  // stepping in between.
  auto cells = [&](const char* type, float prob) {
    json list = json::array();
    for (int i = 0; i < 200; ++i)
      list.push_back({{"name", "c"},
                      {"components", {{{"type", "SpriteRenderer"}, {"sprite", "floor_1"}},
                                      {{"type", type}, {"variaty_prob", prob}, {"sprites", {"floor_2", "floor_3"}}}}}});
    plat::Object* root = Build({{"name", "Cells"}, {"children", list}});
    std::map<std::string, int> looks;
    for (plat::Object* c : root->Children()) ++looks[c->GetComponent<plat::SpriteRenderer>()->sprite];
    return looks;
  };
  for (const char* type : {"Path", "Wall_Generation"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(cells(type, 0)["floor_1"], 200);
    // About 100 of each variant are expected, so more than 60 shows that both are in use without
    // demanding an even split.
    auto all = cells(type, 1);
    EXPECT_EQ(all["floor_1"], 0);
    EXPECT_GT(all["floor_2"], 60);
    EXPECT_GT(all["floor_3"], 60);
    // A quarter of 200 is 50, and the bounds allow 22 either way, about 3.6 standard deviations.
    auto some = cells(type, 0.25f);
    EXPECT_GE(some["floor_2"] + some["floor_3"], 28);
    EXPECT_LE(some["floor_2"] + some["floor_3"], 72);
  }
}

// Every chunk map of every level, as the game loads it: it chains only to chunks of its own
// level, every template its table names exists, and it has a free spawn point for the most
// items its table can ask for at the highest score raise.
class LevelChunkTest : public TilesetTest, public ::testing::WithParamInterface<gloomtest::LevelCase> {};

TEST_P(LevelChunkTest, EveryChunkChainsWithinItsLevelAndHasRoomForItsFill) {
  const gloomtest::LevelCase& level = GetParam();
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  std::vector<std::string> chunks = level.followers;
  // The start chunk is not among the followers, so it is added here to be checked too, and no
  // chunk may chain back to it.
  chunks.insert(chunks.begin(), level.start);
  float x = 0;
  for (const std::string& name : chunks) {
    SCOPED_TRACE(name);
    plat::Object* chunk = plat::Eng().Instantiate(name, {x, 0, 0});
    x += 2000;
    ASSERT_NE(chunk, nullptr) << LogText();
    auto* chain = chunk->GetComponent<Tile_Generation>();
    ASSERT_NE(chain, nullptr);
    // The comparison covers order as well as content, so a chunk must list its followers just as
    // the level table does.
    EXPECT_EQ(chain->Tilesets(), level.followers) << "a chunk may be followed by any other of its level";
    Tileset* table = nullptr;
    for (plat::Object* child : chunk->Children())
      if (auto* t = child->GetComponent<Tileset>()) table = t;
    ASSERT_NE(table, nullptr) << "no population table";

    // Every template the table names loads.
    std::vector<std::string> named = {table->coin_spawnable.spawnable_object};
    if (table->trap_spawnable.max_spawn_amount > 0) named.push_back(table->trap_spawnable.spawnable_object);
    for (auto& e : table->enemies.spawnable_enemy) named.push_back(e.enemy_object);
    for (auto& e : table->elixrs) named.push_back(e.elixr_object);
    for (auto& c : table->chests_spawnable.chests) named.push_back(c);
    for (auto& d : table->details_spawnable.details_object) named.push_back(d);
    for (const std::string& t : named) {
      plat::Object* o = plat::Eng().Instantiate(t, {-500, -500, 0});
      EXPECT_NE(o, nullptr) << t;
      if (o) plat::Eng().Destroy(o);
    }
    // The start chunk may have no enemies. The others need a max above their min, so that the
    // amount varies.
    if (name != level.start) {
      EXPECT_FALSE(table->enemies.spawnable_enemy.empty());
      EXPECT_GT(table->enemies.max_spawn_amount, table->enemies.min_spawn_amount);
    }

    // The most each step can place once the score has passed every raise.
    const int most = (table->coin_spawnable.max_spawn_amount - 1) + (table->enemies.max_spawn_amount + 3 - 1) +
                     int(table->elixrs.size()) + (table->trap_spawnable.max_spawn_amount + 3 - 1) +
                     (table->chests_spawnable.max_spawn_amount + 1 - 1) +
                     (table->details_spawnable.max_spawn_amount - 1);
    // The most was worked out before this step because the first frame may raise the amounts,
    // which would then count twice. Two frames also end before the fill, so no item has taken a
    // point yet.
    Step(2);  // walls standing on floor cells have blocked their points
    ASSERT_NE(table->PathsFolder(), nullptr);
    int free = 0;
    for (plat::Object* cell : table->PathsFolder()->Children()) free += cell->GetComponent<Path>()->can_spawn_object;
    EXPECT_LT(free, table->ChildCount()) << "the walls on floor cells block their points";
    // Each exclusive max gives at most max - 1, after three raises for enemies and traps and one
    // for chests; an enemy max of 4 counts as 4 + 3 - 1 = 6. Each elixir kind adds one.
    EXPECT_GE(free, most);
    plat::Eng().Destroy(chunk);
    Step();
  }
  EXPECT_TRUE(Errors().empty()) << LogText();
}

// Makes one test per level, named after its scene. The names must be unique and free of spaces for
// the test framework to accept them.
INSTANTIATE_TEST_SUITE_P(Levels, LevelChunkTest, ::testing::ValuesIn(gloomtest::Levels()),
                         [](const auto& info) { return gloomtest::LevelCaseName(info.param); });

}  // namespace
