/*
 * Keeps one direction flag of an enemy up to date by probing for floor without wall at the
 * sensor's own position. LoadFields supplies the letter and masks, Awake finds the enemy, and
 * Start picks the flag's slot and writes its first value. After that CheckForCollision probes, and
 * its result reaches the enemy late, through Set_Collision and ApplyCollision.
 */
#include "actors/direction_check.h"

#include "actors/enemy.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"

namespace {
// The number is the slot in can_move_directions; -1 marks a letter as invalid, for LoadFields and
// Start alike.
int DirectionNumber(char c) {
  switch (c) {
    case 'w': return 0;
    case 'a': return 1;
    case 's': return 2;
    case 'd': return 3;
    default: return -1;
  }
}
}  // namespace

void DirectionCheck::Awake() {
  plat::Object* o = my_enemy_object_.get();
  my_enemy = o ? o->GetComponent<Enemy>() : nullptr;
  if (!my_enemy.get()) plat::LogError("DirectionCheck on \"" + object->name + "\" has no enemy to report to");
}

void DirectionCheck::Start() {
  dir_index = DirectionNumber(direction_char);
  Enemy* enemy = my_enemy.get();
  if (!enemy || dir_index < 0) return;
  enemy->can_move_directions[size_t(dir_index)] = collided_with_nothing;
  speed = enemy->entity_speed;  // once: later speed changes do not reach the sensor
}

void DirectionCheck::CheckForCollision() {
  if (dir_index < 0 || !my_enemy.get()) return;
  const plat::Vec2 centre = object->Position().xy();
  const bool vertical = direction_char == 'w' || direction_char == 's';
  // The box is long along the direction of travel: 3 wide and 15 tall for w and s.
  const plat::Vec2 size = vertical ? plat::Vec2{3, 15} : plat::Vec2{15, 3};
  // Free: no wall there and some floor, both looked for in one walk.
  const bool free = plat::OverlapBoxAnyClearOf(centre, size, 0, path_layermask, wall_layermask);
  if (free) {
    // The flag changes only when a report lands, so clear probes until then queue further reports.
    if (!collided_with_nothing) Set_Collision(true);
  } else {
    Set_Collision(false);
  }
}

// Each report is independent: none cancels another. A blocked sensor starts one every frame, so
// they are queued calls rather than coroutines.
void DirectionCheck::Set_Collision(bool boolean) {
  if (!AcceptsRoutines()) return;
  // With speed 3 the delay falls between 0.1 and 0.5.
  After<DirectionCheck, &DirectionCheck::ApplyCollision>(plat::Random::Range(0.1f, speed / 6), boolean);
}

void DirectionCheck::ApplyCollision(bool boolean) {
  collided_with_nothing = boolean;
  // The enemy is looked up again because it may have gone during the delay.
  if (Enemy* enemy = my_enemy.get()) enemy->can_move_directions[size_t(dir_index)] = collided_with_nothing;
}

void DirectionCheck::LoadFields(plat::Fields& f) {
  std::string letter;
  f.Get("direction_char", letter);
  if (letter.size() == 1 && DirectionNumber(letter[0]) >= 0)
    direction_char = letter[0];
  else
    f.Error("direction_char", "must be one of w, a, s, d");
  f.ObjectRef("my_enemy", my_enemy_object_);
  if (!f.Has("my_enemy")) f.Error("my_enemy", "required: the enemy this sensor reports to");
  f.Mask("wall_layermask", wall_layermask);
  f.Mask("path_layermask", path_layermask);
  f.Get("draw_gizmos", draw_gizmos);
}
