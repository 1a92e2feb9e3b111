/*
 * Swaps locked placeholders for description pages once, at start, by asking the store for each
 * level's score key. The two arrow handlers leaf through the book by passing the shared page list
 * and index to Pager.
 */
#include "menus/hand_book_gui.h"

#include "menus/pager.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/store/prefs.h"
#include "run/prefs_keys.h"

HandBookGUI::HandBookGUI() {
  On("LeftArrowButton", [this](const std::string&) { LeftArrowButton(); });
  On("RightArrowButton", [this](const std::string&) { RightArrowButton(); });
}

void HandBookGUI::Start() { Set_Enemy_Pages(); }

void HandBookGUI::Set_Enemy_Pages() {
  const plat::PrefStore& store = plat::PrefStore::Instance();
  for (Enemy_Pages& entry : enemy_pages) {
    // Only the key's presence counts, not its value, so a level with a best score of 0 is unlocked
    // too. Other entries keep the state the scene gave them.
    if (!store.HasKey(Prefs::ScoreKey(LevelManager::LevelNameText(entry.level)))) continue;
    if (plat::Object* locked = entry.locked_page_object.get()) locked->SetActive(false);
    if (plat::Object* page = entry.page_object.get()) page->SetActive(true);
  }
}

void HandBookGUI::LeftArrowButton() { Pager::Turn(pages, page_index, -1); }
void HandBookGUI::RightArrowButton() { Pager::Turn(pages, page_index, +1); }

void HandBookGUI::LoadFields(plat::Fields& f) {
  f.RecordList("enemy_pages", enemy_pages, [](plat::Fields& r, Enemy_Pages& entry) {
    r.ObjectRef("page_object", entry.page_object);
    r.ObjectRef("locked_page_object", entry.locked_page_object);
    LevelManager::ReadLevelName(r, "level", entry.level);
  });
  f.ObjectRefs("pages", pages);
}
