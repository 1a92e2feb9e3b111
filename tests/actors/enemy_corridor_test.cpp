// The shipped enemy templates in corridors: their direction sensors read the next cell, so an
// enemy walks a corridor to its very end cell before it turns back, and takes the corners of a
// ring. Each case loads the real template from the game's data, so a change of its sensor
// layout or of its body shows here.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "actors/enemy.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/store/prefs.h"
#include "../support/game_fixture.h"
#include "actor_scene.h"

using nlohmann::json;
using actortest::Cell;

namespace {

const char* const kEnemies[] = {"Enemy_Skeleton", "Enemy_Goblin", "Enemy_Orc",         "Enemy_Shaman", "Enemy_Assassin",
                                "Enemy_Zombie",   "Enemy_Necro",  "Enemy_Muddy_Small", "Enemy_Muddy"};

class EnemyCorridorTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");
    Build(actortest::Level({-2000, 0, 0}));
  }
  static json ShippedTemplate(const std::string& name) {
    std::ifstream in(plat::AssetPath("templates/" + name + ".json"));
    return json::parse(in, nullptr, false);
  }
  // Places `kind` (a shipped template, its speed set when `speed` > 0) on cell (col, row) of
  // `rows` and steps up to `seconds`; returns the floor cells it stood on.
  std::set<std::pair<int, int>> Walk(const std::string& kind, const std::vector<std::string>& rows, int col, int row,
                                     float seconds, float speed = 0) {
    Build(json::array({actortest::Maze(rows)}));
    json t = ShippedTemplate(kind);
    EXPECT_FALSE(t.is_discarded()) << kind;
    if (speed > 0)
      for (json& c : t["components"])
        if (c.contains("entity_speed")) c["entity_speed"] = speed;
    plat::Object* o = plat::Eng().Instantiate(WriteTemplate(kind, t), Cell(col, row), nullptr);
    EXPECT_NE(o, nullptr) << LogText();
    std::set<std::pair<int, int>> seen;
    int floor = 0;
    for (const auto& r : rows) for (char c : r) floor += c == '.';
    for (int i = 0; o && i < int(seconds * 60) && int(seen.size()) < floor; ++i) {
      Step();
      // The cell under the body's centre, when it lies well inside that cell.
      const plat::Vec3 p = o->Position();
      const float fc = p.x / actortest::kCell, fr = -p.y / actortest::kCell;
      const int c = int(std::lround(fc)), r = int(std::lround(fr));
      if (std::fabs(fc - float(c)) > 0.25f || std::fabs(fr - float(r)) > 0.25f) continue;
      if (r >= 0 && r < int(rows.size()) && c >= 0 && c < int(rows[size_t(r)].size()) && rows[size_t(r)][size_t(c)] == '.')
        seen.insert({c, r});
    }
    return seen;
  }
};

TEST_F(EnemyCorridorTest, EveryKindWalksADeadEndCorridorToBothEndCells) {
  const std::vector<std::string> corridor = {
      "#########",
      "#.......#",
      "#########",
  };
  for (const char* kind : kEnemies) {
    SCOPED_TRACE(kind);
    const auto seen = Walk(kind, corridor, 4, 1, 90);
    EXPECT_TRUE(seen.count({1, 1})) << "never reached the left end";
    EXPECT_TRUE(seen.count({7, 1})) << "never reached the right end";
    EXPECT_EQ(seen.size(), 7u);
    for (plat::Object* o : plat::Eng().FindAllWithTag("Enemy")) plat::Eng().Destroy(o);
    plat::Eng().Destroy(plat::Eng().Find("Maze"));
    Step();
  }
}

// A sensor reports a way that opens only after its random lag (up to speed / 6 seconds) and
// keeps reporting it blocked while it was; an enemy at a corner picks among the ways read free
// then. So an unhurried walker reads a side opening in time and goes round the ring; a fast one
// still walks each side to its corner cells.
TEST_F(EnemyCorridorTest, AnEnemyWalksRoundARingCorridorVisitingEveryCell) {
  const std::vector<std::string> ring = {
      "#######",
      "#.....#",
      "#.###.#",
      "#.###.#",
      "#.....#",
      "#######",
  };
  {
    SCOPED_TRACE("at 6 units a second");
    EXPECT_EQ(Walk("Enemy_Skeleton", ring, 3, 1, 600, 6).size(), 14u);
  }
  for (plat::Object* o : plat::Eng().FindAllWithTag("Enemy")) plat::Eng().Destroy(o);
  plat::Eng().Destroy(plat::Eng().Find("Maze"));
  Step();
  {
    SCOPED_TRACE("at its own speed");
    const auto seen = Walk("Enemy_Skeleton", ring, 3, 1, 60);
    EXPECT_TRUE(seen.count({1, 1}) && seen.count({5, 1})) << "did not reach both corners of its side";
  }
}

}  // namespace
