// The handbook, information, intro and developer code pages of the real menu: locked entries,
// the pager, the links and the build that keeps them shut, the intro's presses, and the code.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "menus/dev_code_gui.h"
#include "platform/ui/input.h"
#include "menus/hand_book_gui.h"
#include "menus/information_page_gui.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/diag/trace.h"
#include "platform/ui/ui.h"
#include "run/game_manager.h"
#include "run/prefs_keys.h"
#include "../support/child_process.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

// A test here seeds the preference store, loads the real MainMenu scene, presses buttons by
// handler name and then reads what is shown, stored or traced. Seeding comes before OpenMenu,
// because the menu's start already acts on the keys: with Prefs::kOpenedGame set the tests go
// straight to their page, without it the intro opens.
class MenuPagesTest : public gloomtest::GameFixture {
 protected:
  plat::PrefStore& Store() { return plat::PrefStore::Instance(); }
  void OpenMenu() {
    // A failed ASSERT in a helper returns only from the helper; the calling test carries on with
    // its next line.
    ASSERT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
    Step(2);
  }
  void Press(const std::string& handler, const std::string& object = "") {
    ASSERT_TRUE(plat::UI::Press(handler, object)) << "no shown button for " << handler << " " << object;
    Step();
  }
  // An object by name, shown or not.
  static plat::Object* Named(const std::string& name) {
    // Destroyed objects may still be listed, so they are passed over and cannot hide a live one of
    // the same name. The result is null when nothing matches, and the tests that use it directly
    // rely on the name being in the scene.
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name && !o->IsDestroyed()) return o.get();
    return nullptr;
  }
  // Needs the object and all its parents active. A missing object counts as not shown, so a
  // misspelled name also satisfies an EXPECT_FALSE.
  static bool Shown(const std::string& name) {
    plat::Object* o = Named(name);
    return o && o->ActiveInHierarchy();
  }
  static int Plays(const std::vector<json>& trace, const std::string& sound) {
    int n = 0;
    // Each comparison adds 0 or 1; the empty defaults keep trace lines without these fields from
    // matching or throwing.
    for (const json& l : trace)
      n += l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == sound;
    return n;
  }
  // Addresses keep the order of the trace, so comparing the list also checks the order of the
  // presses.
  static std::vector<std::string> Urls(const std::vector<json>& trace) {
    std::vector<std::string> out;
    for (const json& l : trace)
      if (l.value("kind", "") == "url") out.push_back(l.value("url", ""));
    return out;
  }
};

