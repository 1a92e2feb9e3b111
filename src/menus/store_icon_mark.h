#pragma once
// The mark on the menu's store icon: shown while the daily reward waits to be claimed, so a
// player on any page sees that the store has something for them.
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Store_Icon_Mark : public plat::Behaviour {
 public:
  plat::Ref<plat::Object> mark;  // the mark's object (a child of the icon)

  // Every frame: the mark follows the store's daily reward.
  void Update() override;
  void LoadFields(plat::Fields& f) override;
};
