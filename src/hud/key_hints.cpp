#include "hud/key_hints.h"

#include "platform/core/object.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/bindings.h"

namespace {
// A key as the narrow hint shows it.
std::string Short(SDL_Scancode key) {
  if (key == SDL_SCANCODE_ESCAPE) return "Esc";
  return Bindings::KeyText(key);
}
std::string FirstKey(const Bindings& b, Bindings::Action a) {
  for (int slot = 0; slot < Bindings::kSlots; ++slot)
    if (b.Key(a, slot) != SDL_SCANCODE_UNKNOWN) return Short(b.Key(a, slot));
  return "-";
}
}  // namespace

std::string Key_Hints::Text(const Bindings& b) {
  return FirstKey(b, Bindings::Attack) + " Attack   " + FirstKey(b, Bindings::Pause) + " Pause";
}

void Key_Hints::Update() {
  auto* label = object->GetComponent<plat::Label>();
  if (!label) return;
  const std::string text = Text(Bindings::Current(plat::PrefStore::Instance()));
  if (label->text != text) label->text = text;
}
