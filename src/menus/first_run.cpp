#include "menus/first_run.h"

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/prefs.h"
#include "run/prefs_keys.h"

void FirstRunDefaults::Awake() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  const std::string knight_key = Prefs::UnlockedKey(Prefs::kKnight);
  if (!store.HasKey(knight_key)) store.SetString(knight_key, Prefs::kFlagValue);
  if (!store.HasKey(Prefs::kInitial)) {
    store.SetString(Prefs::kInitial, Prefs::kFlagValue);
    if (!keep_equipped || store.GetString(Prefs::kSelectedCharacter).empty())
      store.SetString(Prefs::kSelectedCharacter, Prefs::kKnight);
  }
}

void FirstRunDefaults::LoadFields(plat::Fields& f) { f.Get("keep_equipped", keep_equipped); }

GLOOMRUN_COMPONENT(FirstRunDefaults);
