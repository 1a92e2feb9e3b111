/*
 * Scrolls its object to the right and speeds it up with the LevelManager's score. Start measures
 * the main camera's view once and places the edge objects around it, then sets the starting speed.
 * Each frame moves first and checks the score afterwards, so a rise shows from the next frame.
 */
#include "world/camera_manager.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/render/scene_view.h"
#include "platform/core/singleton.h"
#include "run/level_manager.h"

plat::Ref<CameraManager> CameraManager::cameraManager_instance;

void CameraManager::Awake() { plat::RegisterSceneInstance(cameraManager_instance, this); }

void CameraManager::Start() {
  SetCollider_Positions();
  movement_speed = initial_movement_speed;
}

void CameraManager::Update() {
  CameraMovement();
  ChangeSpeed();
}

void CameraManager::SetCollider_Positions() {
  plat::Camera* cam = plat::Camera::Main();
  if (!cam) {
    plat::LogError("CameraManager: the scene has no main camera; the edge colliders stay where they are");
    return;
  }
  camera_pos = cam->object->Position();
  const float w = float(plat::Camera::ScreenWidth()), h = float(plat::Camera::ScreenHeight());
  const plat::Vec3 origin = cam->ScreenToWorldPoint({0, 0, 0});
  const plat::Vec3 right = cam->ScreenToWorldPoint({w, 0, 0});
  const plat::Vec3 top = cam->ScreenToWorldPoint({0, h, 0});
  // Half the view in world units: edges at x -8 and 8 give 8.
  screen_size.x = (right.xy() - origin.xy()).Length() / 2;
  screen_size.y = (top.xy() - origin.xy()).Length() / 2;
  // The offsets are multiples of each object's own x scale. With the camera at x 0, a half width
  // of 8 and a scale of 0.5, this one lands at -5, inside the left edge, the game over one at -13
  // and the limit at 12, both outside the view.
  if (plat::Object* o = camera_col_tra.get())
    o->SetPosition({camera_pos.x - screen_size.x + 6 * o->LocalScale().x, camera_pos.y, 0});
  if (plat::Object* o = gameOver_col_tra.get())
    o->SetPosition({camera_pos.x - screen_size.x - 10 * o->LocalScale().x, camera_pos.y, 0});
  if (plat::Object* o = limit_col_tra.get())
    o->SetPosition({camera_pos.x + screen_size.x + 8 * o->LocalScale().x, camera_pos.y, 0});
}

void CameraManager::CameraMovement() {
  if (!start_camera_movement) return;
  object->Translate({movement_speed * plat::Eng().time().delta_time, 0, 0});
}

void CameraManager::ChangeSpeed() {
  if (movement_speed >= max_movement_speed) return;
  LevelManager* level = LevelManager::levelManager_instance.get();
  const int score = level ? level->score : 0;
  // Zero is a multiple of every step, so without this the speed would rise before a point is
  // scored.
  if (score == 0) return;
  // Leaving a multiple arms the next rise. With a step of 10, a score resting at 10 raises the
  // speed once, 11 arms it again and 20 raises it once more.
  if (score % score_mudulo != 0) {
    can_increase_speed = true;
  } else if (can_increase_speed) {
    can_increase_speed = false;
    movement_speed += 1;
  }
}

void CameraManager::LoadFields(plat::Fields& f) {
  f.Get("initial_movement_speed", initial_movement_speed);
  f.Get("max_movement_speed", max_movement_speed);
  f.Get("score_mudulo", score_mudulo);
  // The step is a divisor in ChangeSpeed, so zero must be reported here.
  if (score_mudulo <= 0) f.Error("score_mudulo", "must be greater than 0");
  f.ObjectRef("camera_col_tra", camera_col_tra);
  f.ObjectRef("gameOver_col_tra", gameOver_col_tra);
  f.ObjectRef("limit_col_tra", limit_col_tra);
}
