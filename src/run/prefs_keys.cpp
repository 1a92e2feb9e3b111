/*
 * Builds the preference keys that depend on a level, character or action name, and wraps the store
 * accesses that carry a rule of their own.
 */
#include "run/prefs_keys.h"

#include <algorithm>
#include <cstdint>

#include "platform/store/prefs.h"

namespace Prefs {

std::string ScoreKey(std::string_view level_name) { return std::string(level_name) + "_Score"; }

std::string UnlockedKey(std::string_view character) { return std::string(character) + "_Unlocked"; }
std::string KeyBindingKey(std::string_view action, int slot) {
  // Slot 0 of "Jump" gives "Key_Jump"; any other slot gives "Key_Jump_Alt".
  return "Key_" + std::string(action) + (slot == 0 ? "" : "_Alt");
}
std::string PadBindingKey(std::string_view action) { return "Pad_" + std::string(action); }

void AddCoins(plat::PrefStore& store, int amount) {
  // Added in 64 bits, since an int sum could overflow before the clamp applies.
  const int64_t sum = int64_t(store.GetInt(kPlayerCoin)) + amount;
  store.SetInt(kPlayerCoin, int(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
}

std::string EquippedCharacter(const plat::PrefStore& store) {
  std::string name = store.GetString(kSelectedCharacter);
  return name.empty() ? std::string(kKnight) : name;
}

bool FlagSet(const plat::PrefStore& store, const std::string& key) { return store.HasKey(key); }

void SetFlag(plat::PrefStore& store, const std::string& key) { store.SetString(key, kFlagValue); }

}  // namespace Prefs
