#pragma once
// Finery that only the higher graphics quality levels draw: corpses and blood, bones, skulls,
// cobwebs, candles. At a lower level the object leaves as soon as it is created, so it costs
// neither drawing nor the animation of its sprite. Its place is still taken (a spawn point
// it was put on stays used), so a run plays out the same at every level.
#include "platform/core/behaviour.h"

class Quality_Detail : public plat::Behaviour {
 public:
  int min_quality = 3;  // the lowest graphics quality level that shows the object

  void Awake() override;
  void LoadFields(plat::Fields& f) override;
};
