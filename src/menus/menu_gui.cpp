/*
 * Runs the menu scene: switches between pages, keeps the coin labels at the stored balance and
 * shows the sprite of the selected character. Awake settles which controller is registered, and
 * Start and Update do nothing in another copy. Page buttons go through OpenPage, which records the
 * position that Exit_Return_Button later hides. Update reads coins and character from the store,
 * so changes made elsewhere appear without a call to this class.
 */
#include "menus/menu_gui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

plat::Ref<MenuGUI> MenuGUI::menuGUI_instance;

MenuGUI::MenuGUI() {
  On("CharacterSelect_Button", [this](const std::string&) { CharacterSelect_Button(); });
  On("LevelSelect_Button", [this](const std::string&) { LevelSelect_Button(); });
  On("HandBook_Button", [this](const std::string&) { HandBook_Button(); });
  On("InformationPage_Button", [this](const std::string&) { InformationPage_Button(); });
  On("SettingsPage_Button", [this](const std::string&) { SettingsPage_Button(); });
  On("StorePage_Button", [this](const std::string&) { StorePage_Button(); });
  On("Exit_Return_Button", [this](const std::string&) { Exit_Return_Button(); });
}

void MenuGUI::Awake() {
  // One controller per menu scene; it is not kept across loads, so each load makes a fresh one.
  if (!menuGUI_instance.get()) menuGUI_instance = this;
  if (menuGUI_instance.get() != this) {
    plat::Eng().Destroy(object);
    return;
  }
  registered_ = true;
}

void MenuGUI::Start() {
  if (!registered_) return;
  Set_CurrentCharacter_Image_AtStart();
  SetPages_AtStart();
}

void MenuGUI::Update() {
  if (!registered_) return;
  Coin_Text();
  Set_CurrentCharacter_Image();
}

int MenuGUI::FindPage(const std::string& name) {
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].page_name == name) return int(i);
  plat::LogError("Cannot find page with name: " + name);
  return -1;
}

void MenuGUI::SetPage(int index, bool boolean) {
  if (index < 0 || index >= int(pages.size())) return;
  if (plat::Object* page = pages[size_t(index)].page_object.get()) page->SetActive(boolean);
}

// The index must be the position of the page called name, since Exit_Return_Button later hides by
// that index; a mismatch would leave the page showing. With hide_current the page at
// current_page_index is hidden, otherwise the main menu, found by name.
void MenuGUI::OpenPage(const std::string& name, int index, bool hide_current, bool hide_icons) {
  PlayRegisteredSound("Button_1");
  SetPage(hide_current ? current_page_index : FindPage("main_menu"), false);
  if (hide_icons)
    if (plat::Object* icons = common_icons.get()) icons->SetActive(false);
  SetPage(FindPage(name), true);
  current_page_index = index;
}

void MenuGUI::CharacterSelect_Button() { OpenPage("character_menu", 1, false, false); }
void MenuGUI::LevelSelect_Button() { OpenPage("level_menu", 2, false, false); }

void MenuGUI::HandBook_Button() {
  OpenPage("hand_book", 3, false, false);
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->HandBook_Clicked();
}

// This page, settings and the store hide whichever page is current, so they open from a sub-page
// as well as from the main menu, where the index is 0.
void MenuGUI::InformationPage_Button() { OpenPage("information_page", 4, true, true); }
void MenuGUI::SettingsPage_Button() { OpenPage("settings_page", 5, true, true); }

void MenuGUI::StorePage_Button() {
  OpenPage("store_page", 6, true, true);
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->Store_Clicked();
}

void MenuGUI::Exit_Return_Button() {
  const int main = FindPage("main_menu");
  plat::Object* main_page = main >= 0 ? pages[size_t(main)].page_object.get() : nullptr;
  // With the main page showing there is nothing to go back to, so the same button quits the game.
  if (main_page && main_page->ActiveSelf()) {
    plat::Application::Quit();
    return;
  }
  PlayRegisteredSound("Button_1");
  if (plat::Object* icons = common_icons.get()) icons->SetActive(true);
  SetPage(main, true);
  SetPage(current_page_index, false);
  // Position 0 is the main menu, so the next page opened with hide_current hides that one.
  current_page_index = 0;
}

