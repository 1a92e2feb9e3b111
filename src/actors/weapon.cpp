#include "actors/weapon.h"

#include "actors/entity.h"
#include "actors/player.h"
#include "platform/collider.h"
#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/log.h"

// Each target kind takes the player's damage through its own damage operation.
void Weapon::OnTriggerEnter(plat::Collider* other) {
  Player* player = Player::player_instance.get();
  if (!player) return;
  plat::Object* o = other->object;
  if (o->tag == "Enemy" && !player->attacked) {
    player->attacked = true;
    if (auto* enemy = o->GetComponent<Entity>())
      enemy->DealDamage(player->entity_damage);
    else
      plat::LogError("\"" + o->name + "\" is tagged Enemy but has no fighter behaviour");
  }
}

void DamageCollider::Awake() {
  plat::Object* o = my_enemy_object.get();
  my_enemy = o ? o->GetComponent<Entity>() : nullptr;
  if (!my_enemy) plat::LogError("DamageCollider on \"" + object->name + "\" has no enemy to stand for");
}

void DamageCollider::OnTriggerEnter(plat::Collider* other) {
  if (other->object->tag != "Player") return;
  Player* player = Player::player_instance.get();
  if (!my_enemy || !player || my_enemy->attacked) return;
  if (!player->can_take_damage) return;
  my_enemy->attacked = true;
  my_enemy->Attack();
  player->DealDamage(my_enemy->entity_damage);
}

void DamageCollider::LoadFields(plat::Fields& f) { f.ObjectRef("my_enemy", my_enemy_object); }

GLOOMRUN_COMPONENT(Weapon);
GLOOMRUN_COMPONENT(DamageCollider);
