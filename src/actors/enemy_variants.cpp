/*
 * Gives six enemy types their own attacks, deaths and spawns on top of the shared walking
 * behaviour. The overrides of Update, Start and LoadFields call the base version first, so
 * movement choice and the health check run before a variant's own step. Timed behaviour lives in
 * routines: a flag is set when a cycle begins and cleared after the last wait, which keeps the
 * per-frame calls from starting a second cycle. Templates and object references come from the
 * loaded fields, and missing required ones are reported while loading.
 */
#include "actors/enemy_variants.h"

#include <cmath>

#include "actors/player.h"
#include "actors/projectile.h"
#include "hud/hit_feedback.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "run/level_manager.h"

namespace {
// An empty name counts as missing, so this has to run after the field has been read into value.
void RequireTemplate(plat::Fields& f, const char* name, const std::string& value) {
  if (value.empty()) f.Error(name, "required: a template");
}
void RequireRef(plat::Fields& f, const char* name) {
  if (!f.Has(name)) f.Error(name, "required: an object of this template");
}
}  // namespace

// ---------------------------------------------------------------- assassin

void Enemy_Assasin::Update() {
  Enemy::Update();
  // Detection goes first because the ray step reads the detected_player flag it sets, so both work
  // on the same frame's result.
  Detect_Player();
  Send_Raycast_To_Player();
}

void Enemy_Assasin::Detect_Player() {
  plat::Object* centre = player_detect_center.get();
  // Without a detection centre the circle is drawn around the enemy itself.
  const plat::Vec2 at = (centre ? centre : object)->Position().xy();
  detected_player = !plat::OverlapCircleAll(at, player_detect_radius, player_layermask).empty();
}

// Shoots when nothing blocks the straight line from the detection centre to the player.
void Enemy_Assasin::Send_Raycast_To_Player() {
  if (!detected_player) return;
  Player* player = Player::player_instance.get();
  if (!player) return;
  // The difference points from the player to the assassin, so the ray and the shot both negate it.
  // With the assassin at (4, 0) and the player at (1, 0), d is (1, 0) and the ray runs along (-1,
  // 0) for a distance of 3.
  const plat::Vec3 diff = object->Position() - player->object->Position();
  const float len3 = std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
  const plat::Vec2 d = len3 > 0 ? plat::Vec2{diff.x / len3, diff.y / len3} : plat::Vec2{};
  const float distance = std::sqrt(diff.x * diff.x + diff.y * diff.y);
  plat::Object* centre = player_detect_center.get();
  const plat::Vec2 origin = (centre ? centre : object)->Position().xy();
  // A ray of no length (the player on the assassin's spot) meets nothing.
  const bool blocked =
      distance > 0 && (d.x != 0 || d.y != 0) && plat::Raycast(origin, d * -1.f, distance, obstacle_layermasks).collider;
  if (!blocked) Attack(d);
}

void Enemy_Assasin::Attack(plat::Vec2 d) {
  // Asked again on every frame with a clear line; requests during the cooldown are dropped, not
  // queued.
  if (can_attack) StartRoutine(Attack_IEnum(d));
}

plat::Routine Enemy_Assasin::Attack_IEnum(plat::Vec2 d) {
  // Closed before the shot is made and reopened after the wait, so a shot that could not be
  // created still costs a full cooldown.
  can_attack = false;
  if (plat::Object* shot = plat::Eng().Instantiate(projectile_object, object->Position())) {
    if (auto* p = shot->GetComponent<Projectile_Enemy>())
      p->SetProjectile(entity_damage, -d.x, -d.y);
    else
      plat::LogError("The assassin's shot \"" + projectile_object + "\" has no Projectile_Enemy");
  }
  co_await plat::Wait(attack_cool_down);
  can_attack = true;
}

void Enemy_Assasin::LoadFields(plat::Fields& f) {
  Enemy::LoadFields(f);
  f.ObjectRef("player_detect_center", player_detect_center);
  f.Mask("player_layermask", player_layermask);
  f.Mask("obstacle_layermasks", obstacle_layermasks);
  f.Get("player_detect_radius", player_detect_radius);
  f.Template("projectile_object", projectile_object);
  f.Get("attack_cool_down", attack_cool_down);
  RequireRef(f, "player_detect_center");
  RequireTemplate(f, "projectile_object", projectile_object);
}

// ---------------------------------------------------------------- muddy

// Dies into small ones on its spot; each of them scores when it dies, the muddy itself does not.
void Enemy_Muddy::CheckHealth() {
  // Replaces the base death rule entirely. The muddy still counts as a kill, so one that leaves 3
  // small ones can add 4 kills in all. With a spawn number of 0 it simply disappears.
  if (entity_health > 0) return;
  entity_health = 0;
  if (LevelManager* level = LevelManager::levelManager_instance.get()) ++level->stats.kills;
  PlayDeathSound();
  HitFeedback::EnemyKilled(object->Position(), object->name);
  for (int i = 0; i < mini_muddy_spawn_no; ++i) plat::Eng().Instantiate(mini_muddy_object, object->Position());
  plat::Eng().Destroy(object);
}

