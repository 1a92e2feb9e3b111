#pragma once
// The running level's character. The fighter's full rules live with the fighters; the run
// spine needs only the registered instance and its damage operation.
#include "platform/behaviour.h"
#include "platform/ref.h"

class Player : public plat::Behaviour {
 public:
  static plat::Ref<Player> player_instance;

  int entity_health = 100;
  bool can_take_damage = true;

  // Every damage source hurts a fighter only through this.
  virtual void DealDamage(int damage);

  void Awake() override;
  void LoadFields(plat::Fields& f) override;
};
