/*
 * Keeps the player's key and button choices and moves them between the preference store, the
 * running game and the texts on screen. Load lays the stored texts over Defaults, SetKey and
 * SetPadButton change the object in memory only, and Save writes the changes back. Current serves
 * the stored bindings from a cache and notices a Save by comparing texts, so nobody has to tell
 * it. Held and Pressed answer from the object they are called on.
 */
#include "run/bindings.h"

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>

#include <cstring>
#include <utility>

#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/ui/input.h"
#include "run/prefs_keys.h"

namespace {
// In the order of Action, which indexes it. The names are also part of the store's keys, so
// renaming one would cut players off from the bindings they saved.
constexpr const char* kNames[Bindings::kActionCount] = {"Left", "Right", "Up", "Down", "Attack", "Pause"};

// The stored texts of every binding, in order: two keys an action, then the pad buttons.
std::array<std::string, Bindings::kActionCount * 3> StoredTexts(const plat::PrefStore& store) {
  std::array<std::string, Bindings::kActionCount * 3> out;
  for (int a = 0; a < Bindings::kActionCount; ++a) {
    for (int slot = 0; slot < Bindings::kSlots; ++slot) {
      const std::string key = Prefs::KeyBindingKey(kNames[a], slot);
      // The "=" keeps a stored empty text ("=") apart from an absent one (""): the first means no
      // key, the second means the default. Each action takes three places, so Attack, number 4,
      // has its keys at 12 and 13 and its button at 14.
      out[size_t(a * 3 + slot)] = store.HasKey(key) ? "=" + store.GetString(key) : "";
    }
    const std::string pad = Prefs::PadBindingKey(kNames[a]);
    out[size_t(a * 3 + 2)] = store.HasKey(pad) ? "=" + store.GetString(pad) : "";
  }
  return out;
}
}  // namespace

const char* Bindings::Name(Action a) { return kNames[a]; }
bool Bindings::HasPadButton(Action a) { return a == Attack || a == Pause; }

bool Bindings::Reserved(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_F2:
    case SDL_SCANCODE_F11:
    case SDL_SCANCODE_F12:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_DELETE:
      return true;
    default:
      // SDL_SCANCODE_UNKNOWN counts as reserved too, so callers that accept it as "no key" must
      // test for it before asking.
      return key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES;
  }
}

Bindings Bindings::Defaults() {
  Bindings b;
  b.keys_[Left] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_A};
  b.keys_[Right] = {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D};
  b.keys_[Up] = {SDL_SCANCODE_UP, SDL_SCANCODE_W};
  b.keys_[Down] = {SDL_SCANCODE_DOWN, SDL_SCANCODE_S};
  b.keys_[Attack] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN};
  b.keys_[Pause] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN};
  // One value an action, in enum order. The empty ones must be spelled out, since a zeroed element
  // would mean SDL_CONTROLLER_BUTTON_A, which is 0.
  b.pad_ = {kNoButton, kNoButton, kNoButton, kNoButton, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START};
  return b;
}

Bindings Bindings::Load(const plat::PrefStore& store) {
  Bindings b = Defaults();
  for (int a = 0; a < kActionCount; ++a) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const std::string key = Prefs::KeyBindingKey(kNames[a], slot);
      if (!store.HasKey(key)) continue;
      const std::string text = store.GetString(key);
      // An empty text is a choice of the player, no key here, and replaces the default without an
      // error. SDL also answers UNKNOWN for a name it doesn't know, hence the second look at the
      // text below.
      const SDL_Scancode sc = text.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(text.c_str());
      if (!text.empty() && (sc == SDL_SCANCODE_UNKNOWN || Reserved(sc))) {
        plat::LogError("Controls: \"" + key + "\" holds \"" + text + "\", which is no key the game can bind; the default is kept");
        continue;
      }
      b.keys_[size_t(a)][size_t(slot)] = sc;
    }
    // The four moves stop here and keep kNoButton, whatever the store holds under their pad keys.
    if (!HasPadButton(Action(a))) continue;
    const std::string pad = Prefs::PadBindingKey(kNames[a]);
    if (!store.HasKey(pad)) continue;
    const std::string text = store.GetString(pad);
    const int button = text.empty() ? kNoButton : int(SDL_GameControllerGetButtonFromString(text.c_str()));
    // SDL_CONTROLLER_BUTTON_INVALID and kNoButton are both -1, so only the text tells a bad name
    // from a cleared button.
    if (!text.empty() && button == SDL_CONTROLLER_BUTTON_INVALID) {
      plat::LogError("Controls: \"" + pad + "\" holds \"" + text + "\", which is no gamepad button; the default is kept");
      continue;
    }
    b.pad_[size_t(a)] = button;
  }
  return b;
}

// The reference is to one shared object that a later call may overwrite; copy it to edit it or to
// keep a fixed state. A bad text is logged by this path once for each change of the texts, not on
// every call.
const Bindings& Bindings::Current(const plat::PrefStore& store) {
  // A cache of what the store holds: the same texts always give the same bindings.
  static std::array<std::string, kActionCount * 3> texts;
  static Bindings cached = Defaults();
  static bool loaded = false;
  auto now = StoredTexts(store);
  if (!loaded || now != texts) {
    cached = Load(store);
    texts = std::move(now);
    loaded = true;
  }
  return cached;
}

