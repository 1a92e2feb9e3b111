#pragma once
// One of an enemy's four direction sensors, on a child object one cell away: every frame it
// looks at that cell with two box queries (walls, floor) and reports a change to the enemy
// after a random lag. Each report is its own delayed write; none cancels another.
#include <cstdint>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

class Enemy;

class DirectionCheck : public plat::Behaviour {
 public:
  void Awake() override;
  void Start() override;
  void Update() override { CheckForCollision(); }
  void LoadFields(plat::Fields& f) override;

  int DirIndex() const { return dir_index; }
  bool CollidedWithNothing() const { return collided_with_nothing; }
  float Speed() const { return speed; }

 private:
  void CheckForCollision();
  // The delayed report: a random lag, then the new state reaches the sensor and its enemy.
  void Set_Collision(bool boolean);
  void ApplyCollision(bool boolean);

  char direction_char = 0;
  plat::Ref<plat::Object> my_enemy_object_;
  plat::Ref<Enemy> my_enemy;
  uint32_t wall_layermask = 0;
  uint32_t path_layermask = 0;
  bool draw_gizmos = false;  // editor drawing only
  float speed = 0;
  int dir_index = -1;
  bool collided_with_nothing = true;
};
