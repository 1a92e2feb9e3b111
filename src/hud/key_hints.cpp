/*
 * Writes the player's key and button bindings into label texts. Expand turns one placeholder name
 * into words, with MoveSet naming the four move keys of a slot, and Fill walks a pattern and swaps
 * in each result. Both behaviours check the current bindings every update and rebuild their text
 * when these differ from the ones last shown. Show then gives the label the full text together
 * with its shorter forms.
 */
#include "hud/key_hints.h"

#include <SDL_gamecontroller.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/bindings.h"

namespace {
std::string Name(SDL_Scancode key, KeysForm form) {
  return form == KeysForm::Full ? Bindings::KeyText(key) : Bindings::ShortKeyText(key);
}

// A key as the narrow hint shows it.
std::string Short(SDL_Scancode key, KeysForm form) {
  // Escape is cut to "Esc" even in the full form. This goes for texts built by FirstKey; AllKeys
  // calls Name directly in its longer forms.
  if (key == SDL_SCANCODE_ESCAPE) return "Esc";
  return Name(key, form);
}
// Takes the lowest slot that has a key, so an action whose first slot is empty still shows the key
// of a later one.
std::string FirstKey(const Bindings& b, Bindings::Action a, KeysForm form) {
  for (int slot = 0; slot < Bindings::kSlots; ++slot)
    if (b.Key(a, slot) != SDL_SCANCODE_UNKNOWN) return Short(b.Key(a, slot), form);
  return "-";
}

std::string AllKeys(const Bindings& b, Bindings::Action a, KeysForm form) {
  if (form == KeysForm::First) return FirstKey(b, a, form);
  std::string text;
  for (int slot = 0; slot < Bindings::kSlots; ++slot) {
    // Empty slots are skipped before the separator is added, so keys in the first and last slots
    // alone still read "Space / J", with no stray slash.
    if (b.Key(a, slot) == SDL_SCANCODE_UNKNOWN) continue;
    if (!text.empty()) text += " / ";
    text += Name(b.Key(a, slot), form);
  }
  return text.empty() ? "-" : text;
}

// Code points in a UTF-8 text (the arrow signs are one each).
size_t Glyphs(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are not counted. An arrow sign takes three
  // bytes in UTF-8 but has one leading byte, so it counts as 1.
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One slot's four move keys, read up, left, down, right: the two usual sets by their names,
// one-letter keys run together ("IJKL"), others spaced. In short, keys that differ only in
// their last sign share the rest: "KP8426".
std::string MoveSet(const Bindings& b, int slot, KeysForm form) {
  static constexpr Bindings::Action kOrder[] = {Bindings::Up, Bindings::Left, Bindings::Down, Bindings::Right};
  SDL_Scancode k[4];
  for (int i = 0; i < 4; ++i) k[i] = b.Key(kOrder[i], slot);
  // The usual names need each key in its usual direction: arrow keys bound with up and down
  // swapped are spelled out key by key instead.
  if (k[0] == SDL_SCANCODE_UP && k[1] == SDL_SCANCODE_LEFT && k[2] == SDL_SCANCODE_DOWN && k[3] == SDL_SCANCODE_RIGHT)
    return "Arrows";
  if (k[0] == SDL_SCANCODE_W && k[1] == SDL_SCANCODE_A && k[2] == SDL_SCANCODE_S && k[3] == SDL_SCANCODE_D)
    return "WASD";
  std::vector<std::string> names;
  bool letters = true;
  for (SDL_Scancode key : k) {
    // Unbound directions are left out. A slot with no move key at all ends as an empty text, which
    // the callers take as no set.
    if (key == SDL_SCANCODE_UNKNOWN) continue;
    names.push_back(Name(key, form));
    letters = letters && Glyphs(names.back()) == 1;
  }
  if (form != KeysForm::Full && names.size() > 1 && !letters) {
    // The stem is the first name without its last byte. KP8, KP4, KP2 and KP6 give the stem "KP",
    // every name is one byte longer and starts with it, so the result is "KP" plus "8426". One
    // name of another length or beginning sends the set to the spaced form below.
    const std::string stem = names[0].substr(0, names[0].size() - 1);
    const bool shared = !stem.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.size() == stem.size() + 1 && n.compare(0, stem.size(), stem) == 0;
    });
    if (shared) {
      std::string text = stem;
      for (const std::string& n : names) text += n.back();
      return text;
    }
  }
  std::string text;
  for (const std::string& n : names) text += (text.empty() || letters ? "" : " ") + n;
  return text;
}

