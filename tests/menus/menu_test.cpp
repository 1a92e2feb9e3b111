// The real menu scene as a player meets it: page switching and the back button, coin labels,
// the equipped hero's picture, the shop's purchases and equipping, the level select's open
// rules and start button, and the start-up objects (intro once, analytics once, advert id).
#include <nlohmann/json.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "menus/character_select_gui.h"
#include "menus/level_select_gui.h"
#include "menus/menu_gui.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/diag/trace.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "run/game_manager.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class MenuTest : public gloomtest::GameFixture {
 protected:
  // Starts the menu as the application does, on a store that already went through the intro
  // unless `first_start`.
  void StartMenu(bool first_start = false) {
    if (!first_start) Store().SetString("Opened_Game", "true");
    ASSERT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
    Step(2);
    ASSERT_NE(Menu(), nullptr);
  }
  // A later start of the application: nothing lives on from the last one but the store.
  void RestartMenu() {
    plat::Eng().Reset();
    ASSERT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
    Step(2);
  }
  static plat::PrefStore& Store() { return plat::PrefStore::Instance(); }
  static MenuGUI* Menu() { return MenuGUI::menuGUI_instance.get(); }
  static plat::Object* Find(const std::string& path) {
    plat::Object* o = nullptr;
    std::string rest = path;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t slash = rest.find('/', at);
      const std::string part = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
      if (!o) {
        o = plat::Eng().Find(part);
      } else {
        plat::Object* next = nullptr;
        for (plat::Object* c : o->Children())
          if (c->name == part) next = c;
        o = next;
      }
      if (!o) return nullptr;
      at = slash == std::string::npos ? slash : slash + 1;
    }
    return o;
  }
  static bool Shown(const std::string& path) {
    plat::Object* o = Find(path);
    return o && o->ActiveInHierarchy();
  }
  static std::string Text(const std::string& path) {
    plat::Object* o = Find(path);
    auto* l = o ? o->GetComponent<plat::Label>() : nullptr;
    return l ? l->text : "<no label at " + path + ">";
  }
  static float Alpha(const std::string& path) {
    plat::Object* o = Find(path);
    auto* g = o ? o->GetComponent<plat::CanvasGroup>() : nullptr;
    return g ? g->alpha : -1;
  }
  // A tap on a shown button; false when there is none to tap.
  static bool Press(const std::string& handler, const std::string& object = "") {
    return plat::UI::Press(handler, object);
  }
  // Sounds played, in order, from the trace of this test (closes the trace).
  std::vector<std::string> Steps() {
    std::vector<std::string> out;
    for (const json& l : FinishTrace()) {
      const std::string kind = l.value("kind", "");
      if (kind == "sound") out.push_back("sound " + l.value("op", "") + " " + l.value("name", ""));
      if (kind == "analytics") out.push_back("analytics " + l.value("text", l.value("level1", l.value("event", ""))));
      if (kind == "scene") out.push_back("scene " + l.value("op", "") + " " + l.value("name", ""));
      if (kind == "test") out.push_back("mark");
    }
    return out;
  }
  static std::vector<std::string> After(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    bool marked = false;
    for (const std::string& s : steps) {
      if (s == "mark") marked = true;
      else if (marked) out.push_back(s);
    }
    return out;
  }
  static void Mark() { plat::Trace::Emit("test", {{"mark", true}}); }
  // A key pressed in one frame and let go in the next, as the window hands it to the menus.
  void TapKey(SDL_Scancode key) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.scancode = key;
      Feed(e);
    }
  }
  // The mouse comes to rest over a widget: the keys' focus follows it.
  void HoverOver(const std::string& path) {
    plat::Object* o = Find(path);
    ASSERT_NE(o, nullptr) << path;
    const plat::UIRect r = o->GetComponent<plat::Widget>()->Rect();
    for (int nudge : {0, 1}) {  // the first position the menu sees only tells it where the mouse is
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.x = int(r.x + r.w / 2) + nudge;
      e.motion.y = int(r.y + r.h / 2);
      Feed(e);
    }
  }
  void Feed(const SDL_Event& e) {
    keys_.NewFrame();
    keys_.HandleEvent(e);
    plat::UI::HandleInput(keys_);
    Step();
  }
  static std::string FocusPath() {
    plat::Widget* w = plat::UI::NavigationFocus();
    std::string path;
    for (plat::Object* o = w ? w->object : nullptr; o; o = o->Parent()) path = "/" + o->name + path;
    return path;
  }
  plat::Input keys_;

  static constexpr const char* kPages = "Menu/Pages/";
  static std::string PagePath(const std::string& page) {
    if (page == "main_menu") return std::string(kPages) + "MainPage/main_menu";
    if (page == "character_menu") return std::string(kPages) + "CharacterShop/character_menu";
    if (page == "level_menu") return std::string(kPages) + "LevelSelect/level_menu";
    if (page == "hand_book") return std::string(kPages) + "HandBookPage/hand_book";
    if (page == "information_page") return std::string(kPages) + "InformationPage/information_page";
    if (page == "settings_page") return std::string(kPages) + "SettingsPage/settings_page";
    return std::string(kPages) + "StorePage/store_page";
  }
  static std::string CardPath(const std::string& character) {
    const bool first_sub = character == "knight" || character == "lizard" || character == "wizard";
    return PagePath("character_menu") + (first_sub ? "/Sub_0/Card_" : "/Sub_1/Card_") + character;
  }
  static std::string LevelCard(const std::string& level) { return PagePath("level_menu") + "/Sub_0/Card_" + level; }
};