void MenuGUI::Open_Intro_Page() {
  if (plat::Object* intro = intro_page.get()) intro->SetActive(true);
}

// Pads with leading zeros: 7 gives 0007, 45 gives 0045, and 12345 stays as it is.
std::string MenuGUI::CoinText(int coins) {
  std::string text = std::to_string(coins);
  if (text.size() == 1) text = "000" + text;
  else if (text.size() == 2) text = "00" + text;
  else if (text.size() == 3) text = "0" + text;
  return text;
}

std::string MenuGUI::ShownPageName() const {
  for (const Page& p : pages)
    if (plat::Object* o = p.page_object.get(); o && o->ActiveInHierarchy()) return p.page_name;
  return "";
}

// shown_coins_ begins at -1, so the first frame takes the stored balance at once, even if a
// count-up was asked for. A count-up request ends in the first frame whose labels match the store,
// so the new balance must be stored before the next Update runs.
void MenuGUI::Coin_Text() {
  const int stored = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  if (count_up_ && shown_coins_ >= 0 && stored > shown_coins_) {
    // About half a second for any reward: a share of what is left each frame, at least one coin.
    const int left = stored - shown_coins_;
    // With 100 coins left the step is 12, with 88 left it is 10.56 rounded up to 11, and from 8
    // left down it is 1, so the count does arrive.
    shown_coins_ += std::min(left, std::max(1, int(std::ceil(left * 0.12))));
    const double now = plat::Eng().time().unscaled_time;
    if (now >= next_coin_sound_) {
      PlayRegisteredSound("Coin_1");
      // Spaces the sound by at least 0.07 on the unscaled clock, however short the frames are.
      next_coin_sound_ = now + 0.07;
    }
  } else {
    shown_coins_ = stored;
  }
  if (shown_coins_ == stored) count_up_ = false;
  const std::string text = CoinText(shown_coins_);
  for (const auto& ref : coin_Texts)
    if (plat::Object* o = ref.get())
      if (auto* label = o->GetComponent<plat::Label>()) label->text = text;
}

// Sets the sprites without comparing first: if the stored name were empty it would equal the
// initial current_character, and Set_CurrentCharacter_Image would leave the sprites as the scene
// had them.
void MenuGUI::Set_CurrentCharacter_Image_AtStart() {
  current_character = plat::PrefStore::Instance().GetString(Prefs::kSelectedCharacter);
  ShowCharacterSprites();
}

void MenuGUI::Set_CurrentCharacter_Image() {
  const std::string selected = plat::PrefStore::Instance().GetString(Prefs::kSelectedCharacter);
  if (selected == current_character) return;
  current_character = selected;
  ShowCharacterSprites();
}

void MenuGUI::ShowCharacterSprites() {
  // Goes through the whole list, so the previous sprite is hidden, and a name with no sprite hides
  // them all.
  for (const CharacterSprite& s : character_sprites)
    if (plat::Object* o = s.sprite_object.get()) o->SetActive(s.sprite_name == current_character);
}

void MenuGUI::SetPages_AtStart() {
  for (int i = 1; i < int(pages.size()); ++i) SetPage(i, false);
  // The main menu is taken by position here but by name in Exit_Return_Button, so "main_menu" must
  // stay the first entry.
  SetPage(0, true);
  if (plat::Object* icons = common_icons.get()) icons->SetActive(true);
}

void MenuGUI::LoadFields(plat::Fields& f) {
  f.ObjectRefs("coin_Texts", coin_Texts);
  f.RecordList("pages", pages, [](plat::Fields& r, auto& page) {
    r.Get("page_name", page.page_name);
    r.ObjectRef("page_object", page.page_object);
  });
  f.ObjectRef("common_icons", common_icons);
  f.RecordList("character_sprites", character_sprites, [](plat::Fields& r, auto& sprite) {
    r.Get("sprite_name", sprite.sprite_name);
    r.ObjectRef("sprite_object", sprite.sprite_object);
  });
  f.ObjectRef("intro_page", intro_page);
}
