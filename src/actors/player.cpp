/*
 * Turns joystick input into movement and handles the player's attacks, hits, pick-ups and death.
 * Movement runs in the fixed step, while health is judged in the inherited Update, so a hit or a
 * drink changes health at once but death and the cap follow later. A hit passes through the
 * overridable damage rule, then the pain effects, then the shared subtraction. Death ends the run,
 * hides the character and removes this component after a short delay, while the object itself is
 * left in place.
 */
#include "actors/player.h"

#include <cmath>

#include "hazards/elixr.h"
#include "hud/hit_feedback.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/render/scene_view.h"
#include "platform/core/singleton.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"

plat::Ref<Player> Player::player_instance;

namespace {
std::string SelectedCharacter() { return Prefs::EquippedCharacter(plat::PrefStore::Instance()); }
}  // namespace

Player::Player() {
  On("SetWeapon", [this](const std::string& p) { SetWeapon(p); });
  On("PlayAttackSound", [this](const std::string&) { PlayAttackSound(); });
}

void Player::Awake() { plat::RegisterSceneInstance(player_instance, this); }

void Player::Start() {
  Entity::Start();
  joystick = plat::UI::FindJoystick();
  if (!joystick) plat::LogError("The level has no on-screen joystick: the character cannot move");
  if (plat::Object* effect = plat::Eng().FindWithTag("Player_hit_effect"))
    player_hit_effect = effect->GetComponent<plat::Animator>();
  // Set once at the start from the equipped character: the lizard banks 2 for a coin where others
  // bank 1.
  if (SelectedCharacter() == "lizard") coin_val = 2;
  if (SelectedCharacter() == "wizard") extra_effect_time = 3;
}

void Player::FixedUpdate() {
  Entity::FixedUpdate();
  PlayerMovement();
}

void Player::PlayerMovement() {
  const plat::Joystick* stick = joystick.get();
  const float h = stick ? stick->Horizontal() : 0.f;
  const float v = stick ? stick->Vertical() : 0.f;
  is_running = h != 0 || v != 0;
  if (anim) anim->SetBool("run", is_running);
  // With h at 0 neither line applies, so moving straight up or down keeps the last facing.
  if (h > 0) object->SetRotationY(0);
  if (h < 0) object->SetRotationY(180);
  plat::Vec2 velocity;
  if (is_running) {
    // Dividing by the length makes any tilt give full speed: a stick at (0.3, 0.4) has length 0.5
    // and yields (0.6, 0.8) times entity_speed. The is_running test rules out a division by zero.
    const float len = std::sqrt(h * h + v * v);
    velocity = {h / len * entity_speed, v / len * entity_speed};
  }
  if (rb) rb->SetVelocity(velocity);
}

void Player::Attack() {
  // A dead character stays reachable through the singleton, but it does not swing.
  if (dying_) return;
  Entity::Attack();
  if (plat::Object* w = weapon.get()) w->SetActive(true);
}

void Player::SetWeapon(const std::string& event) {
  if (plat::Object* w = weapon.get()) w->SetActive(plat::EventFlag(event));
}

void Player::PlayAttackSound() { PlayRegisteredSound("Attack_" + SelectedCharacter()); }

// The sound and effects play before the base checks can_take_damage, so callers must test that
// flag first or an ignored hit would still be heard.
void Player::TakeHit(float damage) {
  PlayRegisteredSound("Pain_" + std::to_string(pain_audio_index));
  if (player_hit_effect) player_hit_effect->SetTrigger("trigger");
  HitFeedback::PlayerHurt(object->Position());
  Entity::DealDamage(damage);
}

void Player::DealDamage(float damage) {
  if (!can_take_damage) return;
  TakeHit(damage);
}

void Player::DealDamageFrom(const plat::Object* source, float damage) {
  // Comparing health before and after lets a subclass's damage rule decide; an ignored hit leaves
  // the earlier name in place.
  const float before = entity_health;
  DealDamage(damage);
  if (source && entity_health < before) last_hurt_by_ = source->name;
}

void Player::OnTriggerEnter(plat::Collider* other) {
  plat::Object* o = other->object;
  if (o->tag == "Coin") {
    PlayRegisteredSound("Coin_1");
    HitFeedback::CoinTaken(o->Position());
    plat::Eng().Destroy(o);
    if (LevelManager* level = LevelManager::levelManager_instance.get()) level->AddScore(1);
    // The run's score rises by 1 whatever the character; coin_val affects just the stored coins.
    Prefs::AddCoins(plat::PrefStore::Instance(), coin_val);
  }
  if (o->tag == "Elixr") {
    Elixr* elixr = o->GetComponent<Elixr>();
    if (!elixr) {
      plat::LogError("The pick-up \"" + o->name + "\" is tagged Elixr but has no Elixr");
      return;
    }
    PlayRegisteredSound("Drinking");
    if (elixr->type != Elixr::Type::Health) {
      // A timed elixir is detached and kept, since its own component runs the effect; a health
      // elixir is used up at once below.
      o->SetParent(nullptr);
      if (auto* timed = dynamic_cast<Elixr_Coroutine*>(elixr))
        timed->StartEffect();
      else
        plat::LogError("The timed elixir \"" + o->name + "\" has no Elixr_Coroutine");
      return;
    }
    // The sum may pass the maximum until the next Update trims it: 4 of 5 plus an effect of 3
    // gives 7, then 5. At full health the elixir is still consumed.
    if (entity_health != max_entity_health) entity_health += elixr->effect_number;
    plat::Eng().Destroy(o);
  }
}

void Player::CheckHealth() {
  if (entity_health > 0) return;
  entity_health = 0;
  SpawnBlood();
  // The level hears of the death before the character is taken apart.
  if (LevelManager* level = LevelManager::levelManager_instance.get()) level->GameOver();
  Player_Death();
}

void Player::Player_Death() {
  if (plat::Object* w = weapon.get(); w && w->ActiveSelf()) w->SetActive(false);
  if (plat::Object* l = light2d.get()) l->SetActive(false);
  if (plat::Object* s = shadow.get()) s->SetActive(false);
  // A swing asked for in the same frame would play its clip without the behaviour's handlers.
  if (anim) anim->ResetTrigger("attack");
  Player* self = player_instance.get();
  plat::Object* body = self ? self->object : object;
  if (auto* sprite = body->GetComponent<plat::SpriteRenderer>()) sprite->enabled = false;
  // With its box colliders off, the body that stays behind no longer takes part in contacts
  // through them.
  for (plat::BoxCollider* c : body->GetComponents<plat::BoxCollider>()) c->SetEnabled(false);
  // The death sequence repeats every frame until the behaviour goes; remove it once.
  if (!dying_) {
    dying_ = true;
    plat::Eng().DestroyComponent(this, 0.1f);
  }
}

// Unlike the base rule, this gives the blood no parent.
void Player::SpawnBlood() {
  if (blood_object.empty()) return;
  plat::Eng().Instantiate(blood_object, object->Position());
}

void Player::LoadFields(plat::Fields& f) {
  Entity::LoadFields(f);
  f.ObjectRef("weapon", weapon);
  f.ObjectRef("light2d", light2d);
  f.ObjectRef("shadow", shadow);
  f.Get("pain_audio_index", pain_audio_index);
  // The index becomes part of a sound name, from Pain_1 to Pain_5.
  if (pain_audio_index < 1 || pain_audio_index > 5) f.Error("pain_audio_index", "must be 1 to 5");
}
