#include "app/run_log.h"

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/projectile.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/store/prefs.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"
#include "world/camera_manager.h"

using nlohmann::json;

namespace {
// The first tag up the hierarchy (a hitbox or a weapon is a child of its enemy).
std::string TagOf(const plat::Object* o) {
  for (; o; o = o->Parent())
    if (o->tag != "Untagged") return o->tag;
  return "Untagged";
}
}  // namespace

std::string RunLog::HurtBy() {
  Player* player = Player::player_instance.get();
  if (!player || !player->object) return "other";
  const plat::Vec2 me = player->object->Position().xy();
  if (CameraManager* cam = CameraManager::cameraManager_instance.get())
    if (me.x < cam->object->Position().x - cam->ScreenSize().x) return "edge";
  std::string found = "other";
  const uint32_t mask = plat::Layers::Mask({"Enemy", "Trap", "Item"});
  for (plat::Collider* c : plat::OverlapBoxAll(me + plat::Vec2{0, 3}, {30, 30}, 0, mask)) {
    const std::string tag = TagOf(c->object);
    const std::string layer = plat::Layers::Name(c->object->layer);
    if (tag == "Trap" || tag == "Gas" || layer == "Trap") return "trap";
    if (tag == "Chest") found = found == "other" ? "mimic" : found;
    if (tag == "Enemy" || layer == "Enemy") found = "enemy";
  }
  return found;
}

bool RunLog::ShotNear() {
  Player* player = Player::player_instance.get();
  if (!player || !player->object) return false;
  const plat::Vec2 me = player->object->Position().xy();
  for (plat::Collider* c : plat::OverlapBoxAll(me + plat::Vec2{0, 3}, {48, 48}, 0, plat::Layers::Mask({"Enemy"})))
    if (c->object->GetComponent<Projectile_Enemy>()) return true;
  return false;
}

void RunLog::Observe(long frame) {
  LevelManager* level = LevelManager::levelManager_instance.get();
  if (!level) return;
  const long coins = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  Player* player = Player::player_instance.get();
  const float health = player ? player->entity_health : 0.f;
  if (level_.get() != level) {
    // A scene load: a new run.
    level_ = level;
    over_ = false;
    Run run;
    run.first_frame = run.last_frame = frame;
    runs_.push_back(run);
    kills_at_start_ = Enemy::kills;
    coins_at_start_ = coins;
    last_health_ = health;
    last_hurt_ = "other";
  }
  if (over_) return;
  Run& run = runs_.back();
  run.last_frame = frame;
  run.score = level->score;
  run.kills = Enemy::kills - kills_at_start_;
  run.coins = coins - coins_at_start_;
  if (health < last_health_) {
    ++run.hits;
    last_hurt_ = HurtBy();
    // An enemy's shot is gone in the frame it hits: it was seen coming the frame before.
    if (last_hurt_ == "other" && shot_near_) last_hurt_ = "enemy";
  }
  shot_near_ = ShotNear();
  last_health_ = health;
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  if ((frame - run.first_frame + 1) % kSampleFrames == 0) run.camera_speeds.push_back(cam ? cam->MovementSpeed() : 0.f);
  if (level->state == LevelManager::LevelState::GameOver) {
    over_ = true;
    // The edge ends the run before its damage lands: a player still alive behind the view.
    run.end = (player && player->entity_health > 0) ? "edge" : last_hurt_;
    if (run.end == "other") {
      const std::string now = HurtBy();
      if (now != "other") run.end = now;
    }
  }
}

json RunLog::Runs() const {
  json out = json::array();
  for (const Run& r : runs_)
    out.push_back({{"frames", r.last_frame - r.first_frame + 1},
                   {"score", r.score},
                   {"kills", r.kills},
                   {"coins", r.coins},
                   {"hits", r.hits},
                   {"end", r.end},
                   {"camera_speeds", r.camera_speeds}});
  return out;
}
