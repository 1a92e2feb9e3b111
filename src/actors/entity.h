#pragma once
// The common base of every fighter: health and its cap, speed, damage, the body and animator,
// and the flags through which attacks, weapons and damage sources coordinate.
#include <string>

#include "platform/core/behaviour.h"

namespace plat {
class Animator;
class Body;
}  // namespace plat

class Entity : public plat::Behaviour {
 public:
  Entity();

  // Every damage source hurts a fighter only through this.
  virtual void Attack();
  virtual void DealDamage(float damage);

  float Get_Entity_Health() const { return entity_health; }
  float Get_Entity_MaxHealth() const { return max_entity_health; }
  float Get_Entity_Damage() const { return entity_damage; }
  float Get_Entity_Speed() const { return entity_speed; }
  float Get_Default_Speed() const { return default_speed; }
  float Get_Default_Damage() const { return default_damage; }
  bool Get_Is_Attacking() const { return is_attacking; }
  void Set_Entity_Speed(float speed) { entity_speed = speed; }
  void Set_Entity_Damage(float damage) { entity_damage = damage; }
  void Set_Is_Attacking(const std::string& event) { is_attacking = plat::EventFlag(event); }
  void Set_Attacked(const std::string& event) { attacked = plat::EventFlag(event); }

  void Start() override;
  void Update() override;
  void FixedUpdate() override {}
  void LoadFields(plat::Fields& f) override;

  bool can_take_damage = true;
  bool attacked = false;

  // Read and written directly by elixirs, weapons and the HUD, as the accessors do.
  float max_entity_health = 1;
  float entity_speed = 0;
  float entity_damage = 0;
  float entity_health = 0;
  bool is_running = false;
  bool is_attacking = false;

 protected:
  virtual void CheckHealth();
  void MaxHealth();
  virtual void SpawnBlood();

  std::string blood_object;
  plat::Body* rb = nullptr;
  plat::Animator* anim = nullptr;
  float default_speed = 0;
  float default_damage = 0;
};
