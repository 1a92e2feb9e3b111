/*
 * Opens levels by creating their best-score keys in the store, and shows the cards of open levels.
 * Start makes the first level's key, then the score and character checks add further keys with a
 * best of 0, and only afterwards do the Set_Ui methods read the keys to switch cards over. Update
 * repeats the character pair, so a purchase made while the menu runs takes effect; score cards are
 * handled at start alone. Start_Button loads the scene named by the pressed button.
 */
#include "menus/level_select_gui.h"

#include "menus/pager.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

namespace {
std::string Key(LevelManager::LevelName level) { return Prefs::ScoreKey(LevelManager::LevelNameText(level)); }
bool Open(LevelManager::LevelName level) { return plat::PrefStore::Instance().HasKey(Key(level)); }
void SetShown(const plat::Ref<plat::Object>& ref, bool shown) {
  if (plat::Object* o = ref.get()) o->SetActive(shown);
}
// Hides the lock marker, shows the start button and the best score.
template <class Card>
void ShowOpen(Card& card) {
  // The hidden lock marker also records that the card has been shown, which Set_Ui_Character
  // tests.
  SetShown(card.unlock_cond_obj, false);
  SetShown(card.start_button_object, true);
  if (plat::Object* o = card.score_text.get()) {
    if (auto* label = o->GetComponent<plat::Label>()) label->text = LevelSelectGUI::ScoreText(card.this_level);
    o->SetActive(true);
  }
}
}  // namespace

LevelSelectGUI::LevelSelectGUI() {
  On("LeftArrowButton", [this](const std::string&) { LeftArrowButton(); });
  On("RightArrowButton", [this](const std::string&) { RightArrowButton(); });
  On("Start_Button", [this](const std::string&) { Start_Button(); });
}

std::string LevelSelectGUI::ScoreText(LevelManager::LevelName level) {
  return "High Score: " + std::to_string(plat::PrefStore::Instance().GetInt(Key(level)));
}

void LevelSelectGUI::Start() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  const std::string first = Key(LevelManager::LevelName::DarkCastle);
  // Written only when absent, so a best score already earned is not reset to 0.
  if (!store.HasKey(first)) store.SetInt(first, 0);
  Check_Levels_Score();
  Check_Levels_Character();
  Set_Ui_Score();
  Set_Ui_Character();
}

void LevelSelectGUI::Update() {
  Check_Levels_Character();
  Set_Ui_Character();
}

void LevelSelectGUI::Check_Levels_Score() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  for (const Dungeon_Score& card : dungeon_scores) {
    // Cards are checked in list order, and a key made here counts for the cards after it. A level
    // just opened with a best of 0 can thus open a later card that needs 0 from it, but not one
    // that needs 50.
    if (Open(card.this_level) || !Open(card.level_needed)) continue;
    if (store.GetInt(Key(card.level_needed)) >= card.score_needed) store.SetInt(Key(card.this_level), 0);
  }
}

void LevelSelectGUI::Check_Levels_Character() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  // The test for a closed level matters on every frame: without it, owning the character would
  // keep resetting the level's best score to 0.
  for (const Dungeon_Character& card : dungeon_characters)
    if (!Open(card.this_level) && store.HasKey(Prefs::UnlockedKey(card.character_needed)))
      store.SetInt(Key(card.this_level), 0);
}

void LevelSelectGUI::Set_Ui_Score() {
  for (Dungeon_Score& card : dungeon_scores)
    if (Open(card.this_level)) ShowOpen(card);
}

// Passes over cards already shown, so a level opened by a character bought just now (Hell by
// the holypig, after the WarCamp's card was shown) opens at once, not at the next load.
void LevelSelectGUI::Set_Ui_Character() {
  for (Dungeon_Character& card : dungeon_characters) {
    if (!Open(card.this_level)) continue;
    plat::Object* lock = card.unlock_cond_obj.get();
    // A card without a lock marker goes on to ShowOpen on each call, as nothing records that it
    // was shown.
    if (lock && !lock->ActiveSelf()) continue;
    ShowOpen(card);
  }
}

void LevelSelectGUI::Start_Button() {
  PlayRegisteredSound("Button_1");
  if (AudioManager* audio = AudioManager::audioManager_instance.get()) audio->StopSound("Theme");
  SetShown(loading_page, true);
  plat::Object* pressed = plat::UI::PressedButtonObject();
  const std::string scene = pressed ? pressed->name : "";
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->Level_Start(scene);
  plat::Eng().LoadScene(scene);
}

void LevelSelectGUI::LeftArrowButton() { Pager::Turn(pages, page_index, -1); }
void LevelSelectGUI::RightArrowButton() { Pager::Turn(pages, page_index, +1); }

void LevelSelectGUI::LoadFields(plat::Fields& f) {
  // The fields both kinds of card share.
  auto card_fields = [&](plat::Fields& r, auto& card) {
    LevelManager::ReadLevelName(r, "this_level", card.this_level);
    r.ObjectRef("start_button_object", card.start_button_object);
    r.ObjectRef("unlock_cond_obj", card.unlock_cond_obj);
    r.ObjectRef("score_text", card.score_text);
  };
  // The two card structs have no common base; card_fields works on both because their shared
  // members have the same names, so a rename must be made in both.
  f.RecordList("dungeon_scores", dungeon_scores, [&](plat::Fields& r, Dungeon_Score& card) {
    card_fields(r, card);
    LevelManager::ReadLevelName(r, "level_needed", card.level_needed);
    r.Get("score_needed", card.score_needed);
  });
  f.RecordList("dungeon_characters", dungeon_characters, [&](plat::Fields& r, Dungeon_Character& card) {
    card_fields(r, card);
    r.Get("character_needed", card.character_needed);
  });
  f.ObjectRefs("pages", pages);
  f.ObjectRef("loading_page", loading_page);
}