std::vector<std::string> MoveSets(const Bindings& b, KeysForm form) {
  std::vector<std::string> sets;
  for (int slot = 0; slot < Bindings::kSlots; ++slot)
    if (std::string set = MoveSet(b, slot, form); !set.empty()) sets.push_back(set);
  // Cut after empty slots are dropped, so the set kept is the first one with a key in it,
  // whichever slot it came from.
  if (form == KeysForm::First && sets.size() > 1) sets.resize(1);
  return sets;
}

// The separator goes between parts, and an empty list gives the text in `none`, so a sentence with
// no move keys bound still reads as "no keys".
std::string Joined(const std::vector<std::string>& parts, const char* between, const char* none) {
  if (parts.empty()) return none;
  std::string text = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) text += between + parts[i];
  return text;
}

// A gamepad button as the controls tables name it: the face buttons with their other name.
std::string PadText(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "A (cross)";
    case SDL_CONTROLLER_BUTTON_B: return "B (circle)";
    case SDL_CONTROLLER_BUTTON_X: return "X (square)";
    case SDL_CONTROLLER_BUTTON_Y: return "Y (triangle)";
    default: return Bindings::ButtonText(button);
  }
}

// The text for one {Name}; false when the name is not one of ours.
bool Expand(const std::string& name, const Bindings& b, KeysForm form, std::string& out) {
  // The names are matched exactly, with case. A new placeholder needs a branch here, or Fill
  // leaves it in the text and hands its name back as unknown.
  if (name == "Move") {
    out = Joined(MoveSets(b, form), " / ", "-");
  } else if (name == "MoveWords") {
    std::vector<std::string> sets = MoveSets(b, form);
    for (std::string& s : sets)
      if (s == "Arrows") s = "the arrow keys";
    out = Joined(sets, " or ", "no keys");
  } else if (name == "MoveGlyphs") {
    // Every set at this form, so that the shortest of all is picked.
    std::vector<std::string> sets;
    for (int slot = 0; slot < Bindings::kSlots; ++slot)
      if (std::string set = MoveSet(b, slot, form); !set.empty()) sets.push_back(set);
    // Arrow signs win whenever one slot holds the plain arrow set, however short the others are.
    // Otherwise the fewest glyphs win, and the earlier slot on a tie. With no sets min_element
    // returns the end, so emptiness is tested before it is dereferenced.
    const bool arrows = std::find(sets.begin(), sets.end(), "Arrows") != sets.end();
    auto shortest = std::min_element(sets.begin(), sets.end(),
                                     [](auto& x, auto& y) { return Glyphs(x) < Glyphs(y); });
    out = arrows ? "\u2190\u2191\u2193\u2192" : sets.empty() ? "-" : *shortest;
  } else if (name == "Attack" || name == "Pause") {
    out = AllKeys(b, name == "Attack" ? Bindings::Attack : Bindings::Pause, form);
  } else if (name == "AttackPad" || name == "PausePad") {
    out = PadText(b.PadButton(name == "AttackPad" ? Bindings::Attack : Bindings::Pause));
  } else if (name == "AttackButton" || name == "PauseButton") {
    out = Bindings::ButtonText(b.PadButton(name == "AttackButton" ? Bindings::Attack : Bindings::Pause));
  } else {
    return false;
  }
  return true;
}
}  // namespace