TEST_F(MenuTest, CoinCountsShowAtLeastFourDigits) {
  const struct {
    int coins;
    const char* text;
  } cases[] = {{0, "0000"}, {5, "0005"}, {42, "0042"}, {999, "0999"}, {1000, "1000"}, {123456, "123456"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coins);
    EXPECT_EQ(MenuGUI::CoinText(c.coins), c.text);
  }
  // Every coin label of the scene follows the store within a frame, on any page.
  StartMenu();
  Store().SetInt("Player_Coin", 42);
  Step();
  EXPECT_EQ(Text("Menu/CommonIcons/Coins/CoinText"), "0042");
  EXPECT_EQ(Text(PagePath("store_page") + "/StoreCoins/StoreCoinText"), "0042");
  EXPECT_EQ(Menu()->coin_Texts.size(), 2u);
}

TEST_F(MenuTest, BackFromEveryPageShowsTheMainPageAndTheIcons) {
  StartMenu();
  EXPECT_EQ(Menu()->ShownPageName(), "main_menu");
  EXPECT_TRUE(Shown("Menu/CommonIcons"));
  const struct {
    const char* handler;
    const char* page;
    bool icons;  // the common icons stay on this page
  } cases[] = {{"CharacterSelect_Button", "character_menu", true}, {"LevelSelect_Button", "level_menu", true},
               {"HandBook_Button", "hand_book", true},           {"InformationPage_Button", "information_page", false},
               {"SettingsPage_Button", "settings_page", false},  {"StorePage_Button", "store_page", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(Press(c.handler));
    Step();
    EXPECT_EQ(Menu()->ShownPageName(), c.page);
    EXPECT_FALSE(Shown(PagePath("main_menu")));
    EXPECT_EQ(Shown("Menu/CommonIcons"), c.icons);
    // The page's own back button.
    ASSERT_TRUE(Press("Exit_Return_Button", "BackButton"));
    Step();
    EXPECT_EQ(Menu()->ShownPageName(), "main_menu");
    EXPECT_FALSE(Shown(PagePath(c.page)));
    EXPECT_TRUE(Shown("Menu/CommonIcons"));
    EXPECT_EQ(Menu()->current_page_index, 0);
    EXPECT_FALSE(plat::Application::QuitRequested());
  }
  // Settings opened from the character page, then back: the main page, not the shop.
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  ASSERT_TRUE(Press("SettingsPage_Button"));
  EXPECT_FALSE(Shown(PagePath("character_menu")));
  ASSERT_TRUE(Press("Exit_Return_Button", "BackButton"));
  EXPECT_EQ(Menu()->ShownPageName(), "main_menu");
  EXPECT_FALSE(Find(PagePath("character_menu"))->ActiveSelf());

  // Back on the main page quits, with no sound.
  Mark();
  ASSERT_TRUE(Press("Exit_Return_Button", "QuitButton"));
  EXPECT_TRUE(plat::Application::QuitRequested());
  EXPECT_EQ(After(Steps()), std::vector<std::string>{});
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(MenuTest, EscapeSkipsTheIntroGoesBackFromAPageAndQuitsFromTheMainPage) {
  StartMenu(true);
  ASSERT_TRUE(Shown("Menu/Intro/intro_page"));
  TapKey(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(Shown("Menu/Intro/intro_page"));
  EXPECT_FALSE(plat::Application::QuitRequested()) << "the intro's Escape is not the main page's";
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  TapKey(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(Shown(PagePath("main_menu")));
  EXPECT_FALSE(plat::Application::QuitRequested());
  TapKey(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(plat::Application::QuitRequested());
}

// A new player pressing Return reads the intro page by page: the keys' focus starts on
// Continue, not on Skip (the first in reading order, at the top right).
TEST_F(MenuTest, ReturnOnTheIntroGoesOnAPageAtATime) {
  StartMenu(true);
  ASSERT_TRUE(Shown("Menu/Intro/intro_page/Intro_1"));
  TapKey(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(Shown("Menu/Intro/intro_page/Intro_2"));
  TapKey(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(Shown("Menu/Intro/intro_page/Intro_3"));
  TapKey(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(Shown("Menu/Intro/intro_page"));
  EXPECT_TRUE(Shown(PagePath("main_menu")));
}

TEST_F(MenuTest, TheShakeAndHitStopSwitchesAreSavedOnlyWhenTurned) {
  StartMenu();
  ASSERT_TRUE(Press("SettingsPage_Button"));
  const std::string feel = PagePath("settings_page") + "/Feel/";
  auto on = [&](const char* name) { return Find(feel + name)->GetComponent<plat::Toggle>()->isOn; };
  EXPECT_TRUE(on("Shake_Toggle"));
  EXPECT_TRUE(on("HitStop_Toggle"));
  Step(3);
  EXPECT_FALSE(Store().HasKey("Screen_Shake")) << "a switch left alone writes nothing";
  ASSERT_TRUE(plat::UI::SetToggle("", "Shake_Toggle", false));
  Step();
  EXPECT_EQ(Store().GetInt("Screen_Shake"), 0);
  EXPECT_FALSE(Store().HasKey("Hit_Stop"));
  RestartMenu();
  ASSERT_TRUE(Press("SettingsPage_Button"));
  Step();
  EXPECT_FALSE(on("Shake_Toggle"));
  EXPECT_TRUE(on("HitStop_Toggle"));
}

TEST_F(MenuTest, PagesOfTheStoreAndTheHandbookAreReportedToAnalytics) {
  StartMenu();
  Mark();
  ASSERT_TRUE(Press("HandBook_Button"));
  ASSERT_TRUE(Press("StorePage_Button"));
  EXPECT_EQ(After(Steps()), (std::vector<std::string>{"sound play Button_1", "analytics HandBook clicked",
                                                       "sound play Button_1", "analytics Store clicked"}));
}

TEST_F(MenuTest, FirstStartEquipsTheKnightAndShowsHimFromTheNextFrame) {
  // A new player goes straight to the levels: the shop, never opened, has made its choice.
  StartMenu();
  EXPECT_EQ(Store().GetString("Selected_Character"), "knight");
  EXPECT_EQ(Store().GetString("knight_Unlocked"), "true");
  EXPECT_EQ(Store().GetString("Initial"), "true");
  EXPECT_TRUE(Store().HasKey("DarkCastle_Score"));
  EXPECT_TRUE(Shown(PagePath("main_menu") + "/HeroStage/knight"));
  EXPECT_EQ(Text("Menu/CommonIcons/Coins/CoinText"), "0000");
  // The knight's card shows the equipped marker; the others their buy button or condition.
  EXPECT_TRUE(Find(CardPath("knight") + "/knight_equipped")->ActiveSelf());
  EXPECT_FALSE(Find(CardPath("knight") + "/knight_buy")->ActiveSelf());
  for (const char* c : {"lizard", "wizard", "samurai", "holypig"}) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(Find(CardPath(c) + "/" + c + "_buy")->ActiveSelf());
    EXPECT_TRUE(Find(CardPath(c) + "/" + c + "_lock")->ActiveSelf());
    EXPECT_FALSE(Find(CardPath(c) + "/" + c + "_equip")->ActiveSelf());
    EXPECT_LT(Alpha(CardPath(c) + "/Dim"), 1.f);
  }
  EXPECT_EQ(Text(CardPath("lizard") + "/lizard_buy/lizard/lizard_price"), "100");
  EXPECT_EQ(Text(CardPath("wizard") + "/wizard_buy/wizard/wizard_price"), "250");
  EXPECT_EQ(Text(CardPath("samurai") + "/samurai_buy/samurai/samurai_price"), "500");

  // A saved choice survives later starts.
  Store().SetString("Selected_Character", "wizard");
  RestartMenu();
  EXPECT_EQ(Store().GetString("Selected_Character"), "wizard");
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(MenuTest, BuyingTakesThePriceAndEquippingMovesTheMarker) {
  Store().SetInt("Player_Coin", 100);
  StartMenu();
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  Mark();
  // Not enough for the wizard: an error sound and nothing else.
  ASSERT_TRUE(Press("UnlockButton", "wizard"));
  EXPECT_EQ(Store().GetInt("Player_Coin"), 100);
  EXPECT_FALSE(Store().HasKey("wizard_Unlocked"));
  EXPECT_TRUE(Find(CardPath("wizard") + "/wizard_buy")->ActiveSelf());
  // Exactly the lizard's price: bought, nothing left, not equipped.
  ASSERT_TRUE(Press("UnlockButton", "lizard"));
  EXPECT_EQ(Store().GetInt("Player_Coin"), 0);
  EXPECT_EQ(Store().GetString("lizard_Unlocked"), "true");
  EXPECT_EQ(Store().GetString("Selected_Character"), "knight");
  EXPECT_FALSE(Find(CardPath("lizard") + "/lizard_buy")->ActiveSelf());
  EXPECT_FALSE(Find(CardPath("lizard") + "/lizard_lock")->ActiveSelf());
  EXPECT_TRUE(Find(CardPath("lizard") + "/lizard_equip")->ActiveSelf());
  EXPECT_FALSE(Find(CardPath("lizard") + "/lizard_equipped")->ActiveSelf());
  EXPECT_TRUE(Find(CardPath("knight") + "/knight_equipped")->ActiveSelf());
  EXPECT_EQ(Alpha(CardPath("lizard") + "/Dim"), 1.f);
  Step();
  EXPECT_EQ(Text("Menu/CommonIcons/Coins/CoinText"), "0000");
  // Equip: the marker moves to the lizard, the knight gets his equip button back, and the
  // main page's picture follows in the next frame.
  ASSERT_TRUE(Press("EquipButton", "lizard"));
  EXPECT_EQ(Store().GetString("Selected_Character"), "lizard");
  EXPECT_TRUE(Find(CardPath("lizard") + "/lizard_equipped")->ActiveSelf());
  EXPECT_FALSE(Find(CardPath("lizard") + "/lizard_equip")->ActiveSelf());
  EXPECT_TRUE(Find(CardPath("knight") + "/knight_equip")->ActiveSelf());
  EXPECT_FALSE(Find(CardPath("knight") + "/knight_equipped")->ActiveSelf());
  Step();
  EXPECT_TRUE(Find(PagePath("main_menu") + "/HeroStage/lizard")->ActiveSelf());
  EXPECT_FALSE(Find(PagePath("main_menu") + "/HeroStage/knight")->ActiveSelf());
  EXPECT_EQ(After(Steps()),
            (std::vector<std::string>{"sound play Button_Error", "sound play Button_1",
                                      "analytics character_purchased: lizard", "sound play Button_1",
                                      "analytics Character equipped: lizard"}));
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(MenuTest, TheHolyPigIsFreeOnlyOnceTheFirstFourAreOwned) {
  Store().SetInt("Player_Coin", 5000);
  for (const char* c : {"lizard", "wizard"}) Store().SetString(std::string(c) + "_Unlocked", "true");
  StartMenu();
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  ASSERT_TRUE(Press("RightArrowButton"));
  // Three of four (the samurai is missing): refused, whatever the coins.
  ASSERT_TRUE(Press("UnlockButton", "holypig"));
  EXPECT_FALSE(Store().HasKey("holypig_Unlocked"));
  EXPECT_TRUE(Find(CardPath("holypig") + "/holypig_buy")->ActiveSelf());
  ASSERT_TRUE(Press("UnlockButton", "samurai"));
  EXPECT_EQ(Store().GetInt("Player_Coin"), 4500);
  // Four of four: free.
  ASSERT_TRUE(Press("UnlockButton", "holypig"));
  EXPECT_EQ(Store().GetString("holypig_Unlocked"), "true");
  EXPECT_EQ(Store().GetInt("Player_Coin"), 4500);
  EXPECT_FALSE(Find(CardPath("holypig") + "/holypig_lock")->ActiveSelf());
  EXPECT_TRUE(Find(CardPath("holypig") + "/holypig_equip")->ActiveSelf());
  // A condition text of a negative price is not a price: left as the scene wrote it.
  EXPECT_EQ(Text(CardPath("holypig") + "/holypig_lock/holypig_condition"), "Free once the first four");
}

TEST_F(MenuTest, TheHolyPigsButtonTellsHowManyOfTheFourAreOwnedUntilItCanBeClaimed) {
  Store().SetInt("Player_Coin", 2000);
  StartMenu();
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  const std::string claim = CardPath("holypig") + "/holypig_buy/holypig";
  auto button = [&] { return Find(claim)->GetComponent<plat::Button>(); };
  const struct {
    const char* buy;  // nullptr: as the shop opens
    const char* text;
  } steps[] = {{nullptr, "1 of 4 owned"}, {"lizard", "2 of 4 owned"}, {"wizard", "3 of 4 owned"}, {"samurai", "Claim"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.buy ? step.buy : "shop opened");
    if (step.buy) {
      if (std::string(step.buy) == "samurai") {
        ASSERT_TRUE(Press("RightArrowButton"));
      }
      ASSERT_TRUE(Press("UnlockButton", step.buy));
    }
    EXPECT_EQ(button()->text, step.text);
    const bool waiting = std::string(step.text) != "Claim";
    EXPECT_EQ(button()->color.r < 1, waiting) << "greyed while it waits, as the scene has it once it can be claimed";
  }
  ASSERT_TRUE(Press("UnlockButton", "holypig"));
  EXPECT_TRUE(Store().HasKey("holypig_Unlocked"));
}

TEST_F(MenuTest, AfterAPurchaseByKeysTheFocusStaysOnTheCard) {
  Store().SetInt("Player_Coin", 500);
  StartMenu();
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  HoverOver(CardPath("lizard") + "/lizard_buy/lizard");
  ASSERT_EQ(FocusPath(), "/" + CardPath("lizard") + "/lizard_buy/lizard");
  TapKey(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(Store().HasKey("lizard_Unlocked"));
  EXPECT_EQ(FocusPath(), "/" + CardPath("lizard") + "/lizard_equip/lizard") << "the equip button took its place";
  TapKey(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Store().GetString("Selected_Character"), "lizard");
}

TEST_F(MenuTest, ASavedOwnershipOfAnyTextCountsAndAnUnknownCardOnlyLogs) {
  Store().SetString("samurai_Unlocked", "false");
  StartMenu();
  EXPECT_FALSE(Find(CardPath("samurai") + "/samurai_buy")->ActiveSelf());
  EXPECT_TRUE(Find(CardPath("samurai") + "/samurai_equip")->ActiveSelf());
  CharacterSelectGUI* shop = Find("Menu/Pages/CharacterShop")->GetComponent<CharacterSelectGUI>();
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->FindCharacterUI("Knight"), -1);  // names compare exactly
  EXPECT_EQ(LogCount("Cannot find characterUI with name: Knight"), 1);
}

TEST_F(MenuTest, ArrowsLeafThroughTheSubPagesInARing) {
  StartMenu();
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  const std::string sub0 = PagePath("character_menu") + "/Sub_0", sub1 = PagePath("character_menu") + "/Sub_1";
  EXPECT_TRUE(Shown(sub0));
  EXPECT_FALSE(Shown(sub1));
  const struct {
    const char* handler;
    bool first_shown;
  } presses[] = {{"RightArrowButton", false}, {"RightArrowButton", true}, {"LeftArrowButton", false},
                 {"LeftArrowButton", true}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.handler);
    ASSERT_TRUE(Press(p.handler));
    EXPECT_EQ(Shown(sub0), p.first_shown);
    EXPECT_EQ(Shown(sub1), !p.first_shown);
  }
  // The level page has a single sub-page: its arrows keep showing it.
  LevelSelectGUI* levels = Find("Menu/Pages/LevelSelect")->GetComponent<LevelSelectGUI>();
  levels->RightArrowButton();
  EXPECT_EQ(levels->page_index, 0);
  EXPECT_TRUE(levels->pages[0].get()->ActiveSelf());
}

TEST_F(MenuTest, LevelsOpenAtTheirScoreOrByTheirCharacter) {
  const struct {
    int dark_castle_best;
    bool war_camp_open;
  } cases[] = {{49, false}, {50, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dark_castle_best);
    plat::Eng().Reset();
    FreshPrefs();
    Store().SetInt("DarkCastle_Score", c.dark_castle_best);
    StartMenu();
    EXPECT_EQ(Store().HasKey("WarCamp_Score"), c.war_camp_open);
    EXPECT_FALSE(Store().HasKey("Hell_Score"));
    EXPECT_EQ(Find(LevelCard("WarCamp") + "/WarCamp_start")->ActiveSelf(), c.war_camp_open);
    EXPECT_EQ(Find(LevelCard("WarCamp") + "/WarCamp_lock")->ActiveSelf(), !c.war_camp_open);
    EXPECT_EQ(Text(LevelCard("DarkCastle") + "/DarkCastle_score"),
              "High Score: " + std::to_string(c.dark_castle_best));
    if (c.war_camp_open) {
      EXPECT_EQ(Text(LevelCard("WarCamp") + "/WarCamp_score"), "High Score: 0");
    }
  }
}

TEST_F(MenuTest, ACharacterBoughtWhileTheMenuIsOpenOpensItsLevelWithinAFrame) {
  Store().SetInt("Player_Coin", 500);
  StartMenu();
  EXPECT_FALSE(Store().HasKey("WarCamp_Score"));
  ASSERT_TRUE(Press("CharacterSelect_Button"));
  ASSERT_TRUE(Press("RightArrowButton"));
  ASSERT_TRUE(Press("UnlockButton", "samurai"));
  Step();
  EXPECT_EQ(Store().GetInt("WarCamp_Score"), 0);
  EXPECT_TRUE(Find(LevelCard("WarCamp") + "/WarCamp_start")->ActiveSelf());
  EXPECT_FALSE(Find(LevelCard("WarCamp") + "/WarCamp_lock")->ActiveSelf());
  EXPECT_TRUE(Find(LevelCard("WarCamp") + "/WarCamp_score")->ActiveSelf());
  EXPECT_EQ(Text(LevelCard("WarCamp") + "/WarCamp_score"), "High Score: 0");
}

TEST_F(MenuTest, TheHolyPigOpensHellAtOnceAfterTheWarCampIsShown) {
  // The war camp is open and its card shown; the holy pig, obtained now, opens hell and its
  // card within the frame, past the war camp's card.
  Store().SetInt("DarkCastle_Score", 50);
  StartMenu();
  ASSERT_TRUE(Find(LevelCard("WarCamp") + "/WarCamp_start")->ActiveSelf());
  Store().SetString("holypig_Unlocked", "true");
  Step();
  EXPECT_EQ(Store().GetInt("Hell_Score"), 0);
  EXPECT_TRUE(Find(LevelCard("Hell") + "/Hell_start")->ActiveSelf());
  EXPECT_FALSE(Find(LevelCard("Hell") + "/Hell_lock")->ActiveSelf());
  EXPECT_EQ(Text(LevelCard("Hell") + "/Hell_score"), "High Score: 0");
  EXPECT_TRUE(Find(LevelCard("WarCamp") + "/WarCamp_start")->ActiveSelf());
}

TEST_F(MenuTest, StartButtonPlaysStopsTheMusicShowsLoadingReportsAndLoadsInThatOrder) {
  StartMenu();
  ASSERT_TRUE(Press("LevelSelect_Button"));
  EXPECT_FALSE(Shown("Menu/Pages/LevelSelect/loading_page"));
  Mark();
  ASSERT_TRUE(Press("Start_Button", "DarkCastle"));
  EXPECT_TRUE(Shown("Menu/Pages/LevelSelect/loading_page"));
  EXPECT_EQ(plat::Eng().SceneName(), "MainMenu");  // the load takes effect at the end of the frame
  Step();
  EXPECT_EQ(plat::Eng().SceneName(), "DarkCastle");
  EXPECT_EQ(After(Steps()), (std::vector<std::string>{"sound play Button_1", "sound stop Theme",
                                                       "analytics level_started", "scene load DarkCastle"}));
  const std::vector<json> events = AnalyticsEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().value("level2", ""), "DarkCastle");
}

TEST_F(MenuTest, AStartButtonOfALevelWithoutASceneLeavesTheLoadingPageUp) {
  Store().SetInt("DarkCastle_Score", 80);
  StartMenu();
  ASSERT_TRUE(Press("LevelSelect_Button"));
  ASSERT_TRUE(Press("Start_Button", "WarCamp"));
  Step(3);
  if (plat::Eng().SceneExists("WarCamp")) {
    EXPECT_EQ(plat::Eng().SceneName(), "WarCamp");
  } else {
    EXPECT_EQ(plat::Eng().SceneName(), "MainMenu");
    EXPECT_TRUE(Shown("Menu/Pages/LevelSelect/loading_page"));
  }
}

TEST_F(MenuTest, TheIntroOpensOnceAndReturningFromALevelStartsNothingTwice) {
  StartMenu(true);
  EXPECT_TRUE(Shown("Menu/Intro/intro_page"));
  EXPECT_EQ(Store().GetString("Opened_Game"), "true");
  // One press a page of the intro; the last one closes it.
  for (int page = 0; page < 3; ++page) ASSERT_TRUE(Press("Continue_Button"));
  EXPECT_FALSE(Shown("Menu/Intro/intro_page"));
  // Into a level and back: the start-up objects of the first load live on, their copies go.
  GameManager* first = GameManager::gameManager_instance.get();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Press("LevelSelect_Button"));
  ASSERT_TRUE(Press("Start_Button", "DarkCastle"));
  Step(3);
  ASSERT_EQ(plat::Eng().SceneName(), "DarkCastle");
  plat::Eng().LoadScene("MainMenu");
  Step(3);
  ASSERT_EQ(plat::Eng().SceneName(), "MainMenu");
  EXPECT_EQ(GameManager::gameManager_instance.get(), first);
  EXPECT_FALSE(Shown("Menu/Intro/intro_page"));
  EXPECT_EQ(Menu()->ShownPageName(), "main_menu");
  // A later start of the application leaves the intro closed.
  RestartMenu();
  EXPECT_FALSE(Shown("Menu/Intro/intro_page"));
  int initialisations = 0, intros = 0;
  for (const json& l : FinishTrace()) {
    if (l.value("kind", "") == "analytics" && l.value("event", "") == "initialize") ++initialisations;
    if (l.value("kind", "") == "pref" && l.value("key", "") == "Opened_Game") ++intros;
  }
  EXPECT_EQ(initialisations, 2) << "once per application start, not per load of the menu";
  EXPECT_EQ(intros, 1);
}

TEST_F(MenuTest, TheAdvertIdFollowsTheStoreBuild) {
  const struct {
    bool google_play;
    const char* setting;
  } cases[] = {{true, "ads_play_game_id"}, {false, "ads_app_game_id"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    plat::Eng().Reset();
    plat::Object* boot = Build(json::array({{{"name", "Bootstrap"},
                                             {"components", {{{"type", "GameManager"},
                                                              {"google_play_instance", c.google_play}}}}}}));
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(GameManager::gameManager_instance->game_id, plat::Settings::Text(c.setting));
    // The level initialises the adverts with it (its own copy of the start-up object goes).
    ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle"));
    Step(2);
    EXPECT_EQ(plat::Ads::GameId(), plat::Settings::Text(c.setting));
    EXPECT_EQ(plat::Ads::GameId().size(), 7u);
  }
  // The ids are settings: never written to the trace or the log.
  const std::string play = plat::Settings::Text("ads_play_game_id"), app = plat::Settings::Text("ads_app_game_id");
  for (const json& l : FinishTrace()) {
    const std::string line = l.dump();
    EXPECT_EQ(line.find(play), std::string::npos) << line;
    EXPECT_EQ(line.find(app), std::string::npos) << line;
  }
}

}  // namespace

namespace {

// A waiting daily reward marks the store icon on every page, and the claimed coins count up on
// the labels with the coin sound instead of jumping; a purchase shows at once.
TEST_F(MenuTest, AWaitingRewardMarksTheStoreIconAndItsCoinsCountUp) {
  Store().SetInt("Player_Coin", 100);
  StartMenu();
  const std::string mark = "Menu/CommonIcons/StoreButton/RewardMark";
  EXPECT_TRUE(Shown(mark)) << "never claimed: a reward waits";
  ASSERT_TRUE(Press("StorePage_Button"));
  Step();
  ASSERT_TRUE(Press("RewardClicked"));
  EXPECT_EQ(Store().GetInt("Player_Coin"), 150) << "saved at once";
  std::vector<std::string> shown;
  for (int i = 0; i < 60; ++i) {
    Step();
    shown.push_back(Text("Menu/CommonIcons/Coins/CoinText"));
  }
  EXPECT_FALSE(Shown(mark)) << "claimed";
  EXPECT_GT(std::set<std::string>(shown.begin(), shown.end()).size(), 4u) << "it counted up";
  EXPECT_EQ(shown.front() < "0150", true) << shown.front();
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown.back(), "0150");
  int coin_sounds = 0;
  for (const std::string& s : Steps()) coin_sounds += s == "sound play Coin_1";
  EXPECT_GE(coin_sounds, 3);
  // Coins spent show at once.
  Store().SetInt("Player_Coin", 20);
  Step();
  EXPECT_EQ(Text("Menu/CommonIcons/Coins/CoinText"), "0020");
}

}  // namespace