void Bindings::Save(plat::PrefStore& store) const {
  // Read once before any write, so every comparison below is with the state the store had at the
  // start.
  const Bindings stored = Load(store);
  for (int a = 0; a < kActionCount; ++a) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const SDL_Scancode sc = keys_[size_t(a)][size_t(slot)];
      const std::string key = Prefs::KeyBindingKey(kNames[a], slot);
      // A missing key is written even when the binding equals its default, so after a save all
      // twelve key texts exist and later changes to Defaults no longer reach this player.
      if (sc != stored.keys_[size_t(a)][size_t(slot)] || !store.HasKey(key))
        store.SetString(key, sc == SDL_SCANCODE_UNKNOWN ? "" : SDL_GetScancodeName(sc));
    }
    if (!HasPadButton(Action(a))) continue;
    const int button = pad_[size_t(a)];
    const std::string pad = Prefs::PadBindingKey(kNames[a]);
    if (button != stored.pad_[size_t(a)] || !store.HasKey(pad))
      store.SetString(pad, button == kNoButton ? "" : SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button)));
  }
}

void Bindings::SetKey(Action a, int slot, SDL_Scancode key) {
  if (slot < 0 || slot >= kSlots || (key != SDL_SCANCODE_UNKNOWN && Reserved(key))) return;
  // Taking the key from its old slot comes before the assignment, or the slot just set would be
  // cleared as well. Giving Space to Left's second slot drops A there and leaves Attack with no
  // key. UNKNOWN skips the search, as many slots may be empty at once.
  if (key != SDL_SCANCODE_UNKNOWN)
    for (auto& slots : keys_)
      for (SDL_Scancode& k : slots)
        if (k == key) k = SDL_SCANCODE_UNKNOWN;
  keys_[size_t(a)][size_t(slot)] = key;
}

void Bindings::SetPadButton(Action a, int button) {
  if (!HasPadButton(a)) return;
  // As for keys, the old holder is cleared first: giving Attack the start button leaves Pause
  // without one.
  if (button != kNoButton)
    for (int& b : pad_)
      if (b == button) b = kNoButton;
  pad_[size_t(a)] = button;
}

// Looks at keys only; a gamepad button counts in Pressed alone.
bool Bindings::Held(const plat::Input& input, Action a) const {
  for (SDL_Scancode k : keys_[size_t(a)])
    if (k != SDL_SCANCODE_UNKNOWN && input.KeyDown(k)) return true;
  return false;
}

bool Bindings::Pressed(const plat::Input& input, Action a) const {
  for (SDL_Scancode k : keys_[size_t(a)])
    if (k != SDL_SCANCODE_UNKNOWN && input.KeyPressed(k)) return true;
  return pad_[size_t(a)] != kNoButton && input.GamepadButtonPressed(pad_[size_t(a)]);
}

std::string Bindings::KeyText(SDL_Scancode key) {
  if (key == SDL_SCANCODE_UNKNOWN) return "-";
  // SDL returns an empty string, not null, for a code without a name; both end up as "-".
  const char* name = SDL_GetScancodeName(key);
  return name && *name ? name : "-";
}

std::string Bindings::ShortKeyText(SDL_Scancode key) {
  // These come before the prefix rule below, which would turn SDL's "Left GUI" into "LGUI" instead
  // of "LSuper".
  switch (key) {
    case SDL_SCANCODE_UP: return "\u2191";
    case SDL_SCANCODE_DOWN: return "\u2193";
    case SDL_SCANCODE_LEFT: return "\u2190";
    case SDL_SCANCODE_RIGHT: return "\u2192";
    case SDL_SCANCODE_ESCAPE: return "Esc";
    case SDL_SCANCODE_BACKSPACE: return "Bksp";
    case SDL_SCANCODE_RETURN: return "Ret";
    case SDL_SCANCODE_DELETE: return "Del";
    case SDL_SCANCODE_INSERT: return "Ins";
    case SDL_SCANCODE_PAGEUP: return "PgUp";
    case SDL_SCANCODE_PAGEDOWN: return "PgDn";
    case SDL_SCANCODE_CAPSLOCK: return "Caps";
    case SDL_SCANCODE_SCROLLLOCK: return "ScrLk";
    case SDL_SCANCODE_NUMLOCKCLEAR: return "NumLk";
    case SDL_SCANCODE_PRINTSCREEN: return "PrtSc";
    case SDL_SCANCODE_APPLICATION: return "Menu";
    case SDL_SCANCODE_LGUI: return "LSuper";
    case SDL_SCANCODE_RGUI: return "RSuper";
    default: break;
  }
  std::string name = KeyText(key);
  // "Keypad 8" -> "KP8", "Left Shift" -> "LShift", "Right Ctrl" -> "RCtrl".
  static const std::pair<const char*, const char*> kPrefixes[] = {{"Keypad ", "KP"}, {"Left ", "L"}, {"Right ", "R"}};
  // The blank in each prefix and the length test make sure something follows it, so a name is
  // never cut down to a bare "L" or "KP".
  for (const auto& [longer, shorter] : kPrefixes)
    if (name.rfind(longer, 0) == 0 && name.size() > std::strlen(longer))
      return shorter + name.substr(std::strlen(longer));
  return name;
}

std::string Bindings::ButtonText(int button) {
  // Indexed by SDL's button numbers, so the order is fixed: 0 is "A", 6 "Start", 14 the d-pad's
  // "Right". Higher numbers fall through to SDL's own name.
  static const char* const kShown[] = {"A", "B", "X", "Y", "Back", "Guide", "Start", "L-stick", "R-stick",
                                       "LB", "RB", "Up", "Down", "Left", "Right"};
  if (button == kNoButton) return "-";
  if (button >= 0 && button < int(std::size(kShown))) return kShown[button];
  const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
  return name ? name : "-";
}
