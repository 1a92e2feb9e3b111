#pragma once
// Texts that name the controls, in the words of the player's own bindings (run/bindings.h):
// the HUD's hint ("Space Attack   Esc Pause": rebinding the attack to J makes it "J Attack   Esc
// Pause"), and the controls tables and sentences of the intro, the handbook and the level's
// first signs. Each such text comes with shorter forms that its label draws when the full one
// is too wide for it (long key names such as "Keypad 8" or "Right Shift").
#include <optional>
#include <string>

#include "platform/core/behaviour.h"
#include "run/bindings.h"

// How much room a text about the bindings may take.
enum class KeysForm {
  Full,   // every key by its whole name: "Keypad 8 Keypad 4 Keypad 2 Keypad 6 / WASD"
  Short,  // short key names: "KP8426 / WASD", "RShift / LCtrl"
  First,  // the same with only each action's first key or set: "KP8426", "RShift"
};

class Key_Hints : public plat::Behaviour {
 public:
  void Update() override;
  // The hint for these bindings: each action's first key that is bound.
  static std::string Text(const Bindings& b, KeysForm form = KeysForm::Full);

 private:
  std::optional<Bindings> shown_for_;  // the texts are made again only when the bindings change
};

// Keeps its label's text as `pattern` with each {Name} in it replaced by the binding it names:
//   {Move}        the move keys, a set per slot: "Arrows / WASD", "IJKL / Arrows"
//   {MoveWords}   the same in a sentence: "the arrow keys or WASD"
//   {MoveGlyphs}  the HUD's short form: arrow signs while the arrows move, else the shortest set
//   {Attack}      the action's keys: "Space", "Space / J", "-" when none is bound; {Pause} too
//   {AttackPad}   its gamepad button as the handbook names it: "A (cross)", "Start"; {PausePad}
//   {AttackButton} the button's short name for a sentence or the HUD: "A"; {PauseButton}
// A name it does not know is left as it stands and reported once, naming the object.
class Bound_Keys : public plat::Behaviour {
 public:
  std::string pattern;
  void Awake() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;
  // The pattern filled in for these bindings; `unknown` gets the first name not known.
  static std::string Fill(const std::string& pattern, const Bindings& b, std::string* unknown = nullptr,
                          KeysForm form = KeysForm::Full);

 private:
  bool reported_ = false;
  std::optional<Bindings> shown_for_;
};
