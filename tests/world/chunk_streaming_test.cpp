// Chunk streaming: the first chunk's follower, the sensor that asks for followers and
// removes chunks behind, the choice of the next chunk, and the real level streaming on.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/enemy.h"
#include "actors/player.h"
#include "../actors/actor_scene.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"
#include "levels.h"
#include "world/camera_manager.h"
#include "world/tile_generation.h"
#include "world/tileset.h"

using nlohmann::json;

namespace {

json Box(const std::string& name, const std::string& layer, plat::Vec2 at, plat::Vec2 size) {
  return {{"name", name},
          {"layer", layer},
          {"position", {at.x, at.y}},
          {"components", {{{"type", "BoxCollider"}, {"size", {size.x, size.y}}, {"isTrigger", true}}}}};
}

// A chunk 100 units long: its follower goes at x = 100; it asks for it while the sensor is
// over its spawn collider (0..100), and goes once the sensor reaches its destroy collider (108..112).
json Chunk(const std::vector<std::string>& followers, json children = json::array()) {
  json tilesets = json::array();
  for (const std::string& f : followers) tilesets.push_back(f.empty() ? json(nullptr) : json(f));
  if (children.empty()) {
    children.push_back(Box("Spawn_Sensor", "ChunkSpawn", {50, 0}, {100, 20}));
    children.push_back(Box("Destroy_Sensor", "ChunkDestroy", {110, 0}, {4, 20}));
  }
  children.push_back({{"name", "Spawn_Pos"}, {"position", {100, 0}}});
  return {{"components", {{{"type", "Tile_Generation"}, {"tilesets", tilesets}, {"spawn_pos", "Spawn_Pos"}}}},
          {"children", children}};
}

json Sensor(float x) {
  return json::array({{{"name", "Sensor"},
                       {"position", {x, 0}},
                       {"components",
                        {{{"type", "Camera_Collision"},
                          {"spawn_tileset_mask", {"ChunkSpawn"}},
                          {"destroy_tilseset_mask", {"ChunkDestroy"}}}}}}});
}

const json kLevelManager = json::array(
    {{{"name", "LevelManager"},
      {"components", {{{"type", "LevelManager"}, {"player_spawners", {"LevelManager/Spawn"}}}}},
      {"children", {{{"name", "Spawn"}, {"active", false}}}}}});

class ChunkStreamingTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    for (int i = 0; i < 3; ++i) leaf.push_back(WriteTemplate("Leaf" + std::to_string(i), json::object()));
  }
  LevelManager* Level() { return LevelManager::levelManager_instance.get(); }
  int CountNamed(const std::string& name) const {
    int n = 0;
    for (auto& o : plat::Eng().Objects()) n += o->name == name && !o->IsDestroyed();
    return n;
  }
  std::vector<std::string> leaf;  // followers without a chain of their own
};

