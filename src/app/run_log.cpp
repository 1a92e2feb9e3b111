#include "app/run_log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/projectile.h"
#include "hazards/chest.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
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
// The enemy a collider belongs to (a hitbox or a weapon is a child of its enemy).
Enemy* EnemyOf(plat::Object* o) {
  for (; o; o = o->Parent())
    if (Enemy* e = o->GetComponent<Enemy>()) return e;
  return nullptr;
}
const Chest* ChestOf(const plat::Object* o) {
  for (; o; o = o->Parent())
    if (const Chest* c = o->GetComponent<Chest>()) return c;
  return nullptr;
}
// How far the hero's sprite, as drawn now, reaches past the view's right edge.
float PastRightEdge(const Player& player, const CameraManager& cam) {
  const plat::SpriteRenderer* sprite = player.object->GetComponent<plat::SpriteRenderer>();
  plat::Renderer* r = plat::CurrentRenderer();
  if (!sprite || !r || sprite->sprite.empty() || !r->HasSprite(sprite->sprite)) return 0;
  const plat::SpriteInfo info = r->Info(r->FindSprite(sprite->sprite));
  const plat::Vec3 p = player.object->Position();
  const float w = float(info.w) * std::fabs(player.object->LossyScale().x);
  const bool flip = sprite->flipX != player.object->Mirrored();
  const float right = p.x + w * (flip ? info.pivot_x : 1 - info.pivot_x);
  return right - (cam.object->Position().x + cam.ScreenSize().x);
}
}  // namespace

// The edge wins over everything and a trap ends the search; an enemy replaces a mimic, while a
// mimic only replaces "other", so collider order does not change the answer.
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

// Looks in a wider box than HurtBy (48 against 30), so a shot shows up here before it is close
// enough to hit.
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
    coins_at_start_ = coins;
    last_health_ = health;
    last_hurt_ = "other";
    met_.clear();
    passed_.clear();
    enemy_health_.clear();
    chests_.clear();
  }
  if (over_) return;
  Run& run = runs_.back();
  run.last_frame = frame;
  run.score = level->score;
  run.kills = level->stats.kills;
  run.coins = coins - coins_at_start_;
  if (health < last_health_) {
    ++run.hits;
    last_hurt_ = HurtBy();
    // An enemy's shot is gone in the frame it hits: it was seen coming the frame before.
    if (last_hurt_ == "other" && shot_near_) last_hurt_ = "enemy";
  }
  shot_near_ = ShotNear();
  last_health_ = health;
  WatchPace(frame, run);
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

void RunLog::WatchPace(long frame, Run& run) {
  Player* player = Player::player_instance.get();
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  if (!player || !player->object || !cam || player->entity_health <= 0) return;
  if (run.view_frame < 0) {
    if (!cam->start_camera_movement) return;
    run.view_frame = frame;
  }
  const float past = PastRightEdge(*player, *cam);
  if (past > 0.5f) {  // drawn at whole pixels: half a pixel is still inside
    ++run.past_right_frames;
    run.past_right_most = std::max(run.past_right_most, past);
  }
  const float t = float(frame - run.view_frame) / 60.f;
  const plat::Vec2 me = player->object->Position().xy();
  // Hazards by their objects, not their colliders: a spike trap's is off between its strikes.
  const int trap_layer = plat::Layers::FromName("Trap");
  for (const auto& o : plat::Eng().Objects()) {
    if (o->layer != trap_layer || o->tag == "Gas" || o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    if (const plat::Object* parent = o->Parent(); parent && parent->layer == trap_layer) continue;
    const plat::Vec2 at = o->Position().xy();
    if (me.x >= at.x + kPassX && me.x < at.x + 48 && std::fabs(at.y - me.y) <= kPassY && passed_.insert(o->Id()).second)
      run.hazards_passed.push_back(t);
  }
  const uint32_t mask = plat::Layers::Mask({"Enemy", "Item"});
  for (plat::Collider* c : plat::OverlapBoxAll(me, {96, 48}, 0, mask)) {
    if (Enemy* e = EnemyOf(c->object)) {
      const plat::Vec2 at = e->object->Position().xy();
      if (e->entity_health > 0 && std::fabs(at.x - me.x) <= kMeetX && std::fabs(at.y - me.y) <= kMeetY &&
          met_.insert(e->object->Id()).second)
        run.enemies_met.push_back(t);
    } else if (const Chest* chest = ChestOf(c->object)) {
      chests_.try_emplace(chest->object->Id(), ChestSeen{chest->object, chest->CanPlayAnim()});
    }
  }
  // Met from afar: an enemy in view that the hero's blow or shot hurt (a wizard's fight is at
  // a distance; nothing else in a level hurts enemies).
  const plat::Vec2 view = cam->object->Position().xy();
  for (plat::Collider* c : plat::OverlapBoxAll(view, cam->ScreenSize() * 2.f, 0, plat::Layers::Mask({"Enemy"}))) {
    Enemy* e = EnemyOf(c->object);
    if (!e) continue;
    auto [seen, fresh] = enemy_health_.try_emplace(e->object->Id(), e->entity_health);
    if (!fresh && e->entity_health < seen->second && met_.insert(e->object->Id()).second)
      run.enemies_met.push_back(t);
    seen->second = e->entity_health;
  }
  // Opened since last looked at (a mimic closes again and can be opened again).
  for (auto it = chests_.begin(); it != chests_.end();) {
    plat::Object* o = it->second.chest.get();
    const Chest* chest = o && !o->IsDestroyed() ? o->GetComponent<Chest>() : nullptr;
    if (!chest) {
      it = chests_.erase(it);
      continue;
    }
    const bool closed = chest->CanPlayAnim();
    if (it->second.closed && !closed) run.chests_opened.push_back(t);
    it->second.closed = closed;
    ++it;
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
                   {"camera_speeds", r.camera_speeds},
                   {"view_started", r.view_frame >= 0 ? json(double(r.view_frame - r.first_frame) / 60.0) : json(nullptr)},
                   {"enemies_met", r.enemies_met},
                   {"hazards_passed", r.hazards_passed},
                   {"chests_opened", r.chests_opened},
                   {"past_right_frames", r.past_right_frames},
                   {"past_right_most", r.past_right_most}});
  return out;
}