std::string Key_Hints::Text(const Bindings& b, KeysForm form) {
  // The narrowest form also tightens the gap between the two hints, from three spaces to two.
  const char* gap = form == KeysForm::First ? "  " : "   ";
  return FirstKey(b, Bindings::Attack, form) + " Attack" + gap + FirstKey(b, Bindings::Pause, form) + " Pause";
}

namespace {
// Puts a text and its shorter forms on the label, leaving it be while they stay the same.
void Show(plat::Label& label, std::string text, std::vector<std::string> shorter) {
  // A shorter form the same as the one before it would only be measured twice.
  shorter.erase(std::unique(shorter.begin(), shorter.end()), shorter.end());
  // Equal neighbours are merged first, so one removal is enough here: when all three forms read
  // "Space", the list shrinks to one entry and then to none.
  if (!shorter.empty() && shorter.front() == text) shorter.erase(shorter.begin());
  if (label.text != text) label.text = std::move(text);
  if (label.shorter != shorter) label.shorter = std::move(shorter);
}
}  // namespace

void Key_Hints::Update() {
  auto* label = object->GetComponent<plat::Label>();
  if (!label) return;
  const Bindings& b = Bindings::Current(plat::PrefStore::Instance());
  // The optional starts empty and so differs from any bindings, which lets the first call through.
  // It is set after the label is found, so an object still without a label is tried again on the
  // next update.
  if (shown_for_ == b) return;
  shown_for_ = b;
  Show(*label, Text(b), {Text(b, KeysForm::Short), Text(b, KeysForm::First)});
}

std::string Bound_Keys::Fill(const std::string& pattern, const Bindings& b, std::string* unknown, KeysForm form) {
  std::string text;
  size_t at = 0;
  while (at < pattern.size()) {
    // Text before the brace is copied as it stands. In "Press {Attack}!" the brace opens at 6 and
    // closes at 13, so the name is the six characters between, and the walk goes on at 14.
    const size_t open = pattern.find('{', at);
    const size_t close = open == std::string::npos ? open : pattern.find('}', open);
    // Reached both when no brace is left and when one is never closed; the rest of the pattern is
    // then copied unchanged.
    if (close == std::string::npos) {
      text += pattern.substr(at);
      break;
    }
    text += pattern.substr(at, open - at);
    const std::string name = pattern.substr(open + 1, close - open - 1);
    std::string value;
    if (Expand(name, b, form, value)) {
      text += value;
    } else {
      text += pattern.substr(open, close - open + 1);
      if (unknown && unknown->empty()) *unknown = name;
    }
    // The walk resumes after the closing brace in the pattern, so a filled-in value is not itself
    // searched for placeholders.
    at = close + 1;
  }
  return text;
}

void Bound_Keys::LoadFields(plat::Fields& f) {
  f.Get("pattern", pattern);
}

// Fills the label as the object wakes, without waiting for its first update.
void Bound_Keys::Awake() { Update(); }

void Bound_Keys::Update() {
  auto* label = object->GetComponent<plat::Label>();
  if (!label) return;
  const Bindings& b = Bindings::Current(plat::PrefStore::Instance());
  if (shown_for_ == b) return;
  shown_for_ = b;
  std::string unknown;
  // Unknown names are gathered in this pass alone, since the shorter forms walk the same pattern
  // and would meet the same ones.
  std::string text = Fill(pattern, b, &unknown);
  if (!unknown.empty() && !reported_) {
    // Stays set for the life of the object, so later changes of the bindings do not log the same
    // pattern again.
    reported_ = true;
    plat::LogError("Bound_Keys on '" + object->name + "': no binding named {" + unknown + "} in \"" + pattern + "\"");
  }
  Show(*label, std::move(text), {Fill(pattern, b, nullptr, KeysForm::Short), Fill(pattern, b, nullptr, KeysForm::First)});
}
