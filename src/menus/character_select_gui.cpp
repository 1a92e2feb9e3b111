/*
 * Runs the character shop on top of the preference store: who is owned, who is equipped and the
 * coin balance are read from there each time, and the cards' objects are only switched to match.
 * Start seeds the first-run values, then paints every card. A buy or equip handler takes the
 * card's name from the pressed button, checks the store, writes the change and repaints what it
 * affects. The position of a card in characterUIs matters too, since a negative price counts owned
 * cards from the front of that list.
 */
#include "menus/character_select_gui.h"

#include "menus/pager.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

namespace {
// An unset reference is skipped, so a card may lack some of its parts.
void SetShown(const plat::Ref<plat::Object>& ref, bool shown) {
  if (plat::Object* o = ref.get()) o->SetActive(shown);
}
// The button inside a card's buy object (the object itself, or its child of the card's name).
plat::Button* BuyButton(const plat::Ref<plat::Object>& buy, const std::string& name) {
  plat::Object* o = buy.get();
  if (!o) return nullptr;
  // A button on the object itself wins; the children are searched only when it has none.
  if (auto* b = o->GetComponent<plat::Button>()) return b;
  for (plat::Object* c : o->Children())
    if (c->name == name)
      if (auto* b = c->GetComponent<plat::Button>()) return b;
  return nullptr;
}
const plat::Tint kWaitingFace{0.5f, 0.5f, 0.56f, 1};
const plat::Tint kWaitingText{0.66f, 0.62f, 0.56f, 1};
// Gives "" when no button is pressed.
std::string PressedName() {
  plat::Object* pressed = plat::UI::PressedButtonObject();
  return pressed ? pressed->name : "";
}
}  // namespace

CharacterSelectGUI::CharacterSelectGUI() {
  On("LeftArrowButton", [this](const std::string&) { LeftArrowButton(); });
  On("RightArrowButton", [this](const std::string&) { RightArrowButton(); });
  On("UnlockButton", [this](const std::string&) { UnlockButton(); });
  On("EquipButton", [this](const std::string&) { EquipButton(); });
}

// The first start of an installation owns and equips the knight; a saved choice is kept.
void CharacterSelectGUI::Start() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  // Checked apart from kInitial, so a store that already has kInitial but lacks the knight's key
  // still gets the knight.
  const std::string knight = Prefs::UnlockedKey(Prefs::kKnight);
  if (!store.HasKey(knight)) store.SetString(knight, Prefs::kFlagValue);
  if (!store.HasKey(Prefs::kInitial)) {
    // Both or neither: "Initial" alone would leave a first start with no hero equipped.
    plat::PrefStore::Batch first_run(store);
    store.SetString(Prefs::kInitial, Prefs::kFlagValue);
    store.SetString(Prefs::kSelectedCharacter, Prefs::kKnight);
  }
  SetPriceTexts();
  // Must run before SetEquippedButton: ShowOwned turns on the equip button of every owned card,
  // and SetEquippedButton then hides it on the equipped one. The other way round, that card would
  // show both buttons.
  SetUnlockedCharacters();
  SetEquippedButton();
  SetClaimButtons();
}

// Having the key is what counts; its value is not looked at.
bool CharacterSelectGUI::Owned(const std::string& name) const {
  return plat::PrefStore::Instance().HasKey(Prefs::UnlockedKey(name));
}

int CharacterSelectGUI::FindCharacterUI(const std::string& name) {
  for (size_t i = 0; i < characterUIs.size(); ++i)
    if (characterUIs[i].char_name == name) return int(i);
  plat::LogError("Cannot find characterUI with name: " + name);
  return -1;
}

void CharacterSelectGUI::SetPriceTexts() {
  for (CharacterUI& card : characterUIs) {
    // A card with a negative price keeps the text the scene gave it; a price of 0 is written as
    // "0".
    if (card.char_price < 0) continue;
    if (plat::Object* o = card.char_price_text.get())
      if (auto* label = o->GetComponent<plat::Label>()) label->text = std::to_string(card.char_price);
  }
}

// Leaves equipped_button alone, so a character just bought is offered for equipping but not
// equipped.
void CharacterSelectGUI::ShowOwned(CharacterUI& card) {
  SetShown(card.unlock_button, false);
  SetShown(card.unlock_condition, false);
  SetShown(card.equip_button, true);
  if (plat::Object* o = card.canvas_group.get())
    if (auto* group = o->GetComponent<plat::CanvasGroup>()) group->alpha = 1;
}

int CharacterSelectGUI::OwnedOfFirst(int needed) const {
  int owned = 0;
  // The second bound stops at the last card: with needed 4 and only 3 cards the result is at most
  // 3, so such a card can't be claimed.
  for (int i = 0; i < needed && i < int(characterUIs.size()); ++i)
    if (Owned(characterUIs[size_t(i)].char_name)) ++owned;
  return owned;
}

