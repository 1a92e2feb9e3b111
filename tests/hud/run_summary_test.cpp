// What the HUD and the game-over panel of the real first level tell about a run: the health
// label at the edge's 100 damage, the level's best score, and the panel's score, best, coins
// and "New best!" mark.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <string>

#include "actors/player.h"
#include "hud/level_gui.h"
#include "hud/run_summary.h"
#include "platform/core/engine.h"
#include "platform/core/collider.h"
#include "platform/render/render.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"

namespace {

// Checks the new-best and cause-of-end rules on their own, then loads the real DarkCastle scene
// and reads the labels of the HUD and the panel. StartLevel loads the level and finds its
// Run_Summary; a test then sets health, score, coins or a blow by hand, runs an update or some
// frames and compares texts. Engine and preference store are shared singletons, so the table tests
// reset both before each row. Stored values go in before StartLevel, since the panel measures the
// run against the best and the coins it began with.
class RunSummaryTest : public gloomtest::GameFixture {
 protected:
  void StartLevel() {
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");  // as the menu leaves it
    ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
    Step(2);
    ASSERT_NE(LevelGUI::levelGUI_instance.get(), nullptr);
    ASSERT_NE(Player::player_instance.get(), nullptr);
    // Table tests come here again after an engine reset; without this, a pointer from the previous
    // level would pass the check below.
    summary = nullptr;
    for (const auto& o : plat::Eng().Objects())
      if (auto* s = o->GetComponent<Run_Summary>()) summary = s;
    ASSERT_NE(summary, nullptr);
  }
  // An empty reference or an object without a label gives a marker text, so a broken link in the
  // scene fails the comparison readably instead of crashing.
  static std::string Text(const plat::Ref<plat::Object>& o) {
    plat::Label* l = o.get() ? o.get()->GetComponent<plat::Label>() : nullptr;
    return l ? l->text : "<no label>";
  }
  static bool Shown(const plat::Ref<plat::Object>& o) { return o.get() && o.get()->ActiveInHierarchy(); }
  LevelManager* Level() { return LevelManager::levelManager_instance.get(); }
  Run_Summary* summary = nullptr;
};

TEST(NewBest, OnlyAScoreAboveTheStoredBestCounts) {
  const struct {
    // A best_before of -1 means nothing is stored. A score of 0 against -1 is still no new best,
    // so the rule is more than score > best_before, and the best shown for it is 0, not -1.
    int score, best_before;
    bool new_best;
    int shown;
  } cases[] = {
      {0, -1, false, 0},   // a first run of nothing
      {5, -1, true, 5},    // a first run that scores
      {5, 0, true, 5},
      {5, 5, false, 5},    // equal is no new best
      {4, 9, false, 9},
      {12, 9, true, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " after " + std::to_string(c.best_before));
    EXPECT_EQ(Run_Summary::IsNewBest(c.score, c.best_before), c.new_best);
    EXPECT_EQ(Run_Summary::BestShown(c.score, c.best_before), c.shown);
  }
}

// Every template that can hurt the player has words of its own on the panel, and they fit it.
TEST(EndCause, EverythingThatHurtsThePlayerIsNamed) {
  // Matched against component types, while the panel's words are looked up by template name. A
  // damaging component type missing from this set makes the loop skip its templates without a
  // failure.
  const std::set<std::string> hurting = {"Enemy",     "Enemy_Assasin", "Enemy_Muddy", "Enemy_Necro", "Enemy_With_Weapon",
                                         "Enemy_OrcShaman", "Enemy_Zombie", "Trap", "Trap_Lava",   "Trap_Pit",
                                         "Gas",       "Chest_Enemy",   "Projectile_Enemy"};
  plat::Renderer renderer;
  ASSERT_TRUE(renderer.LoadSheets(std::string(GLOOMRUN_SOURCE_ASSETS) + "/sprites"));
  int named = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(GLOOMRUN_SOURCE_ASSETS) + "/templates")) {
    const nlohmann::json t = nlohmann::json::parse(std::ifstream(entry.path()));
    bool hurts = false;
    for (const auto& c : t.value("components", nlohmann::json::array()))
      hurts |= hurting.count(c.value("type", "")) > 0;
    if (!hurts) continue;
    const std::string name = t.value("name", "");
    SCOPED_TRACE(name);
    const std::string text = Run_Summary::EndCauseText(name);
    EXPECT_NE(text, Run_Summary::EndCauseText("")) << "no words of its own";
    int w = 0, h = 0;
    renderer.MeasureText(text, 10, w, h);
    EXPECT_LE(w, 180) << text << " is wider than the panel's line";
    ++named;
  }
  // With no matching template the loop body checks nothing and the test would pass, so a minimum
  // count is required.
  EXPECT_GE(named, 15) << "the templates were not found";
  EXPECT_EQ(Run_Summary::EndCauseText(LevelManager::kEndByEdge), "Caught by the dark");
}

