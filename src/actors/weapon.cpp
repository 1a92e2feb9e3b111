/*
 * Turns trigger overlaps into damage, both from the player and to the player. Weapon uses
 * player->attacked as its latch and DamageCollider uses enemy->attacked: a hit needs the latch
 * clear and then sets it, and neither class clears it here. DamageCollider also needs LoadFields
 * to have filled its object reference before Awake looks up the Enemy on it.
 */
#include "actors/weapon.h"

#include "actors/enemy.h"
#include "actors/player.h"
#include "hazards/chest.h"
#include "hud/hit_feedback.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "world/wall.h"

// Each target kind takes the player's damage through its own damage operation.
void Weapon::OnTriggerEnter(plat::Collider* other) {
  Player* player = Player::player_instance.get();
  if (!player) return;
  plat::Object* o = other->object;
  if (o->tag == "Breakable_Wall" && !player->attacked) {
    // Set before the component lookup, so an object with the tag but no Wall still uses up the
    // swing.
    player->attacked = true;
    if (auto* wall = o->GetComponent<Wall>())
      wall->DealDamage(player->entity_damage);
    else
      plat::LogError("\"" + o->name + "\" is tagged Breakable_Wall but has no Wall");
  }
  if (o->tag == "Enemy" && !player->attacked) {
    player->attacked = true;
    if (auto* enemy = o->GetComponent<Enemy>()) {
      enemy->DealDamage(player->entity_damage);
      // Health is read after the damage, so the hit feedback plays for a survivor and not for a
      // killing blow.
      if (enemy->entity_health > 0) HitFeedback::EnemyHit(o->Position());
    }
    else
      plat::LogError("\"" + o->name + "\" is tagged Enemy but has no Enemy");
  }
  if (o->tag == "Chest" && !player->attacked) {
    player->attacked = true;
    if (auto* chest = o->GetComponent<Chest>())
      chest->DealDamage(player->entity_damage);
    else
      plat::LogError("\"" + o->name + "\" is tagged Chest but has no Chest");
  }
}

void DamageCollider::Awake() {
  plat::Object* o = my_enemy_object_.get();
  my_enemy = o ? o->GetComponent<Enemy>() : nullptr;
  if (!my_enemy.get()) plat::LogError("DamageCollider on \"" + object->name + "\" has no enemy to stand for");
}

void DamageCollider::OnTriggerEnter(plat::Collider* other) {
  if (other->object->tag != "Player") return;
  Player* player = Player::player_instance.get();
  Enemy* enemy = my_enemy.get();
  if (!enemy || !player || enemy->attacked) return;
  // Tested before the latch is set, so touching a player who can't be hurt doesn't spend the
  // enemy's attack.
  if (!player->can_take_damage) return;
  enemy->attacked = true;
  enemy->Attack();
  player->DealDamageFrom(enemy->object, enemy->entity_damage);
}

void DamageCollider::LoadFields(plat::Fields& f) {
  f.ObjectRef("my_enemy", my_enemy_object_);
  if (!f.Has("my_enemy")) f.Error("my_enemy", "required: the enemy this collider stands for");
}