TEST_F(ChunkStreamingTest, FirstChunkPlacesItsFollowerAtOnceAndLaterOnesAreLogged) {
  const std::string a = WriteTemplate("ChunkA", Chunk({leaf[0], leaf[1]}));
  const std::string b = WriteTemplate("ChunkB", Chunk({leaf[0], leaf[1]}));
  const std::string start = WriteTemplate("Start", Chunk({a, b}));
  Build(kLevelManager);
  const long spawned = Level()->stats.chunks_spawned;
  Build(json::array({{{"name", "Start"},
                      {"template", start},
                      {"position", {0, 0}},
                      {"override", {{"Tile_Generation", {{"start_tileset", true}}}}}}}));

  // Before any frame: the follower is there, and nothing was logged.
  const int index = Level()->lastSpawnedTileset_index;
  ASSERT_TRUE(index == 0 || index == 1) << index;
  plat::Object* follower = plat::Eng().Find(index == 0 ? "ChunkA" : "ChunkB");
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(CountNamed("ChunkA") + CountNamed("ChunkB"), 1);
  EXPECT_EQ(follower->Position().x, 100.f);
  EXPECT_EQ(follower->Parent(), nullptr);
  EXPECT_EQ(Level()->stats.chunks_spawned, spawned + 1);
  EXPECT_TRUE(log.empty()) << LogText();
  // The follower does not chain on by itself.
  Step(10);
  auto* next = follower->GetComponent<Tile_Generation>();
  EXPECT_FALSE(next->spawned_next_tileset);
  EXPECT_EQ(CountNamed("Leaf0") + CountNamed("Leaf1"), 0);

  // The sensor over the follower's spawn collider asks for the next chunk, once.
  Build(Sensor(150));
  Step(30);
  EXPECT_TRUE(next->spawned_next_tileset);
  EXPECT_EQ(CountNamed("Leaf0") + CountNamed("Leaf1"), 1);
  EXPECT_EQ(LogCount("Spawned tileset"), 1);
  EXPECT_EQ(Level()->stats.chunks_spawned, spawned + 2);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(ChunkStreamingTest, NoTwoChunksInARowComeFromTheSameIndex) {
  const std::string pair = WriteTemplate("Pair", Chunk({leaf[0], leaf[1]}));
  const std::string triple = WriteTemplate("Triple", Chunk({leaf[0], leaf[1], leaf[2]}));
  Build(kLevelManager);
  // Indexes are compared across chunks with lists of their own.
  std::map<std::string, std::map<int, int>> seen;
  int last = -1;
  for (int i = 0; i < 400; ++i) {
    const std::string& kind = (i * 7 / 3) % 2 ? pair : triple;
    plat::Object* chunk = plat::Eng().Instantiate(kind, {0, 0, 0});
    ASSERT_NE(chunk, nullptr);
    chunk->GetComponent<Tile_Generation>()->Spawn_Tileset();
    const int index = Level()->lastSpawnedTileset_index;
    ASSERT_NE(index, last) << "spawn " << i;
    plat::Object* placed = plat::Eng().Objects().back().get();
    ASSERT_EQ(placed->name, "Leaf" + std::to_string(index));
    ++seen[kind][index];
    last = index;
    plat::Eng().Destroy(chunk);
    plat::Eng().Destroy(placed);
    Step();
  }
  EXPECT_EQ(seen[pair].size(), 2u);
  EXPECT_EQ(seen[triple].size(), 3u);

  // A list of one can only repeat itself: it does so rather than draw for ever.
  const std::string solo = WriteTemplate("Solo", Chunk({leaf[2]}));
  Level()->lastSpawnedTileset_index = 0;
  plat::Eng().Instantiate(solo, {0, 0, 0})->GetComponent<Tile_Generation>()->Spawn_Tileset();
  EXPECT_EQ(Level()->lastSpawnedTileset_index, 0);
  EXPECT_EQ(CountNamed("Leaf2"), 1);
}

TEST_F(ChunkStreamingTest, ChunkPlacesOneFollowerHoweverLongAndThroughHowManyColliders) {
  const std::string twin =
      WriteTemplate("Twin", Chunk({leaf[0], leaf[1]}, json::array({Box("Upper", "ChunkSpawn", {0, 30}, {20, 20}),
                                                                   Box("Lower", "ChunkSpawn", {0, -30}, {20, 20})})));
  // A collider off the spawn layers asks for nothing.
  const std::string decoy =
      WriteTemplate("Decoy", Chunk({leaf[0], leaf[1]}, json::array({Box("Floor", "Floor", {0, 0}, {20, 20})})));
  Build(kLevelManager);
  plat::Object* twin_chunk = plat::Eng().Instantiate(twin, {0, 0, 0});
  plat::Object* decoy_chunk = plat::Eng().Instantiate(decoy, {0, 70, 0});
  Build(Sensor(0));
  Step(120);
  EXPECT_TRUE(twin_chunk->GetComponent<Tile_Generation>()->spawned_next_tileset);
  EXPECT_FALSE(decoy_chunk->GetComponent<Tile_Generation>()->spawned_next_tileset);
  EXPECT_EQ(LogCount("Spawned tileset"), 1);
  EXPECT_EQ(CountNamed("Leaf0") + CountNamed("Leaf1"), 1);
}

TEST_F(ChunkStreamingTest, DestroyingAChunkTakesWhatIsParentedToItOnly) {
  const std::string room = WriteTemplate(
      "Room", Chunk({leaf[0], leaf[1]},
                    json::array({Box("Destroy_A", "ChunkDestroy", {0, 20}, {4, 20}),
                                 Box("Destroy_B", "ChunkDestroy", {0, -20}, {4, 20}),
                                 {{"name", "Details"}, {"children", {{{"name", "Torch"}}, {{"name", "Banner"}}}}}})));
  Build(kLevelManager);
  plat::Object* chunk = plat::Eng().Instantiate(room, {-50, 0, 0});
  // What the chunk's fill places is parented to it; what others leave behind is not.
  plat::Object* coin = plat::Eng().CreateObject("Coin", chunk);
  plat::Object* enemy = plat::Eng().CreateObject("Enemy");
  enemy->SetParent(chunk);
  plat::Eng().CreateObject("Enemy_Weapon", enemy);
  plat::Object* player = plat::Eng().CreateObject("Player");
  player->tag = "Player";
  player->layer = plat::Layers::FromName("Player");
  player->SetPosition({-50, 0, 0});
  player->AddComponent<plat::Body>();
  player->AddComponent<plat::BoxCollider>();
  player->AddComponent<Player>();
  plat::Eng().CreateObject("Blood")->SetPosition({-50, 0, 0});
  plat::Object* projectile = plat::Eng().CreateObject("Projectile");
  projectile->SetPosition({-50, 0, 0});
  ASSERT_NE(coin, nullptr);

  const size_t before = plat::Eng().ObjectCount();
  const long destroyed = Level()->stats.chunks_destroyed;
  Build(Sensor(-50));
  Step();
  for (const char* gone : {"Room", "Destroy_A", "Destroy_B", "Spawn_Pos", "Details", "Torch", "Banner", "Coin",
                           "Enemy", "Enemy_Weapon"})
    EXPECT_EQ(CountNamed(gone), 0) << gone;
  for (const char* kept : {"Player", "Blood", "Projectile", "LevelManager", "Sensor"})
    EXPECT_EQ(CountNamed(kept), 1) << kept;
  EXPECT_EQ(plat::Eng().ObjectCount(), before + 1 - 10);  // the sensor came, the room's ten went
  EXPECT_EQ(Level()->stats.chunks_destroyed, destroyed + 1) << "one chunk, whatever the colliders";
  EXPECT_EQ(Player::player_instance.get(), player->GetComponent<Player>());
  Step(10);
  EXPECT_EQ(Level()->stats.chunks_destroyed, destroyed + 1);
  EXPECT_EQ(CountNamed("Player"), 1);
}

TEST_F(ChunkStreamingTest, MissingTemplateIsReportedRecordedAndNeverRetried) {
  const std::string broken = WriteTemplate("Broken", Chunk({"", leaf[0]}));
  Build(kLevelManager);
  Level()->lastSpawnedTileset_index = 1;  // the redraw rule leaves only the missing entry
  plat::Object* chunk = plat::Eng().Instantiate(broken, {-50, 0, 0});
  Build(Sensor(0));
  const size_t objects = plat::Eng().ObjectCount();
  const long spawned = Level()->stats.chunks_spawned;
  Step(60);
  EXPECT_EQ(LogCount("Tileset to be spawned is null!"), 1);
  EXPECT_EQ(LogCount("Spawned tileset"), 1);
  EXPECT_EQ(Errors().size(), 1u) << LogText();
  EXPECT_EQ(Level()->lastSpawnedTileset_index, 0);
  EXPECT_TRUE(chunk->GetComponent<Tile_Generation>()->spawned_next_tileset);
  EXPECT_EQ(plat::Eng().ObjectCount(), objects);
  EXPECT_EQ(Level()->stats.chunks_spawned, spawned);
}

// The real levels: a character walks into the start trigger, the view scrolls on, chunks come
// ahead and go behind, each filled once by its own table, and the character left behind ends
// the run.
class LevelStreamingTest : public ChunkStreamingTest, public ::testing::WithParamInterface<gloomtest::LevelCase> {
 protected:
  // What one chunk's fill placed, checked the frame it appears (before anything has moved).
  void CheckFill(plat::Object* chunk, Tileset* table, int score) {
    SCOPED_TRACE(chunk->name + " at x " + std::to_string(chunk->Position().x));
    std::set<std::pair<int, int>> walls, points, used;
    auto cell = [](plat::Object* o) {
      return std::make_pair(int(std::lround(o->Position().x)), int(std::lround(o->Position().y)));
    };
    std::vector<plat::Object*> todo = {chunk};
    while (!todo.empty()) {
      plat::Object* o = todo.back();
      todo.pop_back();
      if (o->tag.find("_Wall") != std::string::npos) walls.insert(cell(o));
      if (o != table->object)
        for (plat::Object* c : o->Children()) todo.push_back(c);
    }
    for (plat::Object* p : table->PathsFolder()->Children()) points.insert(cell(p));
    std::map<std::string, int> min_score;
    for (auto& kind : table->enemies.spawnable_enemy) min_score[kind.enemy_object] = kind.min_score_needed;
    for (plat::Object* item : table->object->Children()) {
      SCOPED_TRACE(item->name);
      const auto at = cell(item);
      EXPECT_TRUE(points.count(at)) << "placed on a spawn point";
      EXPECT_FALSE(walls.count(at)) << "placed under a wall";
      EXPECT_TRUE(used.insert(at).second) << "two items on one point";
      if (item->tag == "Enemy") {
        ++enemies;
        auto kind = min_score.find(item->name);
        ASSERT_NE(kind, min_score.end()) << "an enemy not on the chunk's roster";
        EXPECT_GE(score, kind->second) << "placed before the score reached its minimum";
        kinds.insert(item->name);
      }
    }
  }
  int enemies = 0;
  std::set<std::string> kinds;
};

// A second level run in the same process counts its kills and chunks from zero, as the first did.
TEST_F(ChunkStreamingTest, ASecondLevelRunCountsFromZero) {
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  plat::PrefStore::Instance().SetString("Selected_Character", "knight");
  const std::string scene = gloomtest::Levels().front().scene;
  ASSERT_TRUE(plat::Eng().LoadSceneNow(scene)) << LogText();
  ASSERT_NE(Level(), nullptr);
  const RunStats fresh = Level()->stats;
  EXPECT_EQ(fresh.kills, 0);
  EXPECT_EQ(fresh.chunks_destroyed, 0);
  plat::Object* foe = plat::Eng().InstantiateJson(actortest::EnemyTemplate("Enemy", 12), "test", {-400, 0, 0}, nullptr);
  ASSERT_NE(foe, nullptr);
  Step(2);
  foe->GetComponent<Enemy>()->DealDamage(3);
  Step();
  ASSERT_EQ(Level()->stats.kills, 1);

  ASSERT_TRUE(plat::Eng().LoadSceneNow(scene)) << LogText();
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->stats.kills, 0);
  EXPECT_EQ(Level()->stats.chunks_spawned, fresh.chunks_spawned);
  EXPECT_EQ(Level()->stats.chunks_destroyed, 0);
}

