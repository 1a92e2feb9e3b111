#pragma once
// The fighter the person steers: movement from the joystick, the melee swing, hits taken,
// coins and elixirs picked up, and the death that ends the run.
#include <string>

#include "actors/entity.h"
#include "platform/core/ref.h"

namespace plat {
class Joystick;
}

class Player : public Entity {
 public:
  Player();
  static plat::Ref<Player> player_instance;

  float extra_effect_time = 0;

  void Attack() override;
  void DealDamage(float damage) override;
  // Damage from a thing of the world (an enemy, a trap, a chest): the character's own damage
  // rule applies, and a hit that takes health names `source` as what hurt the player last.
  void DealDamageFrom(const plat::Object* source, float damage);
  // The object name of what last took health ("Enemy_Skeleton", "Trap_Spike"), or "".
  const std::string& LastHurtBy() const { return last_hurt_by_; }
  void SetWeapon(const std::string& event);
  void PlayAttackSound();

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

  int CoinValue() const { return coin_val; }
  // The joystick the character moves by (empty before its first frame and once it is gone).
  plat::Joystick* MovementStick() const { return joystick.get(); }

 protected:
  void CheckHealth() override;
  void SpawnBlood() override;
  void PlayerMovement();
  void Player_Death();
  // The player's hit: pain sound, hit effect, then the fighter's own damage.
  void TakeHit(float damage);

  int pain_audio_index = 1;
  plat::Ref<plat::Joystick> joystick;  // the level's on-screen stick; empty once it is gone
  plat::Animator* player_hit_effect = nullptr;

 private:
  plat::Ref<plat::Object> weapon;
  plat::Ref<plat::Object> light2d;
  plat::Ref<plat::Object> shadow;
  int coin_val = 1;
  bool dying_ = false;
  std::string last_hurt_by_;
};
