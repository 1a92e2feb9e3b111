// The level HUD of the real first level: its labels and when they are rewritten, the elixir
// timer slots, pause and continue, and the order of steps of every button.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/player.h"
#include "hud/level_gui.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/diag/trace.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

// Loads the DarkCastle scene for each test but the number formatting one, then changes player
// health, stored coins, score or elixir slots directly, steps frames and reads the labels back.
// Player, level and HUD are reached through their instance references, looked up again at each
// call because Reset and scene loads change what those refer to. Order of steps is checked from
// the trace: a test emits marks of kind "test", and the lines returned by FinishTrace are grouped
// by the mark before them.
class LevelGUITest : public gloomtest::GameFixture {
 protected:
  // The ASSERT macros need a void function and return only from this one, so a failed load is
  // recorded here but the calling test still runs on.
  void StartLevel() {
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");  // as the menu leaves it
    ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
    // Two frames are all the HUD gets to write its first texts: the label test expects "10/10"
    // straight after this helper returns.
    Step(2);
    ASSERT_NE(Gui(), nullptr);
    ASSERT_NE(Player::player_instance.get(), nullptr);
  }
  LevelGUI* Gui() { return LevelGUI::levelGUI_instance.get(); }
  LevelManager* Level() { return LevelManager::levelManager_instance.get(); }
  Player* P() { return Player::player_instance.get(); }
  // Gives null both for an empty reference and for an object without a Label. Text turns that into
  // "<no label>", but tests that write through the pointer rely on the label being there.
  static plat::Label* LabelOf(const plat::Ref<plat::Object>& o) {
    return o.get() ? o.get()->GetComponent<plat::Label>() : nullptr;
  }
  std::string Text(const plat::Ref<plat::Object>& o) {
    plat::Label* l = LabelOf(o);
    return l ? l->text : "<no label>";
  }
  // Steps one frame at a time, noting each change of slot `i`'s text or visibility.
  struct Change {
    int frame;
    std::string text;
    bool shown;
  };
  // Frames are counted from 1 at the call. Each frame is compared with the one before it, so a new
  // text and a hide in the same frame make one entry, and a slot that stays still makes none.
  std::vector<Change> WatchSlot(int i, int frames) {
    std::vector<Change> out;
    LevelGUI::Elixr_UI_Fields& slot = Gui()->elixr_ui[size_t(i)];
    std::string text = Text(slot.elixr_text);
    bool shown = slot.elixr_object.get()->ActiveSelf();
    for (int f = 1; f <= frames; ++f) {
      Step();
      const std::string t = Text(slot.elixr_text);
      const bool s = slot.elixr_object.get()->ActiveSelf();
      if (t != text || s != shown) out.push_back({f, t, s});
      text = t;
      shown = s;
    }
    return out;
  }
};