TEST_P(LevelStreamingTest, StreamsOnBehindAScrollingCamera) {
  const gloomtest::LevelCase& level_case = GetParam();
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  plat::PrefStore::Instance().SetString("Selected_Character", "knight");  // as the menu leaves it
  ASSERT_TRUE(plat::Eng().LoadSceneNow(level_case.scene)) << LogText();
  EXPECT_EQ(plat::Eng().SceneName(), level_case.scene);
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->level_name, level_case.level) << "its best score and analytics go under its own name";
  EXPECT_EQ(std::string(LevelManager::LevelNameText(Level()->level_name)), level_case.scene);
  ASSERT_NE(plat::Eng().Find(level_case.start), nullptr) << "the scene starts with its own first chunk";
  CameraManager* camera = CameraManager::cameraManager_instance.get();
  ASSERT_NE(camera, nullptr);
  // Just left of the start trigger (16 wide), wherever the scene puts it.
  plat::Object* trigger = nullptr;
  for (const auto& o : plat::Eng().Objects())
    if (o->name == "Start_Trigger") trigger = o.get();
  ASSERT_NE(trigger, nullptr);
  const float rune_x = trigger->Position().x;
  plat::Object* hero = plat::Eng().InstantiateJson(
      {{"name", "Hero"},
       {"tag", "Player"},
       {"layer", "Player"},
       {"components", {{{"type", "Body"}}, {{"type", "BoxCollider"}, {"size", {12, 12}}}, {{"type", "Player"}}}}},
      "test", {rune_x - 22, 0, 0}, nullptr);
  ASSERT_NE(hero, nullptr);

  Step(60);
  const float x0 = camera->object->Position().x;
  EXPECT_EQ(x0, 240.f) << "the view waits for the start trigger";
  EXPECT_FALSE(camera->start_camera_movement);
  hero->SetPosition({rune_x, 0, 0});
  Step(2);
  ASSERT_TRUE(camera->start_camera_movement);

  const std::set<std::string> own(level_case.followers.begin(), level_case.followers.end());
  long spawned = Level()->stats.chunks_spawned, destroyed = Level()->stats.chunks_destroyed;
  const long spawned_at_start = spawned;
  float x = x0;
  size_t most_objects = 0;
  int most_chunks = 0;
  std::map<int, std::string> chain;  // every chunk seen, by its left edge
  std::set<int> filled;
  for (int lap = 0; lap < 4; ++lap) {
    SCOPED_TRACE(lap);
    LevelManager* level = LevelManager::levelManager_instance.get();
    for (int f = 0; f < 2000; ++f) {
      const int score = (lap * 2000 + f) / 30;  // coins along the way speed the view up
      level->score = score;
      Step();
      int chunks = 0;
      for (auto& o : plat::Eng().Objects()) {
        if (o->IsDestroyed() || !o->GetComponent<Tile_Generation>()) continue;
        ++chunks;
        const int left = int(std::lround(o->Position().x));
        auto [it, added] = chain.emplace(left, o->name);
        EXPECT_EQ(it->second, o->name) << "two chunks at x " << left << ": a stretch built twice";
        if (added && left != 0) {
          EXPECT_TRUE(own.count(o->name)) << o->name << " is not a chunk of this level";
        }
        if (filled.count(left)) continue;
        for (plat::Object* child : o->Children())
          if (auto* table = child->GetComponent<Tileset>(); table && table->object->ChildCount() > 0) {
            CheckFill(o.get(), table, score);
            filled.insert(left);
          }
      }
      most_chunks = std::max(most_chunks, chunks);
      most_objects = std::max(most_objects, plat::Eng().ObjectCount());
    }
    EXPECT_GT(camera->object->Position().x, x);
    EXPECT_GT(Level()->stats.chunks_spawned, spawned);
    EXPECT_GT(Level()->stats.chunks_destroyed, destroyed);
    x = camera->object->Position().x;
    spawned = Level()->stats.chunks_spawned;
    destroyed = Level()->stats.chunks_destroyed;
  }
  // One follower a chunk, end to end: the chain has no gap and no stretch twice.
  EXPECT_EQ(long(chain.size()), Level()->stats.chunks_spawned - spawned_at_start + 2) << "the first chunk and its follower came before";
  int expect = 0;
  for (auto& [left, name] : chain) {
    EXPECT_EQ(left, expect) << name;
    expect = left + 480;
  }
  EXPECT_GE(filled.size(), chain.size() - 2) << "every chunk but the newest was filled";
  EXPECT_GT(enemies, 10);
  EXPECT_GE(kinds.size(), 3u) << "the roster opens up as the score grows";
  // Chunks behind are really gone: never more than the one in view, the next and the last,
  // each with its map (under 560 objects) and what its Tileset placed (under 80 more).
  EXPECT_LE(most_chunks, 3);
  EXPECT_LE(most_objects, size_t(3 * (560 + 80) + 100));
  EXPECT_GE(camera->MovementSpeed(), 30.f);

  // The character stood still and fell behind: the edge ended the run; it outlived its chunk.
  LevelManager* level = LevelManager::levelManager_instance.get();
  EXPECT_EQ(level->state, LevelManager::LevelState::GameOver);
  // The dead character's behaviour is gone; the registered instance still reads its last health.
  EXPECT_EQ(hero->GetComponent<Player>(), nullptr);
  ASSERT_TRUE(Player::player_instance.get());
  EXPECT_EQ(Player::player_instance->entity_health, 0);
  EXPECT_FALSE(hero->IsDestroyed());
  // The run's end went under the level's own name: its run-lost event, and its best score
  // (stored again while the death sequence runs, when this test has raised the score on).
  int lost = 0, final_score = -1;
  for (const json& e : AnalyticsEvents())
    if (e.value("status", "") == "fail") {
      ++lost;
      EXPECT_EQ(e.value("level2", ""), level_case.scene);
      final_score = e.value("score", -1);
    }
  EXPECT_EQ(lost, 1);
  EXPECT_GE(plat::PrefStore::Instance().GetInt(level_case.scene + "_Score"), final_score);
  EXPECT_GE(final_score, 0);
  for (const gloomtest::LevelCase& other : gloomtest::Levels())
    EXPECT_EQ(plat::PrefStore::Instance().HasKey(other.scene + "_Score"), other.scene == level_case.scene) << other.scene;
  EXPECT_TRUE(Errors().empty()) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelStreamingTest, ::testing::ValuesIn(gloomtest::Levels()),
                         [](const auto& info) { return gloomtest::LevelCaseName(info.param); });

}  // namespace
