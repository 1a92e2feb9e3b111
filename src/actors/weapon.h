#pragma once
// Hitboxes that turn overlaps into hits: the player's melee weapon and an enemy's contact
// collider. The fighters' hit latches make one attack hurt once.
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Enemy;

class Weapon : public plat::Behaviour {
 public:
  void OnTriggerEnter(plat::Collider* other) override;
};

class DamageCollider : public plat::Behaviour {
 public:
  void Awake() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Ref<plat::Object> my_enemy_object_;
  plat::Ref<Enemy> my_enemy;
};
