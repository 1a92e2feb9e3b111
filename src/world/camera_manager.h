#pragma once
// The scrolling camera: still until the start trigger is touched, then moving right at a
// speed that rises by 1 each time the score reaches a multiple of a step.
#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class CameraManager : public plat::Behaviour {
 public:
  static plat::Ref<CameraManager> cameraManager_instance;

  bool start_camera_movement = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  float MovementSpeed() const { return movement_speed; }
  plat::Vec2 ScreenSize() const { return screen_size; }
  // The limit collider beyond the view's right edge (none when the scene has none).
  plat::Object* LimitCollider() const { return limit_col_tra.get(); }

 private:
  void SetCollider_Positions();
  void CameraMovement();
  void ChangeSpeed();

  float initial_movement_speed = 0;
  float max_movement_speed = 0;
  int score_mudulo = 10;
  plat::Ref<plat::Object> camera_col_tra;
  plat::Ref<plat::Object> gameOver_col_tra;
  plat::Ref<plat::Object> limit_col_tra;
  plat::Vec2 screen_size;
  plat::Vec3 camera_pos;
  float movement_speed = 0;
  bool can_increase_speed = true;
};