void CharacterSelectGUI::SetClaimButtons() {
  // Looks are matched to cards by index. Resizing to the same count keeps the looks saved by
  // earlier calls.
  claim_looks_.resize(characterUIs.size());
  for (size_t i = 0; i < characterUIs.size(); ++i) {
    const CharacterUI& card = characterUIs[i];
    if (card.char_price >= 0 || Owned(card.char_name)) continue;
    plat::Button* button = BuyButton(card.unlock_button, card.char_name);
    if (!button) continue;
    ClaimLook& look = claim_looks_[i];
    // Saved once, before the first overwrite. Saving on each call would take the grey waiting text
    // for the scene's own look, and the button could not get its look back.
    if (!look.known) look = {true, button->text, button->color, button->textColor};
    // A price of -4 with three of the first four cards owned gives needed 4 and owned 3, so the
    // button reads "3 of 4 owned".
    const int needed = -card.char_price, owned = OwnedOfFirst(needed);
    if (owned >= needed) {
      button->text = look.text;
      button->color = look.color;
      button->textColor = look.text_color;
    } else {
      button->text = std::to_string(owned) + " of " + std::to_string(needed) + " owned";
      button->color = kWaitingFace;
      button->textColor = kWaitingText;
    }
  }
}

// Only opens cards. A locked card keeps the look it has in the scene.
void CharacterSelectGUI::SetUnlockedCharacters() {
  for (CharacterUI& card : characterUIs)
    if (Owned(card.char_name)) ShowOwned(card);
}

// Repaints every owned card, so the one equipped before gets its equip button back. Cards that
// aren't owned are skipped, whatever name is stored.
void CharacterSelectGUI::SetEquippedButton() {
  const std::string equipped = plat::PrefStore::Instance().GetString(Prefs::kSelectedCharacter);
  for (CharacterUI& card : characterUIs) {
    if (!Owned(card.char_name)) continue;
    const bool is_equipped = card.char_name == equipped;
    SetShown(card.equip_button, !is_equipped);
    SetShown(card.equipped_button, is_equipped);
  }
}

// Handles both ways to get a character: claiming at a negative price, and paying coins at 0 or
// more. A refusal returns before anything is stored.
void CharacterSelectGUI::UnlockButton() {
  const std::string name = PressedName();
  const int index = FindCharacterUI(name);
  if (index == -1) return;
  plat::PrefStore& store = plat::PrefStore::Instance();
  const int price = characterUIs[size_t(index)].char_price;
  const int coins = store.GetInt(Prefs::kPlayerCoin);
  if (price < 0) {
    // Free once each of the first N cards is owned; cards past the end count as not owned.
    const int needed = -price;
    // OwnedOfFirst can't exceed needed, so "not equal" means "too few".
    if (OwnedOfFirst(needed) != needed) {
      PlayRegisteredSound("Button_Error");
      return;
    }
    store.SetString(Prefs::UnlockedKey(name), Prefs::kFlagValue);
    PlayRegisteredSound("Button_1");
  } else {
    // A balance equal to the price is enough: 500 coins at a price of 500 leave 0.
    if (coins < price) {
      PlayRegisteredSound("Button_Error");
      return;
    }
    PlayRegisteredSound("Button_1");
    // The coins and the hero are one commit: an end of the game in between loses neither.
    plat::PrefStore::Batch purchase(store);
    store.SetInt(Prefs::kPlayerCoin, coins - price);
    store.SetString(Prefs::UnlockedKey(name), Prefs::kFlagValue);
  }
  ShowOwned(characterUIs[size_t(index)]);
  // The new character may be one that a free card waits for, so the counts are refreshed after
  // every unlock.
  SetClaimButtons();
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->Character_Purchase(name);
}

void CharacterSelectGUI::EquipButton() {
  const std::string name = PressedName();
  PlayRegisteredSound("Button_1");
  FindCharacterUI(name);  // only reports a button without a card
  // Ownership is checked in the store again, so a button press alone can't equip a locked
  // character.
  if (!Owned(name)) return;
  plat::PrefStore::Instance().SetString(Prefs::kSelectedCharacter, name);
  SetEquippedButton();
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->Character_Equipped(name);
}

void CharacterSelectGUI::LeftArrowButton() { Pager::Turn(pages, page_index, -1); }
void CharacterSelectGUI::RightArrowButton() { Pager::Turn(pages, page_index, +1); }

void CharacterSelectGUI::LoadFields(plat::Fields& f) {
  // The order of the records is part of the rules: moving a card changes which ones a price of -N
  // waits for.
  f.RecordList("characterUIs", characterUIs, [](plat::Fields& r, CharacterUI& card) {
    r.Get("char_name", card.char_name);
    r.Get("char_price", card.char_price);
    r.ObjectRef("char_price_text", card.char_price_text);
    r.ObjectRef("unlock_button", card.unlock_button);
    r.ObjectRef("equip_button", card.equip_button);
    r.ObjectRef("equipped_button", card.equipped_button);
    r.ObjectRef("unlock_condition", card.unlock_condition);
    r.ObjectRef("canvas_group", card.canvas_group);
  });
  f.ObjectRefs("pages", pages);
}
