#include "menus/first_run.h"

#include "platform/engine.h"
#include "platform/prefs.h"
#include "run/prefs_keys.h"

void FirstRunDefaults::Awake() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  const std::string knight_key = Prefs::UnlockedKey(Prefs::kKnight);
  if (!store.HasKey(knight_key)) store.SetString(knight_key, Prefs::kFlagValue);
  if (!store.HasKey(Prefs::kInitial)) {
    store.SetString(Prefs::kInitial, Prefs::kFlagValue);
    store.SetString(Prefs::kSelectedCharacter, Prefs::kKnight);
  }
}

GLOOMRUN_COMPONENT(FirstRunDefaults);