void Enemy_Muddy::LoadFields(plat::Fields& f) {
  Enemy::LoadFields(f);
  f.Template("mini_muddy_object", mini_muddy_object);
  f.Get("mini_muddy_spawn_no", mini_muddy_spawn_no);
  RequireTemplate(f, "mini_muddy_object", mini_muddy_object);
}

// ---------------------------------------------------------------- necro

void Enemy_Necro::Update() {
  Enemy::Update();
  Attack();
}

// A new cycle starts as soon as the last one has ended (and its latch is open again).
void Enemy_Necro::Attack() {
  // damage_col_enabled is true for the whole cycle, including the wait before the area comes on,
  // so it does not tell whether the area is active. An attacked flag set through the entity's
  // event also holds back a new cycle.
  if (attacked || damage_col_enabled) return;
  damage_col_enabled = true;
  StartRoutine(Attack_Enum(plat::Random::Range(min_attack_time, max_attack_time)));
}

// With a drawn time of 3 and an attack_wait_time of 1, the area comes on after 3 seconds and goes
// off after 4. The reference is looked up again after each wait because the area may have gone
// meanwhile.
plat::Routine Enemy_Necro::Attack_Enum(float time) {
  co_await plat::Wait(time);
  if (plat::Object* area = damage_collider.get()) area->SetActive(true);
  co_await plat::Wait(attack_wait_time);
  if (plat::Object* area = damage_collider.get()) area->SetActive(false);
  damage_col_enabled = false;
  attacked = false;
}

void Enemy_Necro::LoadFields(plat::Fields& f) {
  Enemy::LoadFields(f);
  f.ObjectRef("damage_collider", damage_collider);
  f.Get("min_attack_time", min_attack_time);
  f.Get("max_attack_time", max_attack_time);
  f.Get("attack_wait_time", attack_wait_time);
  RequireRef(f, "damage_collider");
}

// ---------------------------------------------------------------- armed enemies

Enemy_With_Weapon::Enemy_With_Weapon() {
  On("SetWeapon", [this](const std::string& p) { SetWeapon(p); });
}

// Only shows the weapon; hiding it is left to the SetWeapon event with a false flag.
void Enemy_With_Weapon::Attack() {
  Entity::Attack();
  if (plat::Object* w = weapon.get()) w->SetActive(true);
}

void Enemy_With_Weapon::SetWeapon(const std::string& event) {
  if (plat::Object* w = weapon.get()) w->SetActive(plat::EventFlag(event));
}

void Enemy_With_Weapon::LoadFields(plat::Fields& f) {
  Enemy::LoadFields(f);
  f.ObjectRef("weapon", weapon);
  // The flag is settled in the constructors, before fields are loaded, which lets a subclass make
  // the weapon optional.
  if (weapon_required_) RequireRef(f, "weapon");
}

// Health is merely reduced here and death is decided in a later Update, so the killing blow
// summons a goblin too.
void Enemy_OrcShaman::DealDamage(float damage) {
  Entity::DealDamage(damage);
  if (plat::Object* w = weapon.get()) w->SetActive(true);
  plat::Eng().Instantiate(goblin_object, object->Position());
}

void Enemy_OrcShaman::LoadFields(plat::Fields& f) {
  Enemy_With_Weapon::LoadFields(f);
  f.Template("goblin_object", goblin_object);
  RequireTemplate(f, "goblin_object", goblin_object);
}

// ---------------------------------------------------------------- zombie

void Enemy_Zombie::Start() {
  Enemy::Start();
  StartRoutine(Spawner());
}

// For as long as the zombie lives, with no limit on what it leaves behind.
plat::Routine Enemy_Zombie::Spawner() {
  co_await plat::Wait(plat::Random::Range(min_spawn_duration, max_spawn_duration));
  plat::Eng().Instantiate(spawn_object, object->Position());
  // This pause keeps successive spawns apart even if both durations are 0. With durations of 2 and
  // 4, the gap between spawns is about 2.1 to 4.1 seconds.
  co_await plat::Wait(0.1f);
  StartRoutine(Spawner());
}

void Enemy_Zombie::LoadFields(plat::Fields& f) {
  Enemy::LoadFields(f);
  f.Template("spawn_object", spawn_object);
  f.Get("min_spawn_duration", min_spawn_duration);
  f.Get("max_spawn_duration", max_spawn_duration);
  RequireTemplate(f, "spawn_object", spawn_object);
}
