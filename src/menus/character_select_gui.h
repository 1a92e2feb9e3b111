#pragma once
// The character shop: one card per character over sub-pages leafed with two arrows. A locked
// character is bought with coins, or, at a negative price -N, taken for free once the first N
// cards are owned; an owned one can be equipped for the next run.
//
// The buy and equip buttons are named exactly as their card's character: the handlers learn
// from the pressed button which card is meant. A card taken for free shows on its button
// whether it can be taken yet: greyed, with how many of the cards it waits for are owned
// ("3 of 4 owned"), until they all are; then as the scene has it ("Claim").
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class CharacterSelectGUI : public plat::Behaviour {
 public:
  struct CharacterUI {
    std::string char_name;
    int char_price = 0;  // negative: free once the first -char_price cards are owned
    plat::Ref<plat::Object> char_price_text;
    plat::Ref<plat::Object> unlock_button;
    plat::Ref<plat::Object> equip_button;
    plat::Ref<plat::Object> equipped_button;
    plat::Ref<plat::Object> unlock_condition;
    plat::Ref<plat::Object> canvas_group;
  };

  std::vector<CharacterUI> characterUIs;
  std::vector<plat::Ref<plat::Object>> pages;
  int page_index = 0;

  CharacterSelectGUI();

  void LeftArrowButton();
  void RightArrowButton();
  void UnlockButton();
  void EquipButton();
  // Position of the first card named `name`, or -1 (logged).
  int FindCharacterUI(const std::string& name);

  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  bool Owned(const std::string& name) const;
  void SetPriceTexts();
  void SetUnlockedCharacters();
  void SetEquippedButton();
  void ShowOwned(CharacterUI& card);
  // Cards of the first `needed` that are owned (cards past the end count as not owned).
  int OwnedOfFirst(int needed) const;
  void SetClaimButtons();

  // The look of a free card's button as the scene has it, kept while it shows the wait.
  struct ClaimLook {
    bool known = false;
    std::string text;
    plat::Tint color, text_color;
  };
  std::vector<ClaimLook> claim_looks_;
};
