#pragma once
// Elixirs: a health elixir heals at once when taken; a speed or power elixir boosts the
// player for a time, shows its countdown on the HUD, then takes the boost back.
#include "platform/core/behaviour.h"

class Elixr : public plat::Behaviour {
 public:
  enum class Type { Health = 0, Speed = 1, Power = 2 };
  Type type = Type::Health;
  float effect_number = 1;
  void LoadFields(plat::Fields& f) override;
};

class Elixr_Coroutine : public Elixr {
 public:
  float effect_time = 0;

  void StartEffect();
  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine StartEffect_enum();
  void DisableObject();
  // Adds the player's bonus time once, before the first frame (or at a pick-up that comes
  // before it).
  void AddExtraEffectTime();
  bool extra_time_added_ = false;
};
