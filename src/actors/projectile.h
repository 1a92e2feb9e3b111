#pragma once
// Shots: the wizard's `Projectile`, which hurts the first enemy, breakable wall or chest it
// meets, and the assassin's `Projectile_Enemy`, which hurts only the player and flies through
// everything but unbreakable walls. Both fly in a straight line, not normalised: a half-pushed
// stick gives a half-speed shot.
#include "platform/core/behaviour.h"

class Projectile : public plat::Behaviour {
 public:
  void SetProjectile(float damage, float h, float v);

  void Update() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

  float Damage() const { return projectile_damage; }
  float H() const { return h; }
  float V() const { return v; }
  float Speed() const { return projectile_speed; }

 protected:
  virtual void ProjectileMovement();

  float projectile_speed = 0;
  float projectile_damage = 0;
  float h = 0;
  float v = 0;
  bool dealt_damage = false;
};

class Projectile_Enemy : public Projectile {
 public:
  void Update() override;
  void OnTriggerEnter(plat::Collider* other) override;
};