TEST_F(RunSummaryTest, TheGameOverPanelSaysWhatEndedTheRun) {
  // The last row gives two causes in one frame: the spikes' 100 damage comes first, then the edge
  // is touched. The text stays with the spikes, so the first cause must not be overwritten.
  const struct {
    const char* name;
    const char* blow;  // template of what deals the blow, or nullptr
    bool edge;         // the player reaches the edge (after the blow, in the same frame)
    const char* text;
  } cases[] = {
      {"left behind", nullptr, true, "Caught by the dark"},
      {"an orc's blow", "Enemy_Orc", false, "Slain by an orc"},
      {"an arrow", "Projectile_Arrow", false, "Shot by an assassin"},
      {"spikes, then the edge", "Trap_Spike", true, "Impaled on spikes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Eng().Reset();
    FreshPrefs();
    StartLevel();
    Player* p = Player::player_instance.get();
    if (c.blow) {
      // Created away at -400, -400, so that the blow comes from the direct call below and not from
      // touching the player.
      plat::Object* source = plat::Eng().Instantiate(c.blow, plat::Vec3{-400, -400, 0});
      ASSERT_NE(source, nullptr);
      p->DealDamageFrom(source, 100);
    }
    if (c.edge) {
      GameOverCollider* edge = nullptr;
      for (const auto& o : plat::Eng().Objects())
        if (auto* g = o->GetComponent<GameOverCollider>()) edge = g;
      ASSERT_NE(edge, nullptr);
      // Called by hand with the player's collider, before any frame runs, which puts the edge in
      // the same frame as the blow.
      edge->OnTriggerEnter(p->object->GetComponent<plat::Collider>());
    }
    Step(3);
    ASSERT_EQ(Level()->state, LevelManager::LevelState::GameOver);
    EXPECT_EQ(Text(summary->run_cause_text), c.text);
    EXPECT_TRUE(Shown(summary->run_cause_text));
  }
}

TEST_F(RunSummaryTest, TheHealthLabelNeverReadsBelowZero) {
  StartLevel();
  LevelGUI* gui = LevelGUI::levelGUI_instance.get();
  Player* p = Player::player_instance.get();
  EXPECT_EQ(Text(gui->health_Text), "10/10");
  // The edge's 100 damage: the label is written in the same frame in which health is -90.
  p->entity_health = -90;
  // Calling the label's update directly, without a frame step, keeps the rest of the game from
  // reacting to the negative health between the write and the check.
  gui->Update();
  EXPECT_EQ(Text(gui->health_Text), "0/10");
  p->entity_health = -0.5f;
  gui->Update();
  EXPECT_EQ(Text(gui->health_Text), "0/10");
  // The clamp must not round: half a point of health still reads as 0.5, so a living player is not
  // shown at 0.
  p->entity_health = 0.5f;
  gui->Update();
  EXPECT_EQ(Text(gui->health_Text), "0.5/10");
}

TEST_F(RunSummaryTest, TheGameOverPanelTellsScoreBestAndCoinsOfTheRun) {
  const struct {
    const char* name;
    int stored_best;  // -1: none stored
    int coins_before, coins_gained, score;
    const char* best_text;
    bool new_best;
  } cases[] = {
      {"first run", -1, 0, 3, 3, "3", true},
      {"beats the best", 10, 40, 7, 14, "14", true},
      {"short of the best", 30, 40, 2, 6, "30", false},
      {"equals the best", 6, 0, 6, 6, "6", false},
      {"nothing at all", -1, 5, 0, 0, "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Eng().Reset();
    FreshPrefs();
    // The rows with -1 leave the key unwritten, which is a different start from a stored best of
    // 0.
    if (c.stored_best >= 0) plat::PrefStore::Instance().SetInt("DarkCastle_Score", c.stored_best);
    // Must be in the store before the level starts, because the panel shows the difference: 40 at
    // the start and 47 at the end read as "+7".
    plat::PrefStore::Instance().SetInt("Player_Coin", c.coins_before);
    StartLevel();
    EXPECT_EQ(Text(summary->hud_best_text), "Best: " + std::to_string(std::max(0, c.stored_best)));
    EXPECT_FALSE(Shown(summary->new_best_mark));

    plat::PrefStore::Instance().SetInt("Player_Coin", c.coins_before + c.coins_gained);
    Level()->score = c.score;
    Step();
    EXPECT_EQ(Text(summary->hud_best_text), std::string("Best: ") + c.best_text) << "the best follows a record run";
    Level()->GameOver();
    Step();
    LevelGUI* gui = LevelGUI::levelGUI_instance.get();
    ASSERT_TRUE(gui->gameOver_screen.get()->ActiveSelf());
    EXPECT_EQ(Text(summary->run_score_text), std::to_string(c.score));
    EXPECT_EQ(Text(summary->run_best_text), c.best_text);
    EXPECT_EQ(Text(summary->run_coins_text), "+" + std::to_string(c.coins_gained));
    EXPECT_EQ(Shown(summary->new_best_mark), c.new_best);
    if (c.new_best) {
      plat::Label* mark = summary->new_best_mark.get()->GetComponent<plat::Label>();
      ASSERT_NE(mark, nullptr);
      EXPECT_EQ(mark->text, "New best!");
    }
    // The game over stored the best; the panel goes on telling what it was before.
    Step(5);
    // A fresh comparison with the store would now set 14 against 14, which is no new best, and the
    // mark would vanish.
    EXPECT_EQ(Shown(summary->new_best_mark), c.new_best);
    EXPECT_EQ(Text(summary->run_best_text), c.best_text);
  }
  EXPECT_TRUE(Errors().empty()) << LogText();
}

}  // namespace
