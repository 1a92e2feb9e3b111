#include "actors/player.h"

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/singleton.h"

plat::Ref<Player> Player::player_instance;

void Player::Awake() { plat::RegisterSceneInstance(player_instance, this); }

void Player::DealDamage(int damage) {
  if (!can_take_damage) return;
  entity_health -= damage;
}

void Player::LoadFields(plat::Fields& f) {
  f.Get("entity_health", entity_health);
  f.Get("can_take_damage", can_take_damage);
}

GLOOMRUN_COMPONENT(Player);