TEST_F(MenuPagesTest, HandbookShowsTheEnemiesOfOpenLevelsOnly) {
  struct Case {
    const char* name;
    std::vector<const char*> open;  // best-score keys present before the menu starts
    bool war_camp, hell;
  } cases[] = {
      {"fresh install", {}, false, false},
      {"war camp open", {"WarCamp_Score"}, true, false},
      {"hell open without the war camp", {"Hell_Score"}, false, true},
      {"all open", {"WarCamp_Score", "Hell_Score"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a new start with an empty store; a score key left from the case before would
    // keep its level open.
    plat::Eng().Reset();
    FreshPrefs();
    Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
    // The stored score is 0 on purpose: it is the key's presence that opens a level, not its
    // value.
    for (const char* key : c.open) Store().SetInt(key, 0);
    OpenMenu();
    Press("HandBook_Button");
    ASSERT_TRUE(Shown("hand_book"));
    // The Dark Castle is open from the menu's first start on.
    EXPECT_TRUE(Shown("DarkCastle_Enemies"));
    // ActiveSelf reads the object's own switch whatever its parents do, so entries can be checked
    // while the book is turned to another page.
    EXPECT_FALSE(Named("DarkCastle_Locked")->ActiveSelf());
    EXPECT_EQ(Named("WarCamp_Enemies")->ActiveSelf(), c.war_camp);
    EXPECT_EQ(Named("WarCamp_Locked")->ActiveSelf(), !c.war_camp);
    EXPECT_EQ(Named("Hell_Enemies")->ActiveSelf(), c.hell);
    EXPECT_EQ(Named("Hell_Locked")->ActiveSelf(), !c.hell);
  }
}

TEST_F(MenuPagesTest, HandbookArrowsWrapRound) {
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  OpenMenu();
  Press("HandBook_Button");
  auto* book = Named("hand_book")->GetComponent<HandBookGUI>();
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->pages.size(), 4u);
  // Joins the names of all shown pages, so two pages open at once give a longer text and fail the
  // comparison, as no page gives an empty one.
  auto shown_page = [&] {
    std::string out;
    for (const char* p : {"Book_DarkCastle", "Book_WarCamp", "Book_Hell", "Book_Controls"})
      if (Shown(p)) out += p;
    return out;
  };
  EXPECT_EQ(shown_page(), "Book_DarkCastle");
  Press("LeftArrowButton");
  EXPECT_EQ(shown_page(), "Book_Controls") << "left of the first is the last: the controls, found again";
  Press("RightArrowButton");
  EXPECT_EQ(shown_page(), "Book_DarkCastle") << "right of the last is the first";
  Press("RightArrowButton");
  EXPECT_EQ(shown_page(), "Book_WarCamp");
  // The handbook button and three arrows, each with its click.
  EXPECT_EQ(Plays(FinishTrace(), "Button_1"), 4);
}

// The book gets no pages, so there is nothing to wrap to and page_index must stay 0. The click
// sound is registered all the same, so that a wrongly played one would appear in the trace.
TEST_F(MenuPagesTest, PagerWithoutSubPagesDoesNothing) {
  Build(json::array({{{"name", "AudioManager"},
                      {"components",
                       {{{"type", "AudioManager"}, {"audios", {{{"name", "Button_1"}, {"clip", "Button_1"}}}}}}}},
                     {{"name", "Book"}, {"components", {{{"type", "HandBookGUI"}}}}}}));
  Step();
  auto* book = plat::Eng().Find("Book")->GetComponent<HandBookGUI>();
  book->LeftArrowButton();
  book->RightArrowButton();
  EXPECT_EQ(book->page_index, 0);
  EXPECT_EQ(Plays(FinishTrace(), "Button_1"), 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(MenuPagesTest, IntroStepsThroughItsPagesOnceAnInstallation) {
  // The store holds no keys yet, which is what makes this the first start. The second OpenMenu
  // below keeps the store, so the intro stays closed.
  OpenMenu();
  ASSERT_TRUE(Shown("intro_page")) << "the first start opens the intro";
  EXPECT_TRUE(Shown("Intro_1"));
  Press("Continue_Button", "ContinueButton");
  EXPECT_TRUE(Shown("Intro_2"));
  EXPECT_FALSE(Shown("Intro_1"));
  Press("Continue_Button", "ContinueButton");
  EXPECT_TRUE(Shown("Intro_3"));
  Press("Continue_Button", "ContinueButton");
  EXPECT_FALSE(Shown("intro_page"));
  EXPECT_EQ(Plays(FinishTrace(), "Button_1"), 3);
  // The next start leaves it closed.
  plat::Eng().Reset();
  OpenMenu();
  EXPECT_FALSE(Shown("intro_page"));
}

TEST_F(MenuPagesTest, LinksOpenTheirAddressesInTheStoreBuildOnly) {
  // The order must match InformationPageGUI::kLinkSettings, since the traced addresses are
  // compared with that list position by position.
  const std::vector<std::string> handlers = {"Rate_Game_Button",   "Check_Other_Games_Button", "MusicCredit_Button",
                                             "SoundCredit_Button", "ArtCredit_Button",         "SpriteCredit_Button"};
  for (bool store_build : {true, false}) {
    SCOPED_TRACE(store_build ? "Google Play build" : "other build");
    plat::Eng().Reset();
    plat::Trace::Open((temp / "trace.jsonl").string());  // each build's own trace
    Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
    OpenMenu();
    // Set after the scene is loaded, because the GameManager instance belongs to the running game,
    // and before the first press, which depends on it.
    GameManager::gameManager_instance.get()->google_play_instance = store_build;
    Press("InformationPage_Button");
    for (const std::string& h : handlers) Press(h);
    EXPECT_EQ(Named("LinkStatus")->GetComponent<plat::Label>()->text,
              store_build ? InformationPageGUI::kOpened : "") << "the page says what a press did";
    // Stays empty for the other build, where the comparison then demands that no address was
    // opened at all.
    std::vector<std::string> want;
    if (store_build)
      for (const char* setting : InformationPageGUI::kLinkSettings) want.push_back(plat::Settings::Text(setting));
    const std::vector<json> trace = FinishTrace();
    EXPECT_EQ(Urls(trace), want);
    for (const std::string& url : want) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_EQ(Plays(trace, "Button_1"), 1) << "only the page's own button clicks";
    EXPECT_TRUE(Errors().empty()) << LogText();
  }
}

TEST_F(MenuPagesTest, LinkThatIsNoWebAddressIsRefused) {
  // Overrides the address of one link through the environment. It is set before the menu loads and
  // removed after the press, so that later tests get the usual address.
  setenv("GLOOMRUN_LINK_RATE_GAME", "file:///etc/passwd", 1);
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  OpenMenu();
  Press("InformationPage_Button");
  Press("Rate_Game_Button");
  unsetenv("GLOOMRUN_LINK_RATE_GAME");
  EXPECT_EQ(Named("LinkStatus")->GetComponent<plat::Label>()->text, InformationPageGUI::kNotOpened);
  EXPECT_TRUE(Urls(FinishTrace()).empty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Web link refused"), std::string::npos);
}

// Adds the way to the code popup. The expected code is read from the settings instead of being
// written here, so the tests hold for whichever valid code is set.
class DevCodeTest : public MenuPagesTest {
 protected:
  std::string Code() { return plat::Settings::Text("developer_code"); }
  void Submit(const std::string& typed) {
    Press("SettingsPage_Button");
    Press("Open_Button");
    ASSERT_TRUE(Shown("code_page"));
    // Puts the text straight into the field, without key events; the test of the Escape key covers
    // real input.
    Named("CodeField")->GetComponent<plat::TextField>()->text = typed;
    Press("Submit_Button");
  }
  static std::string Message() { return Named("CodeText")->GetComponent<plat::Label>()->text; }
  // A key pressed and let go, as the window's frames hand it to the menu.
  static void Tap(plat::Input& input, SDL_Scancode key) {
    // Press and release each get a frame of their own, and the menu handles input after each, so
    // it sees the key go down and come up.
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.scancode = key;
      input.NewFrame();
      input.HandleEvent(e);
      plat::UI::HandleInput(input);
    }
  }
};

TEST_F(DevCodeTest, CodeIsSixLowerCaseLetters) {
  EXPECT_TRUE(Dev_Code_GUI::ValidCode(Code()));
  // "cinde " has six characters, so a check of the length alone would let it through.
  for (const char* bad : {"", "abc", "abcdefg", "Cinder", "cind3r", "cinde "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Dev_Code_GUI::ValidCode(bad));
  }
}

TEST_F(DevCodeTest, TypedCodesAcceptedOrRefused) {
  std::string upper = Code();
  // The cast matters: passing a negative char to toupper is undefined.
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  std::string mixed = Code();
  mixed[0] = char(std::toupper(static_cast<unsigned char>(mixed[0])));
  struct Case {
    std::string name, typed;
    bool accepted;
  } cases[] = {
      {"as set", Code(), true},
      {"in capitals", upper, true},
      {"mixed case", mixed, true},
      {"trailing space", Code() + " ", false},
      {"leading space", " " + Code(), false},
      {"one letter short", Code().substr(0, 5), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Eng().Reset();
    FreshPrefs();
    plat::Trace::Open((temp / "trace.jsonl").string());  // each case's own trace
    Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
    OpenMenu();
    Submit(c.typed);
    // An accepted code says so on screen before the game quits; a refused one says why.
    EXPECT_FALSE(plat::Application::QuitRequested());
    EXPECT_EQ(Message(), c.accepted ? Dev_Code_GUI::kAccepted
                                    : (c.typed.empty() ? Dev_Code_GUI::kEmpty : Dev_Code_GUI::kWrong));
    // Quitting comes some frames after the accepted press, which leaves time to read the message;
    // 90 frames must be enough for it.
    Step(90);
    EXPECT_EQ(plat::Application::QuitRequested(), c.accepted);
    EXPECT_EQ(Plays(FinishTrace(), "Button_Error"), c.accepted ? 0 : 1);
    for (const char* character : {Prefs::kWizard, Prefs::kLizard, Prefs::kSamurai, Prefs::kHolypig})
      EXPECT_EQ(Store().HasKey(Prefs::UnlockedKey(character)), c.accepted) << character;
    EXPECT_EQ(Store().HasKey("WarCamp_Score"), c.accepted);
    EXPECT_EQ(Store().HasKey("Hell_Score"), c.accepted);
    // A refused code leaves the page open; an accepted one quits from it.
    EXPECT_TRUE(Shown("code_page"));
    EXPECT_TRUE(Errors().empty()) << LogText();
  }
}

TEST_F(DevCodeTest, ThePopupTakesTypingAtOnceAndEscapeClosesIt) {
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  OpenMenu();
  Press("SettingsPage_Button");
  Press("Open_Button");
  auto* field = Named("CodeField")->GetComponent<plat::TextField>();
  EXPECT_TRUE(field->Focused()) << "the caret shows and keys type at once";
  plat::Input input;
  Tap(input, SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(field->Focused());
  EXPECT_FALSE(Shown("code_page")) << "one Escape leaves the field and closes the popup";
  EXPECT_TRUE(Shown("settings_page"));
}

TEST_F(DevCodeTest, CorrectCodeKeepsAnEarlierBestScore) {
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  // Only missing score keys are written by the unlock: this 137 survives, while Hell_Score, absent
  // here, appears with 0.
  Store().SetInt("WarCamp_Score", 137);
  OpenMenu();
  Submit(Code());
  Step(90);
  ASSERT_TRUE(plat::Application::QuitRequested());
  EXPECT_EQ(Store().GetInt("WarCamp_Score"), 137);
  EXPECT_TRUE(Store().HasKey("Hell_Score"));
  EXPECT_EQ(Store().GetInt("Hell_Score"), 0);
  EXPECT_EQ(Store().GetString("wizard_Unlocked"), "true");
  // The code is nowhere in what the game writes out.
  const std::vector<json> trace = FinishTrace();
  // Searches the whole dumped line, so the code would be found in any field.
  for (const json& l : trace) EXPECT_EQ(l.dump().find(Code()), std::string::npos) << l.dump();
  EXPECT_EQ(LogText().find(Code()), std::string::npos);
}

TEST_F(DevCodeTest, MalformedCodeSettingAcceptsNothing) {
  // Capitals and a space make this setting invalid as a code. Even typing it in lower case must
  // not match, so a malformed setting unlocks nothing.
  setenv("GLOOMRUN_DEVELOPER_CODE", "Secret Word", 1);
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  OpenMenu();
  Submit("secret word");
  unsetenv("GLOOMRUN_DEVELOPER_CODE");
  EXPECT_FALSE(plat::Application::QuitRequested());
  EXPECT_FALSE(Store().HasKey("wizard_Unlocked"));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("developer_code"), std::string::npos);
  EXPECT_EQ(LogText().find("Secret Word"), std::string::npos) << "the value stays out of the log";
}

// The next start after a correct code: the four characters owned and both later levels open,
// read by a fresh run of the game.
TEST_F(DevCodeTest, NextStartShowsTheUnlocks) {
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  Store().SetInt("WarCamp_Score", 64);
  OpenMenu();
  Submit(Code());
  Step(90);
  ASSERT_TRUE(plat::Application::QuitRequested());
  // The path is taken while the store is open, and the store is closed before the child process
  // starts, so that only one process works on the file.
  const std::string prefs = plat::PrefStore::Instance().Path();
  plat::Eng().Reset();
  plat::PrefStore::Instance().Close();
  gloomtest::ChildOutcome o = gloomtest::RunGame(
      temp.string(), {"--headless", "--scene", "MainMenu", "--frames", "5", "--prefs", prefs}, 60);
  ASSERT_EQ(o.code, 0) << o.err;
  // Opened again to read what the file holds after the child's run, not values remembered by this
  // process.
  plat::PrefStore::Instance().Open(prefs);
  for (const char* character : {Prefs::kWizard, Prefs::kLizard, Prefs::kSamurai, Prefs::kHolypig})
    EXPECT_TRUE(Store().HasKey(Prefs::UnlockedKey(character))) << character;
  EXPECT_EQ(Store().GetInt("WarCamp_Score"), 64);
  EXPECT_EQ(Store().GetInt("Hell_Score"), 0);
}

}  // namespace
