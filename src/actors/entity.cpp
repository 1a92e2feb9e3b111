/*
 * Holds the health, attack and damage rules that fighters share. Damage only lowers health; the
 * next Update acts on it, first checking for death and then trimming any excess above the maximum.
 * Animation events set the attack flags by name.
 */
#include "actors/entity.h"

#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"

Entity::Entity() {
  On("Set_Is_Attacking", [this](const std::string& p) { Set_Is_Attacking(p); });
  On("Set_Attacked", [this](const std::string& p) { Set_Attacked(p); });
}

void Entity::Start() {
  // Needs the loaded fields: health starts full, and the speed and damage defaults are copied
  // before bonuses can change them.
  entity_health = max_entity_health;
  rb = object->GetComponent<plat::Body>();
  anim = object->GetComponent<plat::Animator>();
  default_speed = entity_speed;
  default_damage = entity_damage;
}

void Entity::Update() {
  CheckHealth();
  MaxHealth();
}

void Entity::Attack() {
  is_attacking = true;
  if (anim) anim->SetTrigger("attack");
}

void Entity::DealDamage(float damage) {
  if (!can_take_damage) return;
  if (anim) anim->SetTrigger("hit");
  entity_health -= damage;
}

void Entity::CheckHealth() {
  if (entity_health > 0) return;
  entity_health = 0;
  // Health stays at 0 or below during this delay, so the check may run again before the object
  // goes.
  plat::Eng().Destroy(object, 0.05f);
}

void Entity::MaxHealth() {
  if (entity_health > max_entity_health) entity_health = max_entity_health;
}

void Entity::SpawnBlood() {
  if (blood_object.empty()) return;
  plat::Object* blood = plat::Eng().Instantiate(blood_object, object->Position());
  if (blood) blood->SetParent(object->Root());
}

void Entity::LoadFields(plat::Fields& f) {
  f.Get("max_entity_health", max_entity_health);
  f.Get("entity_speed", entity_speed);
  f.Get("entity_damage", entity_damage);
  f.Template("blood_object", blood_object);
}
