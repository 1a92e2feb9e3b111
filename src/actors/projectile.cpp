/*
 * Moves shots and settles what they hit. A shot gets its damage and direction through
 * SetProjectile, moves in Update, and ends in OnTriggerEnter, where the tag of the object it met
 * picks the outcome. The first hit sets dealt_damage, so a shot that overlaps two targets hurts
 * just one.
 */
#include "actors/projectile.h"

#include "actors/enemy.h"
#include "actors/player.h"
#include "hazards/chest.h"
#include "hud/hit_feedback.h"
#include "world/wall.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"

void Projectile::SetProjectile(float damage, float h_, float v_) {
  projectile_damage = damage;
  h = h_;
  v = v_;
  // A shot without a direction waits where it was made, still able to hit, for 3 seconds.
  if (h == 0 && v == 0) plat::Eng().Destroy(object, 3);
}

void Projectile::Update() { ProjectileMovement(); }

void Projectile::ProjectileMovement() {
  // With h at 0.5, v at 0 and a speed of 100, a frame of 0.02 seconds moves the shot 0.5 * 100 *
  // 0.02 = 1 unit.
  object->Translate(plat::Vec3{h, v, 0} * (projectile_speed * plat::Eng().time().delta_time));
}

void Projectile::OnTriggerEnter(plat::Collider* other) {
  if (dealt_damage) return;
  plat::Object* o = other->object;
  Player* player = Player::player_instance.get();
  // Read at impact, not at launch: the player's current damage wins, and the shot's own counts
  // only when there is no player.
  const float damage = player ? player->entity_damage : projectile_damage;
  if (o->tag == "Breakable_Wall") {
    dealt_damage = true;
    // This is the latch Weapon tests, so while it stays set a landed shot also keeps the melee
    // swing from hurting.
    if (player) player->attacked = true;
    if (auto* wall = o->GetComponent<Wall>()) wall->DealDamage(damage);
    plat::Eng().Destroy(object);
  }
  if (o->tag == "Enemy") {
    dealt_damage = true;
    if (player) player->attacked = true;
    if (auto* enemy = o->GetComponent<Enemy>()) {
      enemy->DealDamage(damage);
      if (enemy->entity_health > 0) HitFeedback::EnemyHit(o->Position());
    }
    else
      plat::LogError("\"" + o->name + "\" is tagged Enemy but has no Enemy");
    plat::Eng().Destroy(object);
  }
  if (o->tag == "Chest") {
    dealt_damage = true;
    if (player) player->attacked = true;
    if (auto* chest = o->GetComponent<Chest>()) chest->DealDamage(damage);
    plat::Eng().Destroy(object);
  }
  if (o->tag == "Unbreakable_Wall") plat::Eng().Destroy(object);
}

void Projectile::LoadFields(plat::Fields& f) { f.Get("projectile_speed", projectile_speed); }

void Projectile_Enemy::Update() { ProjectileMovement(); }

void Projectile_Enemy::OnTriggerEnter(plat::Collider* other) {
  if (dealt_damage) return;
  plat::Object* o = other->object;
  if (o->tag == "Player") {
    dealt_damage = true;
    // Unlike the player's shot, this one deals the damage it was given, and it passes itself as
    // the source of the hit.
    if (Player* player = Player::player_instance.get()) player->DealDamageFrom(object, projectile_damage);
    plat::Eng().Destroy(object);
  }
  if (o->tag == "Unbreakable_Wall") plat::Eng().Destroy(object);
}
