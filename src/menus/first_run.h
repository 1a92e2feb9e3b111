#pragma once
// The character defaults of a fresh installation: the knight is owned and equipped. Written
// only where absent, so it is safe in every scene that may come first.
#include "platform/behaviour.h"

class FirstRunDefaults : public plat::Behaviour {
 public:
  void Awake() override;
};
