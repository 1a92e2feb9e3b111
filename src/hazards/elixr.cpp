/*
 * A timed elixir runs as one coroutine: it hides the object, adds effect_number to the player's
 * damage or speed, waits, subtracts the same amount and destroys the object. The hidden object has
 * to outlive the boost, since the routine still reads its fields after the wait. A Health type
 * gets no boost from this routine.
 */
#include "hazards/elixr.h"

#include "actors/player.h"
#include "hud/level_gui.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/scene_view.h"

void Elixr::LoadFields(plat::Fields& f) {
  f.Enum("type", type, {{"Health", Type::Health}, {"Speed", Type::Speed}, {"Power", Type::Power}});
  f.Get("effect_number", effect_number);
}

void Elixr_Coroutine::LoadFields(plat::Fields& f) {
  Elixr::LoadFields(f);
  f.Get("effect_time", effect_time);
}

void Elixr_Coroutine::Start() { AddExtraEffectTime(); }

void Elixr_Coroutine::AddExtraEffectTime() {
  // Start and StartEffect both come here, in either order; with a time of 5 and a bonus of 2 the
  // result stays 7, not 9.
  if (extra_time_added_) return;
  extra_time_added_ = true;
  if (Player* player = Player::player_instance.get()) effect_time += player->extra_effect_time;
}

// An elixir placed under the player can be taken in the physics step before its first frame.
void Elixr_Coroutine::StartEffect() {
  AddExtraEffectTime();
  StartRoutine(StartEffect_enum());
}

void Elixr_Coroutine::DisableObject() {
  if (auto* box = object->GetComponent<plat::BoxCollider>()) box->SetEnabled(false);
  if (auto* sprite = object->GetComponent<plat::SpriteRenderer>()) sprite->enabled = false;
}

plat::Routine Elixr_Coroutine::StartEffect_enum() {
  DisableObject();
  Player* player = Player::player_instance.get();
  LevelGUI* gui = LevelGUI::levelGUI_instance.get();
  if (player && type == Type::Power) {
    // Added rather than set, so boosts overlap cleanly: damage 5 with two elixirs of 2 goes to 7,
    // then 9, and returns to 5 whichever ends first.
    player->entity_damage += effect_number;
    if (gui) gui->Elixr_Fields(Type::Power, effect_time);
  } else if (player && type == Type::Speed) {
    player->entity_speed += effect_number;
    if (gui) gui->Elixr_Fields(Type::Speed, effect_time);
  }
  co_await plat::Wait(effect_time);
  // The player may be gone by now (end of the level): only a live one is changed back.
  if (Player* p = Player::player_instance.get()) {
    if (type == Type::Power) p->entity_damage -= effect_number;
    if (type == Type::Speed) p->entity_speed -= effect_number;
  }
  co_await plat::Wait(0.1f);
  plat::Eng().Destroy(object);
}