// Negative zero must lose its sign while -0.5 keeps it, and a whole number prints without a
// decimal point.
TEST_F(LevelGUITest, NumbersPrintInTheirShortestForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{3, "3"}, {2.5f, "2.5"}, {10, "10"}, {0, "0"}, {-0.0f, "0"}, {-0.5f, "-0.5"},
               {6.5f, "6.5"}, {0.1f, "0.1"}, {-12, "-12"}, {9.75f, "9.75"}};
  for (auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST_F(LevelGUITest, LabelsShowTheirValuesAndAreRewrittenOnlyWhenTheyChange) {
  StartLevel();
  LevelGUI* gui = Gui();
  EXPECT_EQ(Text(gui->health_Text), "10/10");
  EXPECT_EQ(Text(gui->coin_Text), "x0") << "no stored balance reads 0";
  // Showing the balance must not create the key as a side effect.
  EXPECT_FALSE(plat::PrefStore::Instance().HasKey("Player_Coin"));
  EXPECT_EQ(Text(gui->score_Text), "Score: 0");

  // Nothing changed: no label is rewritten.
  LabelOf(gui->health_Text)->text = "untouched";
  // The marker survives only while the HUD leaves the label alone. Comparing real texts could not
  // tell a rewrite with the same value from no rewrite.
  LabelOf(gui->coin_Text)->text = "untouched";
  LabelOf(gui->score_Text)->text = "untouched";
  Step(3);
  EXPECT_EQ(Text(gui->health_Text), "untouched");
  EXPECT_EQ(Text(gui->coin_Text), "untouched");
  EXPECT_EQ(Text(gui->score_Text), "untouched");
  // A change of the cap alone does not rewrite the health label.
  P()->max_entity_health = 3;
  P()->entity_health = 3;  // what the next frame step's clamp would make of 10
  Step();
  EXPECT_NE(Text(gui->health_Text), "untouched");
  EXPECT_EQ(Text(gui->health_Text), "3/3");
  LabelOf(gui->health_Text)->text = "untouched";
  // Health stays at 3 while the cap goes from 3 to 4, so a label that followed the cap would read
  // "3/4" here instead of keeping the marker.
  P()->max_entity_health = 4;
  Step();
  EXPECT_EQ(Text(gui->health_Text), "untouched");
  P()->max_entity_health = 3;

  // Each value in its text form, rewritten as it changes.
  P()->entity_health = 2.5f;
  // The balance is changed in the store alone, with no call to the HUD, so the label has to pick
  // it up from there within one frame.
  plat::PrefStore::Instance().SetInt("Player_Coin", 12);
  Level()->score = 7;
  Step();
  EXPECT_EQ(Text(gui->health_Text), "2.5/3");
  EXPECT_EQ(Text(gui->coin_Text), "x12");
  EXPECT_EQ(Text(gui->score_Text), "Score: 7");
  // A negative balance is printed as it stands, not held at zero as the health label is.
  plat::PrefStore::Instance().SetInt("Player_Coin", -3);
  Level()->score = 0;
  Step();
  EXPECT_EQ(Text(gui->coin_Text), "x-3");
  EXPECT_EQ(Text(gui->score_Text), "Score: 0");

  // After death the label shows the dead character's health.
  P()->DealDamage(5);
  Step(20);
  EXPECT_EQ(Text(gui->health_Text), "0/3");
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(LevelGUITest, ElixirSlotsCountDownWholeAndFractionalTimes) {
  // The countdown takes off one whole second at a time and ends at the first value not above zero.
  // A time of 10 ends at "0s"; 7.5 passes "0.5s" and ends at "-0.5s", which is written in the same
  // frame as the slot is hidden.
  const struct {
    Elixr::Type type;
    float time;
    std::string icon;
    std::vector<std::string> texts;  // from the fill on, one per second
  } cases[] = {
      {Elixr::Type::Speed, 10, "icon_speed", {"10s", "9s", "8s", "7s", "6s", "5s", "4s", "3s", "2s", "1s", "0s"}},
      {Elixr::Type::Power, 7.5f, "icon_power", {"7.5s", "6.5s", "5.5s", "4.5s", "3.5s", "2.5s", "1.5s", "0.5s", "-0.5s"}},
      {Elixr::Type::Power, 1, "icon_power", {"1s", "0s"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(NumberText(c.time) + " s");
    plat::Eng().Reset();
    StartLevel();
    // Taken only after the level is loaded, since this reference points into the HUD of the
    // current scene and must not outlive the next Reset.
    LevelGUI::Elixr_UI_Fields& slot = Gui()->elixr_ui[0];
    plat::Object* root = slot.elixr_object.get();
    ASSERT_FALSE(root->ActiveSelf());
    Gui()->Elixr_Fields(c.type, c.time);
    EXPECT_TRUE(root->ActiveSelf());
    EXPECT_TRUE(slot.is_full);
    EXPECT_EQ(Text(slot.elixr_text), c.texts[0]);
    EXPECT_EQ(slot.elixr_image.get()->GetComponent<plat::Image>()->sprite, c.icon);
    for (size_t i = 1; i < Gui()->elixr_ui.size(); ++i)
      EXPECT_FALSE(Gui()->elixr_ui[i].elixr_object.get()->ActiveSelf()) << "one slot per call";

    // The first text is there at the fill, so it is not a change. For 7.5 there are nine texts and
    // eight changes, watched over 8 * 60 + 90 = 570 frames; the extra 90 would catch a change
    // after the hide.
    const int seconds = int(c.texts.size()) - 1;
    std::vector<Change> changes = WatchSlot(0, seconds * 60 + 90);
    // This has to be an ASSERT, because the loop below indexes the changes by second.
    ASSERT_EQ(changes.size(), size_t(seconds)) << "one text change a second, the last one with the hide";
    for (int s = 1; s <= seconds; ++s) {
      const Change& ch = changes[size_t(s - 1)];
      EXPECT_EQ(ch.text, c.texts[size_t(s)]);
      EXPECT_NEAR(ch.frame, s * 60, 1) << "once a second";
      EXPECT_EQ(ch.shown, s < seconds);
    }
    EXPECT_FALSE(slot.is_full);
  }
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(LevelGUITest, CountdownsStandStillWhilePausedAndAFullRowShowsNoMore) {
  StartLevel();
  LevelGUI* gui = Gui();
  ASSERT_EQ(gui->elixr_ui.size(), 3u);
  auto& slots = gui->elixr_ui;
  gui->Elixr_Fields(Elixr::Type::Speed, 3);
  gui->Elixr_Fields(Elixr::Type::Power, 5);
  Step(60);
  // Filled a second after the other two, so the slots must count down independently: 3 and 5 have
  // become 2 and 4 while this one still shows its full 5.
  gui->Elixr_Fields(Elixr::Type::Speed, 5);
  EXPECT_EQ(Text(slots[0].elixr_text), "2s");
  EXPECT_EQ(Text(slots[1].elixr_text), "4s");
  EXPECT_EQ(Text(slots[2].elixr_text), "5s");
  EXPECT_EQ(slots[2].elixr_image.get()->GetComponent<plat::Image>()->sprite, "icon_speed");
  // Every slot in use: the fourth elixir shows nothing, now or later.
  gui->Elixr_Fields(Elixr::Type::Power, 9);
  for (auto& s : slots) EXPECT_NE(Text(s.elixr_text), "9s");

  // Paused: the countdowns stand still.
  ASSERT_TRUE(plat::UI::Press("Pause_Button"));
  // Five seconds' worth of frames, long enough for the slot with 2 seconds left to run out if
  // pausing did not hold it.
  Step(300);
  EXPECT_EQ(Text(slots[0].elixr_text), "2s");
  EXPECT_EQ(Text(slots[1].elixr_text), "4s");
  EXPECT_EQ(Text(slots[2].elixr_text), "5s");
  EXPECT_TRUE(slots[0].elixr_object.get()->ActiveSelf());
  ASSERT_TRUE(plat::UI::Press("Pause_Continue_Button"));
  // One frame more than a second leaves room for the tick after the pause, taking slot 0 from 2 to
  // 1. The next 60 frames take it to zero and hide it.
  Step(61);
  EXPECT_EQ(Text(slots[0].elixr_text), "1s");
  Step(60);
  EXPECT_FALSE(slots[0].elixr_object.get()->ActiveSelf());
  EXPECT_FALSE(slots[0].is_full);
  // The freed slot is not filled afterwards by the refused elixir.
  Step(10 * 60);
  for (auto& s : slots) {
    EXPECT_FALSE(s.elixr_object.get()->ActiveSelf());
    EXPECT_FALSE(s.is_full);
  }
  // A slot freed is used again.
  gui->Elixr_Fields(Elixr::Type::Power, 2);
  // With the whole row free again, the first slot is the one taken.
  EXPECT_TRUE(slots[0].elixr_object.get()->ActiveSelf());
  EXPECT_EQ(Text(slots[0].elixr_text), "2s");
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(LevelGUITest, PauseClicksOnceAndIsRefusedOnceTheRunIsOver) {
  StartLevel();
  plat::Object* pause_screen = Gui()->pause_screen.get();
  ASSERT_FALSE(pause_screen->ActiveSelf());
  plat::Trace::Emit("test", {{"mark", "pause twice"}});
  ASSERT_TRUE(plat::UI::Press("Pause_Button"));
  ASSERT_TRUE(plat::UI::Press("Pause_Button"));
  EXPECT_EQ(Level()->state, LevelManager::LevelState::Paused);
  EXPECT_TRUE(pause_screen->ActiveSelf());
  Step();
  EXPECT_EQ(plat::Eng().time().time_scale, 0.f);
  plat::Trace::Emit("test", {{"mark", "continue"}});
  ASSERT_TRUE(plat::UI::Press("Pause_Continue_Button", "Continue"));
  EXPECT_EQ(Level()->state, LevelManager::LevelState::Playing);
  EXPECT_FALSE(pause_screen->ActiveSelf());
  Step();
  EXPECT_EQ(plat::Eng().time().time_scale, 1.f);

  Level()->GameOver();
  plat::Trace::Emit("test", {{"mark", "after game over"}});
  plat::UI::Press("Pause_Button");
  EXPECT_EQ(Level()->state, LevelManager::LevelState::GameOver);
  EXPECT_FALSE(pause_screen->ActiveSelf());
  Step();
  EXPECT_EQ(plat::Eng().time().time_scale, 1.f);

  // Clicks after each mark.
  std::vector<int> clicks;
  for (const json& l : FinishTrace()) {
    if (l.value("kind", "") == "test") clicks.push_back(0);
    if (!clicks.empty() && l.value("kind", "") == "sound" && l.value("name", "") == "Button_1") ++clicks.back();
  }
  EXPECT_EQ(clicks, (std::vector<int>{1, 1, 0}));
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(LevelGUITest, TheAttackButtonStartsNoSecondSwing) {
  StartLevel();
  plat::Object* weapon = P()->object->Child(0);
  ASSERT_EQ(weapon->name, "Weapon");
  // Set by hand to stand for a swing in progress. The weapon object stays hidden, which shows that
  // the press was ignored; no frame is stepped, so the button must act at once.
  P()->is_attacking = true;
  ASSERT_TRUE(plat::UI::Press("Attack_Button"));
  EXPECT_FALSE(weapon->ActiveSelf());
  P()->is_attacking = false;
  ASSERT_TRUE(plat::UI::Press("Attack_Button"));
  EXPECT_TRUE(weapon->ActiveSelf());
  EXPECT_TRUE(P()->is_attacking);
}

// A new player who loses four quick runs and tries again each time, with the shipped advert
// pacing: at most one advert in all (none, in fact: none after the first run, and the next
// not within minutes).
TEST_F(LevelGUITest, FourQuickLostRunsAndRestartsShowAtMostOneAdvert) {
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_FREE_RUNS");
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_INTERVAL_SECONDS");
  unsetenv("GLOOMRUN_ADS_READY_SECONDS");
  StartLevel();
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    Step(20 * 60);
    ASSERT_NE(Level(), nullptr);
    Level()->GameOver();
    Step();
    ASSERT_TRUE(plat::UI::Press("GameOver_Restart_Button"));
    Step(2);
    ASSERT_EQ(plat::Eng().SceneName(), "DarkCastle");
  }
  int adverts = 0;
  for (const json& l : FinishTrace()) adverts += l.value("kind", "") == "ad" && l.value("op", "") == "show";
  EXPECT_LE(adverts, 1);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

// What the buttons that leave the level do, in order, as the trace shows it.
TEST_F(LevelGUITest, EveryButtonThatLeavesKeepsItsOrderOfSteps) {
  const struct {
    std::string handler;
    bool pause_first, game_over_first;
    std::vector<std::string> steps;  // up to and including the scene change
    std::string scene;
    bool best_recorded_here;
  } cases[] = {
      {"Pause_Restart_Button", true, false,
       {"sound Button_1", "analytics Retry level clicked: DarkCastle", "scene reload DarkCastle"}, "DarkCastle", false},
      {"Pause_Exit_Button", true, false,
       {"pref DarkCastle_Score", "sound Button_1", "scene load MainMenu"}, "MainMenu", true},
      {"GameOver_Restart_Button", false, true, {"ad show", "sound Button_1", "scene reload DarkCastle"}, "DarkCastle",
       false},
      {"GameOver_Exit_Button", false, true, {"ad show", "sound Button_1", "scene load MainMenu"}, "MainMenu", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.handler);
    plat::Eng().Reset();
    FreshPrefs();
    StartLevel();
    plat::PrefStore::Instance().SetInt("DarkCastle_Score", 3);
    Level()->score = 9;
    if (c.pause_first) {
      ASSERT_TRUE(plat::UI::Press("Pause_Button"));
    }
    if (c.game_over_first) {
      Level()->score = 2;  // the run ended with 2; the world scores on behind the screen
      Level()->GameOver();
      Level()->score = 9;
    }
    Step();
    EXPECT_EQ(plat::Eng().time().time_scale, c.pause_first ? 0.f : 1.f);
    // A run that ended in slow motion still leaves for a menu at full speed.
    if (c.game_over_first && c.scene == "MainMenu") plat::Eng().time().time_scale = 0.5f;
    plat::Trace::Emit("test", {{"mark", c.handler}});
    ASSERT_TRUE(plat::UI::Press(c.handler)) << "no shown button for it";
    // The scene changes at the end of the frame.
    EXPECT_EQ(plat::Eng().SceneName(), "DarkCastle");
    Step();
    EXPECT_EQ(plat::Eng().SceneName(), c.scene);
    EXPECT_EQ(plat::PrefStore::Instance().GetInt("DarkCastle_Score"), c.best_recorded_here ? 9 : 3);
    if (c.scene == "MainMenu") {
      EXPECT_EQ(plat::Eng().time().time_scale, 1.f) << "the menu runs at full speed";
    }
    if (c.scene == "DarkCastle") {
      // The reloaded level plays at full speed from its first frame.
      Step();
      ASSERT_NE(Level(), nullptr);
      EXPECT_EQ(Level()->state, LevelManager::LevelState::Playing);
      EXPECT_EQ(Level()->score, 0);
      EXPECT_EQ(plat::Eng().time().time_scale, 1.f);
    }
  }

  // Split the trace at the marks; keep what a player or a service would notice.
  std::vector<std::vector<std::string>> seen;
  for (const json& l : FinishTrace()) {
    const std::string kind = l.value("kind", "");
    if (kind == "test") {
      seen.emplace_back();
      continue;
    }
    if (seen.empty() || (!seen.back().empty() && seen.back().back().rfind("scene ", 0) == 0)) continue;
    std::string step;
    if (kind == "sound" && l.value("op", "") == "play") step = "sound " + l.value("name", "");
    if (kind == "ad" && l.value("op", "") == "show") step = "ad show";
    if (kind == "analytics") step = "analytics " + l.value("text", l.value("level1", l.value("event", "")));
    if (kind == "pref") step = "pref " + l.value("key", "");
    if (kind == "scene") step = "scene " + l.value("op", "") + " " + l.value("name", "");
    if (!step.empty()) seen.back().push_back(step);
  }
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].steps) << cases[i].handler;
  EXPECT_TRUE(Errors().empty()) << LogText();
}

}  // namespace
