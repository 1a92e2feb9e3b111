/*
 * Adds a hurt bonus, a recurring untouchable phase and a projectile attack to the common player.
 * The samurai's phase works through can_take_damage, which the shared damage code tests, so it
 * needs no damage rule of its own. The wizard's cast is driven by a named event, and a routine
 * clears the attacked flag once the cooldown is over.
 */
#include "actors/player_variants.h"

#include "actors/projectile.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"

// ---------------------------------------------------------------- holypig

void Player_HolyPig::Start() {
  Player::Start();
  // Fixed from the starting speed, which leaves room for two raises of 5: a speed of 20 goes to
  // 25, then 30, and stops.
  max_speed = entity_speed + 10;
}

// Each hit taken raises the damage (by the hit, up to max_damage), then the speed by 5 (up to
// max_speed); the bonus stays for the run.
void Player_HolyPig::DealDamage(float damage) {
  if (!can_take_damage) return;
  TakeHit(damage);
  // A hit raises one value, not both. With damage 1 and max_damage 3, hits of 1 give 2 and then 3;
  // the third hit is the first to add speed.
  if (entity_damage < max_damage) {
    entity_damage += damage;
    if (entity_damage > max_damage) entity_damage = max_damage;
  } else if (entity_speed + 5 <= max_speed) {
    entity_speed += 5;
  }
}

void Player_HolyPig::LoadFields(plat::Fields& f) {
  Player::LoadFields(f);
  f.Get("max_damage", max_damage);
}

// ---------------------------------------------------------------- samurai

void Player_Samurai::Start() {
  Player::Start();
  sprite_renderer = object->GetComponent<plat::SpriteRenderer>();
  StartRoutine(Invisibility());
}

// One normal phase, then one black phase in which every hit is ignored; then again.
plat::Routine Player_Samurai::Invisibility() {
  co_await plat::Wait(visible_time);
  can_take_damage = false;
  plat::Tint remembered;
  if (sprite_renderer) {
    // The colour is read anew at each black phase, so a tint applied during the visible time is
    // what comes back afterwards.
    remembered = sprite_renderer->color;
    sprite_renderer->color = plat::Tint{0, 0, 0, 1};
  }
  co_await plat::Wait(invisible_time);
  can_take_damage = true;
  if (sprite_renderer) sprite_renderer->color = remembered;
  StartRoutine(Invisibility());
}

void Player_Samurai::LoadFields(plat::Fields& f) {
  Player::LoadFields(f);
  f.Get("visible_time", visible_time);
  f.Get("invisible_time", invisible_time);
}

// ---------------------------------------------------------------- wizard

Player_Wizard::Player_Wizard() {
  On("SpawnProjectile", [this](const std::string&) { SpawnProjectile(); });
}

// Called by the attack animation at the moment of the cast.
void Player_Wizard::SpawnProjectile() {
  plat::Object* at = projectile_spawn_pos.get();
  plat::Object* shot = plat::Eng().Instantiate(projectile_object, at ? at->Position() : object->Position());
  if (shot) {
    if (auto* p = shot->GetComponent<Projectile>()) {
      // The stick is read at the moment of the cast, not when the attack began; a centred or
      // absent stick passes 0 for both directions.
      const float h = joystick ? joystick->Horizontal() : 0.f;
      const float v = joystick ? joystick->Vertical() : 0.f;
      p->SetProjectile(entity_damage, h, v);
    } else {
      plat::LogError("The wizard's shot \"" + projectile_object + "\" has no Projectile");
    }
  }
  // Started even when no shot was made, so attacked is cleared after the cooldown in either case.
  StartRoutine(Attack_Cooldown());
}

plat::Routine Player_Wizard::Attack_Cooldown() {
  co_await plat::Wait(attack_cooldown);
  attacked = false;
}

void Player_Wizard::LoadFields(plat::Fields& f) {
  Player::LoadFields(f);
  f.Template("projectile_object", projectile_object);
  f.ObjectRef("projectile_spawn_pos", projectile_spawn_pos);
  f.Get("attack_cooldown", attack_cooldown);
  if (projectile_object.empty()) f.Error("projectile_object", "required: the wizard's shot");
  if (!f.Has("projectile_spawn_pos")) f.Error("projectile_spawn_pos", "required: where shots are made");
}
