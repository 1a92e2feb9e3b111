#pragma once
// The base of every enemy: walks the corridors of its chunk along one of four directions until
// that way is blocked, then picks a new free one at random; its four direction sensors report
// which ways are free. At 0 health it plays a death sound, scores, bleeds and goes.
#include <array>
#include <string>

#include "actors/entity.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

class Enemy : public Entity {
 public:
  // Direction numbers: 0 up ('w'), 1 left ('a'), 2 down ('s'), 3 right ('d'); -1 none yet.
  static constexpr int kNone = -1;

  int kill_score = 0;
  // Written by the sensors: which directions are free now.
  std::array<bool, 4> can_move_directions{};

  // Enemies whose death rule has run, for the headless summary.

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LoadFields(plat::Fields& f) override;

  int CurrentDirection() const { return currentDirection; }
  bool SelectingDirection() const { return selected_dir; }

 protected:
  void CheckHealth() override;
  void PlayDeathSound();
  void CheckCurrentDirectionAvailability();
  void SelectDirection();
  void EnemyMovement();
  plat::Routine WaitForStart();

 private:
  plat::Ref<plat::Object> dir_a;
  plat::Ref<plat::Object> dir_d;
  int currentDirection = kNone;
  bool selected_dir = false;
  // The last choice found no free way: the enemy stands and chooses again next frame.
  bool choice_pending_ = false;
};
