#pragma once
// Wall cells and lights of the dungeon: breakable walls that the player's attacks wear down,
// random variant looks for wall cells, and flickering 2D lights such as torches.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace plat {
class Animator;
class Light2D;
}  // namespace plat

class Wall : public plat::Behaviour {
 public:
  float wall_health = 0;

  // A hit of the player's melee weapon or projectile.
  void DealDamage(float damage);

  void Awake() override;
  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  // The look for the health left: damage_looks[0] while whole, later ones as hits wear the
  // wall down, so a player sees how close it is to falling.
  static size_t DamageLook(float health, float full_health, size_t looks);

 private:
  void ShowDamage();

  plat::Animator* anim = nullptr;
  std::vector<std::string> damage_looks;  // template data, whole to nearly fallen
  float full_health_ = 0;
};

class Wall_Generation : public plat::Behaviour {
 public:
  void Awake() override;
  void LoadFields(plat::Fields& f) override;

  // The shared variant rule of wall and floor cells: with chance `variaty_prob` the object's
  // sprite becomes one of `sprites`, picked uniformly.
  static void VaryLook(plat::Object* cell, float variaty_prob, const std::vector<std::string>& sprites);

 private:
  float variaty_prob = 0;
  std::vector<std::string> sprites;
};

class Light_Flicker : public plat::Behaviour {
 public:
  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine Flicker();

  float flicker_speed = 0.1f;
  plat::Light2D* _light = nullptr;
};
