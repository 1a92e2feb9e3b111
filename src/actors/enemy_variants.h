#pragma once
// The enemies with rules of their own. All walk the corridors as every enemy does.
//   Enemy_Assasin      shoots at the player when it sees it, once per cooldown
//   Enemy_Muddy        splits into small ones when it dies (no score, no blood of its own)
//   Enemy_Necro        switches an area of harm on for a while at random intervals
//   Enemy_With_Weapon  shows its weapon while it attacks
//   Enemy_OrcShaman    summons a goblin every time it is hit
//   Enemy_Zombie       leaves something behind (a gas cloud) at random intervals
#include <cstdint>
#include <string>

#include "actors/enemy.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

class Enemy_Assasin : public Enemy {
 public:
  using Enemy::Attack;
  void Update() override;
  void LoadFields(plat::Fields& f) override;
  bool DetectedPlayer() const { return detected_player; }
  bool CanAttack() const { return can_attack; }

 private:
  void Detect_Player();
  void Send_Raycast_To_Player();
  void Attack(plat::Vec2 direction);
  plat::Routine Attack_IEnum(plat::Vec2 direction);

  plat::Ref<plat::Object> player_detect_center;
  uint32_t player_layermask = 0;
  uint32_t obstacle_layermasks = 0;
  float player_detect_radius = 0;
  std::string projectile_object;
  float attack_cool_down = 0;
  bool detected_player = false;
  bool can_attack = true;
};

class Enemy_Muddy : public Enemy {
 public:
  void LoadFields(plat::Fields& f) override;

 protected:
  void CheckHealth() override;

 private:
  std::string mini_muddy_object;
  int mini_muddy_spawn_no = 0;
};

class Enemy_Necro : public Enemy {
 public:
  void Update() override;
  void Attack() override;
  void LoadFields(plat::Fields& f) override;
  bool AttackCycleUnderWay() const { return damage_col_enabled; }

 private:
  plat::Routine Attack_Enum(float time);

  plat::Ref<plat::Object> damage_collider;
  float min_attack_time = 0;
  float max_attack_time = 0;
  float attack_wait_time = 0;
  bool damage_col_enabled = false;
};

class Enemy_With_Weapon : public Enemy {
 public:
  Enemy_With_Weapon();
  void Attack() override;
  void SetWeapon(const std::string& event);
  void LoadFields(plat::Fields& f) override;

 protected:
  plat::Ref<plat::Object> weapon;
  bool weapon_required_ = true;  // the shaman goes without one
};

class Enemy_OrcShaman : public Enemy_With_Weapon {
 public:
  Enemy_OrcShaman() { weapon_required_ = false; }
  void DealDamage(float damage) override;
  void LoadFields(plat::Fields& f) override;

 private:
  std::string goblin_object;
};

class Enemy_Zombie : public Enemy {
 public:
  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine Spawner();

  std::string spawn_object;
  float min_spawn_duration = 0;
  float max_spawn_duration = 0;
};
