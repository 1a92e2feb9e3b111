#include "run/prefs_keys.h"

#include "platform/prefs.h"

namespace Prefs {

std::string ScoreKey(std::string_view level_name) { return std::string(level_name) + "_Score"; }

std::string UnlockedKey(std::string_view character) { return std::string(character) + "_Unlocked"; }

bool FlagSet(const plat::PrefStore& store, const std::string& key) { return store.HasKey(key); }

void SetFlag(plat::PrefStore& store, const std::string& key) { store.SetString(key, kFlagValue); }

}  // namespace Prefs
