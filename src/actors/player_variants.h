#pragma once
// The three characters with rules of their own: the holypig grows stronger, then faster, with
// every hit it takes; the samurai turns black and untouchable for a while, over and over; the
// wizard attacks with a shot in the stick's direction.
#include <string>

#include "actors/player.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace plat {
class SpriteRenderer;
}

class Player_HolyPig : public Player {
 public:
  void Start() override;
  void DealDamage(float damage) override;
  void LoadFields(plat::Fields& f) override;
  float MaxSpeed() const { return max_speed; }
  float MaxDamage() const { return max_damage; }

 private:
  // The most damage the hurt bonus raises its blow to.
  float max_damage = 3;
  float max_speed = 0;
};

class Player_Samurai : public Player {
 public:
  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine Invisibility();

  float visible_time = 0;
  float invisible_time = 0;
  plat::SpriteRenderer* sprite_renderer = nullptr;
};

class Player_Wizard : public Player {
 public:
  Player_Wizard();
  void SpawnProjectile();
  void LoadFields(plat::Fields& f) override;
  // Where shots are created (a child that turns with the wizard); may be empty.
  const plat::Object* ProjectileSpawnPos() const { return projectile_spawn_pos.get(); }

 private:
  plat::Routine Attack_Cooldown();

  std::string projectile_object;
  plat::Ref<plat::Object> projectile_spawn_pos;
  float attack_cooldown = 0;
};
