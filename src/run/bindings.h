#pragma once
// The player's controls in a level: which keys and gamepad buttons move, attack and pause.
// Each action has two keys and the attack and the pause one gamepad button each (the stick and
// the d-pad always move). They live in the preference store ("Key_<action>",
// "Key_<action>_Alt", "Pad_<action>": SDL's names of keys and buttons, "" for none); a binding
// never written is the default below. Menus keep their own fixed keys, so a player who binds
// everything away can still come back and reset.
//
//   action   keys             gamepad
//   Left     Left, A          stick, d-pad
//   Right    Right, D         stick, d-pad
//   Up       Up, W            stick, d-pad
//   Down     Down, S          stick, d-pad
//   Attack   Space            a (south)
//   Pause    Escape           start
#include <SDL_scancode.h>

#include <array>
#include <string>

namespace plat {
class PrefStore;
class Input;
}  // namespace plat

class Bindings {
 public:
  enum Action { Left, Right, Up, Down, Attack, Pause, kActionCount };
  static constexpr int kSlots = 2;  // keys an action may have
  static constexpr int kNoButton = -1;

  static const char* Name(Action a);     // as in the store's keys: "Left", "Attack"...
  static bool HasPadButton(Action a);    // the attack and the pause
  // Keys no action may take: the game's own (F2, F11, F12) and the menus' text editing.
  static bool Reserved(SDL_Scancode key);

  static Bindings Defaults();
  // The bindings in the store, each absent one at its default; a name SDL does not know is
  // reported (naming the key and the text) and the default kept.
  static Bindings Load(const plat::PrefStore& store);
  // The same, read again only when one of the stored texts changed since the last call: the
  // window's frames ask every frame.
  static const Bindings& Current(const plat::PrefStore& store);
  // Writes every binding that differs from what the store holds.
  void Save(plat::PrefStore& store) const;

  SDL_Scancode Key(Action a, int slot) const { return keys_[a][size_t(slot)]; }
  int PadButton(Action a) const { return pad_[a]; }
  // Gives `key` to (a, slot); any other slot holding it lets it go: a key does one thing.
  void SetKey(Action a, int slot, SDL_Scancode key);
  void SetPadButton(Action a, int button);

  // What a person at the window does, by these bindings.
  bool Held(const plat::Input& input, Action a) const;     // a key held
  bool Pressed(const plat::Input& input, Action a) const;  // a key or button went down

  // A binding as shown to the player: "Space", "Left", "A"; "-" for none.
  static std::string KeyText(SDL_Scancode key);
  // The same as short as it still reads, for a narrow place: "KP8", "RShift", "Esc", arrow signs.
  static std::string ShortKeyText(SDL_Scancode key);
  static std::string ButtonText(int button);

  bool operator==(const Bindings&) const = default;

 private:
  std::array<std::array<SDL_Scancode, kSlots>, kActionCount> keys_{};
  std::array<int, kActionCount> pad_{};
};
