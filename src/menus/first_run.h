#pragma once
// The character defaults of a fresh installation: the knight is owned and equipped. Written
// only where absent, so it is safe in every scene that may come first. In the menu it follows
// the shop's rule (a first start equips the knight); a level started on its own
// (`keep_equipped`) keeps a character equipped beforehand, for example from the command line.
#include "platform/behaviour.h"

class FirstRunDefaults : public plat::Behaviour {
 public:
  bool keep_equipped = false;
  void Awake() override;
  void LoadFields(plat::Fields& f) override;
};
