#include "actors/enemy.h"

#include <cmath>

#include "hud/hit_feedback.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/random.h"
#include "run/audio_manager.h"
#include "run/level_manager.h"


namespace {
const plat::Vec2 kMoves[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
}

void Enemy::Awake() { can_move_directions.fill(false); }

void Enemy::Start() {
  Entity::Start();
  StartRoutine(WaitForStart());
}

// The first choice waits for the sensors' first reports (their longest lag is speed / 6).
plat::Routine Enemy::WaitForStart() {
  co_await plat::Wait(entity_speed / 6 + 0.1f);
  SelectDirection();
}

void Enemy::Update() {
  CheckHealth();
  MaxHealth();
  CheckCurrentDirectionAvailability();
}

// Keeps the current direction while it is free: enemies do not turn at crossings.
void Enemy::CheckCurrentDirectionAvailability() {
  if (choice_pending_) {
    SelectDirection();
    return;
  }
  if (currentDirection == kNone) return;
  if (can_move_directions[size_t(currentDirection)]) return;
  if (selected_dir) return;
  selected_dir = true;
  SelectDirection();
}

void Enemy::SelectDirection() {
  int free[4];
  int count = 0;
  for (int d = 0; d < 4; ++d)
    if (can_move_directions[size_t(d)]) free[count++] = d;
  if (count == 0) {
    // Boxed in: stand (no movement while choosing) and look again at the next frame step.
    selected_dir = true;
    choice_pending_ = true;
    return;
  }
  const int picked = free[plat::Random::Range(0, count)];
  choice_pending_ = false;
  selected_dir = false;
  currentDirection = picked;
}

void Enemy::FixedUpdate() { EnemyMovement(); }

void Enemy::EnemyMovement() {
  plat::Vec2 move;
  if (!selected_dir && currentDirection != kNone) move = kMoves[currentDirection];
  if (move.x != 0) {
    // Turn the body but keep the side sensors where they are in the world, so the left one
    // stays on the left whichever way the enemy faces.
    object->SetRotationYKeeping(move.x < 0 ? 180.f : 0.f, {dir_a.get(), dir_d.get()});
  }
  const bool moving = move.x != 0 || move.y != 0;
  if (anim) anim->SetBool("run", moving);
  if (rb) rb->SetVelocity(moving ? move * entity_speed : plat::Vec2());
}

void Enemy::CheckHealth() {
  if (entity_health > 0) return;
  PlayDeathSound();
  HitFeedback::EnemyKilled(object->Position(), object->name);
  if (LevelManager* level = LevelManager::levelManager_instance.get()) {
    ++level->stats.kills;
    level->AddScore(kill_score);
  }
  SpawnBlood();
  plat::Eng().Destroy(object);
}

void Enemy::PlayDeathSound() {
  if (AudioManager* audio = AudioManager::audioManager_instance.get())
    audio->PlaySound("Die_" + std::to_string(plat::Random::Range(1, 4)));
}

void Enemy::LoadFields(plat::Fields& f) {
  Entity::LoadFields(f);
  f.Get("kill_score", kill_score);
  f.ObjectRef("dir_a", dir_a);
  f.ObjectRef("dir_d", dir_d);
  if (!f.Has("dir_a") || !f.Has("dir_d")) f.Error(f.Has("dir_a") ? "dir_d" : "dir_a", "required: the side sensor objects");
}
