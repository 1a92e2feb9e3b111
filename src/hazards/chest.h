#pragma once
// Chests opened by hitting them: a treasure chest pays out coins once; a mimic opens, bites
// the player once when near, and re-arms so that it can be opened and bite again.
#include <cstdint>
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace plat {
class Animator;
}

class Chest : public plat::Behaviour {
 public:
  float chest_health = 1;

  void DealDamage(float damage);
  virtual void Check_Health();

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  bool CanPlayAnim() const { return can_play_anim; }

 protected:
  plat::Animator* anim = nullptr;
  bool can_play_anim = true;
};

class Chest_Enemy : public Chest {
 public:
  Chest_Enemy();
  float chest_damage = 1;
  uint32_t player_mask = 0;

  void Check_Health() override;
  void OpenState();
  bool CanGiveDamage() const { return can_give_damage; }

  void Update() override;
  void LoadFields(plat::Fields& f) override;

  // Side of the square around the mimic's centre in which it bites.
  static constexpr float kBiteBox = 20;

 private:
  void CheckPlayer();

  bool can_give_damage = false;
};

class Chest_Treasure : public Chest {
 public:
  plat::Vec2 coin_spawn_range;
  std::string coin_object;

  void Check_Health() override;
  void LoadFields(plat::Fields& f) override;

  bool SpawnedSpawnables() const { return spawned_spawnables; }

 private:
  plat::Ref<plat::Object> box_collider;  // the object whose box collider goes off after the payout
  bool spawned_spawnables = false;
};
