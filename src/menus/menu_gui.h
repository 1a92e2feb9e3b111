#pragma once
// The menu scene's page controller: seven named pages, one shown at a time, the common icon
// group, the coin labels and the picture of the equipped character.
//
// Pages are shown by name and hidden by position, so `pages` holds exactly these entries:
//   0 "main_menu"   1 "character_menu"   2 "level_menu"   3 "hand_book"
//   4 "information_page"   5 "settings_page"   6 "store_page"
// The behaviours of the pages' content (shop, level select, ...) never call this one; they
// live beside the page objects it shows and hides, and meet it only through the saved values.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

namespace plat {
class Label;
}

class MenuGUI : public plat::Behaviour {
 public:
  struct Page {
    std::string page_name;
    plat::Ref<plat::Object> page_object;
  };
  struct CharacterSprite {
    std::string sprite_name;
    plat::Ref<plat::Object> sprite_object;
  };

  static plat::Ref<MenuGUI> menuGUI_instance;

  std::vector<plat::Ref<plat::Object>> coin_Texts;
  std::vector<Page> pages;
  plat::Ref<plat::Object> common_icons;
  std::vector<CharacterSprite> character_sprites;
  std::string current_character;
  int current_page_index = 0;
  plat::Ref<plat::Object> intro_page;

  MenuGUI();

  // Position of the first page named `name`, or -1 (logged).
  int FindPage(const std::string& name);
  // Shows or hides the page at `index`; an index outside the list changes nothing.
  void SetPage(int index, bool boolean);

  void CharacterSelect_Button();
  void LevelSelect_Button();
  void HandBook_Button();
  void InformationPage_Button();
  void SettingsPage_Button();
  void StorePage_Button();
  void Exit_Return_Button();
  void Open_Intro_Page();

  // The coin count as the labels show it: at least four digits.
  static std::string CoinText(int coins);
  // Name of the page shown now ("" when none is).
  std::string ShownPageName() const;
  // The next rise of the balance (a reward paid out) counts up on the labels, with the coin
  // sound, instead of jumping; every other change shows at once.
  void CountUpNextGain() { count_up_ = true; }
  // The balance as the labels show it now.
  int ShownCoins() const { return shown_coins_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

 private:
  void Coin_Text();
  void Set_CurrentCharacter_Image();
  void Set_CurrentCharacter_Image_AtStart();
  void SetPages_AtStart();
  void ShowCharacterSprites();
  // Steps 1-5 of the page buttons: sound, hide, icons, show by name, index.
  void OpenPage(const std::string& name, int index, bool hide_current, bool hide_icons);
  bool registered_ = false;
  int shown_coins_ = -1;
  bool count_up_ = false;
  double next_coin_sound_ = 0;
};
