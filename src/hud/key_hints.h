#pragma once
// The HUD's keyboard hint ("Space Attack   Esc Pause") in the words of the player's own
// bindings (run/bindings.h): rebinding the attack to J makes it "J Attack   Esc Pause".
#include <string>

#include "platform/core/behaviour.h"

class Key_Hints : public plat::Behaviour {
 public:
  void Update() override;
  // The hint for these bindings: each action's first key that is bound.
  static std::string Text(const class Bindings& b);
};
