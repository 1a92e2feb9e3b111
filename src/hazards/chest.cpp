/*
 * Damage only lowers a chest's health; the chest reacts in its next Update, where Check_Health
 * fires the "open" trigger once and latches it with can_play_anim. The treasure chest overrides
 * Check_Health to add a payout with a latch of its own. The mimic also overrides Update to look
 * for a player to bite, and its OpenState event resets both health and latch so the cycle can
 * repeat.
 */
#include "hazards/chest.h"

#include <cmath>

#include "actors/player.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "run/audio_manager.h"

namespace {
constexpr float kMaxCoins = 1000;  // a sane bound on one payout

}  // namespace

// ---- Chest ----

void Chest::Start() { anim = object->GetComponent<plat::Animator>(); }

void Chest::Update() { Check_Health(); }

void Chest::DealDamage(float damage) { chest_health -= damage; }

void Chest::Check_Health() {
  // Health stays at or below 0 after the opening, so without the latch the trigger would be set
  // again every frame.
  if (chest_health > 0 || !can_play_anim) return;
  can_play_anim = false;
  if (anim) anim->SetTrigger("open");
}

void Chest::LoadFields(plat::Fields& f) { f.Get("chest_health", chest_health); }

// ---- Chest_Enemy ----

Chest_Enemy::Chest_Enemy() { On("OpenState", [this](const std::string&) { OpenState(); }); }

void Chest_Enemy::Update() {
  Check_Health();
  CheckPlayer();
}

void Chest_Enemy::Check_Health() {
  // Must come before the base call, which clears can_play_anim and would leave the sound unplayed.
  if (chest_health <= 0 && can_play_anim) PlayRegisteredSound("Chest_Enemy");
  Chest::Check_Health();
}

void Chest_Enemy::CheckPlayer() {
  const plat::Vec2 centre = object->Position().xy();
  const bool near = !plat::OverlapBoxAll(centre, {kBiteBox, kBiteBox}, 0, player_mask).empty();
  if (!near || !can_give_damage) return;
  // One bite for each OpenState: the flag starts false, so a mimic that has not opened does no
  // harm.
  can_give_damage = false;
  if (Player* player = Player::player_instance.get()) player->DealDamageFrom(object, chest_damage);
}

// Called by the opening clip: ready to bite, and to be hit open again.
void Chest_Enemy::OpenState() {
  can_give_damage = true;
  // Health has to rise along with the latch, or the next Update would open the mimic again without
  // a hit.
  chest_health = 1;
  can_play_anim = true;
}

void Chest_Enemy::LoadFields(plat::Fields& f) {
  Chest::LoadFields(f);
  f.Get("chest_damage", chest_damage);
  f.Mask("player_mask", player_mask);
}

// ---- Chest_Treasure ----

void Chest_Treasure::Check_Health() {
  Chest::Check_Health();
  if (chest_health > 0 || spawned_spawnables) return;
  PlayRegisteredSound("Treasure_1");
  spawned_spawnables = true;
  const int a = int(coin_spawn_range.x), b = int(coin_spawn_range.y);
  const int n = plat::Random::Range(a, b);
  // A count of 0 or less, or an empty template, pays nothing, yet the chest still counts as paid
  // out.
  for (int i = 0; i < n && !coin_object.empty(); ++i) plat::Eng().Instantiate(coin_object, object->Position());
  plat::Object* holder = box_collider.get();
  if (auto* box = holder ? holder->GetComponent<plat::BoxCollider>() : nullptr)
    box->SetEnabled(false);
  else
    plat::LogError("Chest \"" + object->name + "\" has no box collider to switch off after its payout");
}

void Chest_Treasure::LoadFields(plat::Fields& f) {
  Chest::LoadFields(f);
  f.Get("coin_spawn_range", coin_spawn_range);
  // Negated so that NaN, which fails every comparison, is reported as well.
  if (!(std::fabs(coin_spawn_range.x) <= kMaxCoins && std::fabs(coin_spawn_range.y) <= kMaxCoins))
    f.Error("coin_spawn_range", "must lie within -" + std::to_string(int(kMaxCoins)) + " and " + std::to_string(int(kMaxCoins)));
  f.Template("coin_object", coin_object);
  f.ObjectRef("box_collider", box_collider);
}
