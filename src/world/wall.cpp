/*
 * Drives breakable walls, a one-time random sprite swap for cells, and a light that pulses between
 * two intensities. A hit lowers a wall's health and updates its sprite at once, while the collapse
 * is left to Update. A wall's fields have to be loaded before its Awake, which copies the starting
 * health that wear is measured against.
 */
#include "world/wall.h"

#include <algorithm>

#include "platform/render/animator.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/graphics_quality.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "platform/render/scene_view.h"
#include "hud/hit_feedback.h"
#include "run/audio_manager.h"

void Wall::Awake() { full_health_ = wall_health; }

void Wall::Start() { anim = object->GetComponent<plat::Animator>(); }

void Wall::DealDamage(float damage) {
  if (anim) anim->SetTrigger("hit");
  wall_health -= damage;
  ShowDamage();
}

size_t Wall::DamageLook(float health, float full_health, size_t looks) {
  if (looks == 0 || full_health <= 0) return 0;
  // Health above its starting value would make the wear negative, which cannot be cast to an
  // index.
  const float worn = std::clamp((full_health - health) / full_health, 0.0f, 1.0f);
  // Full wear gives an index equal to looks, hence the cap. With 3 looks and a full health of 10,
  // 6 left gives 0.4 * 3 = 1.2, so look 1; 0 left gives 3, capped to 2.
  return std::min(looks - 1, size_t(worn * float(looks)));
}

void Wall::ShowDamage() {
  if (damage_looks.empty()) return;
  const std::string& look = damage_looks[DamageLook(wall_health, full_health_, damage_looks.size())];
  if (auto* sprite = object->GetComponent<plat::SpriteRenderer>()) {
    if (sprite->sprite != look) sprite->SetSprite(look);
  } else {
    plat::LogError("\"" + object->name + "\" has damage looks but no sprite to show them");
  }
}

// The collapse comes on the frame after the emptying hit.
void Wall::Update() {
  if (wall_health > 0) return;
  PlayRegisteredSound("Collapse_1");
  HitFeedback::WallBroken(object->Position(), object->name);
  wall_health = 0;
  plat::Eng().Destroy(object);
}

void Wall::LoadFields(plat::Fields& f) {
  f.Get("wall_health", wall_health);
  f.Get("damage_looks", damage_looks);
}

void Wall_Generation::VaryLook(plat::Object* cell, float variaty_prob, const std::vector<std::string>& sprites) {
  const float r = plat::Random::Range(0.0f, 1.0f);
  // The test is >= so that a chance of 0 never swaps, even when r is exactly 0.
  if (r >= variaty_prob || sprites.empty()) return;
  const std::string& look = sprites[size_t(plat::Random::Range(0, int(sprites.size())))];
  if (auto* sprite = cell->GetComponent<plat::SpriteRenderer>())
    sprite->SetSprite(look);
  else
    plat::LogError("\"" + cell->name + "\" has variant looks but no sprite to show them");
}

void Wall_Generation::Awake() { VaryLook(object, variaty_prob, sprites); }

void Wall_Generation::LoadFields(plat::Fields& f) {
  f.Get("variaty_prob", variaty_prob);
  f.Get("sprites", sprites);
}

void Light_Flicker::Start() {
  _light = object->GetComponent<plat::Light2D>();
  if (!_light) {
    plat::LogError("Light_Flicker on \"" + object->name + "\" has no 2D light to flicker");
    return;
  }
  // A steady light is one of the savings of the lower graphics quality levels.
  if (plat::GraphicsQuality::LightFlicker()) StartRoutine(Flicker());
}

// Up by one step, back down, then a fresh round.
plat::Routine Light_Flicker::Flicker() {
  // flicker_speed is both the intensity step and the wait: at 0.1 the light rises by 0.1, waits
  // 0.1, drops back and waits 0.1 again.
  _light->intensity += flicker_speed;
  co_await plat::Wait(flicker_speed);
  _light->intensity -= flicker_speed;
  co_await plat::Wait(flicker_speed);
  // This round ends once it has started the next, so rounds do not pile up.
  StartRoutine(Flicker());
}

void Light_Flicker::LoadFields(plat::Fields& f) { f.Get("flicker_speed", flicker_speed); }
