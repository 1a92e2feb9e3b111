/*
 * Marks the knight as unlocked and equips it, leaving alone an existing unlock key and any
 * character already selected.
 */
#include "menus/first_run.h"

#include "platform/store/prefs.h"
#include "run/prefs_keys.h"

void StandInForShopFirstStart() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  const std::string knight_key = Prefs::UnlockedKey(Prefs::kKnight);
  if (!store.HasKey(knight_key)) store.SetString(knight_key, Prefs::kFlagValue);
  if (store.GetString(Prefs::kSelectedCharacter).empty()) store.SetString(Prefs::kSelectedCharacter, Prefs::kKnight);
}
