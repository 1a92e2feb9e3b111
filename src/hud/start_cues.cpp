#include "hud/start_cues.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actors/player.h"
#include "actors/player_spawner.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/level_manager.h"
#include "world/camera_manager.h"

namespace {
// Sets the opacity of every widget on the object (label, image) through its colour.
void SetAlpha(plat::Object* o, float alpha) {
  for (const auto& c : o->Components()) {
    if (auto* l = dynamic_cast<plat::Label*>(c.get())) l->color.a = alpha;
    if (auto* i = dynamic_cast<plat::Image*>(c.get())) i->color.a = alpha;
  }
}
bool ViewMoving() {
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  return cam && cam->start_camera_movement;
}
}  // namespace

namespace {
// The hero's box on the screen around the point it stands on (y down): its sprite and sword.
constexpr float kHeroHalfWidth = 10, kHeroAbove = 18, kHeroBelow = 2;
}  // namespace

bool Start_Hint::WouldCover(plat::Vec2 rune, plat::Vec2 hero, plat::Vec2 size, float rise) {
  const float left = rune.x - size.x / 2, right = rune.x + size.x / 2;
  const float bottom = rune.y - rise, top = bottom - size.y;
  return hero.x + kHeroHalfWidth > left && hero.x - kHeroHalfWidth < right && hero.y + kHeroBelow > top &&
         hero.y - kHeroAbove < bottom;
}

void Start_Hint::Start() {
  // By the rune: the view stands still until the rune is touched, so a place on the screen
  // stays by it for as long as the hint shows.
  plat::Camera* cam = plat::Camera::Main();
  auto* widget = object->GetComponent<plat::Widget>();
  if (!cam || !widget) return;
  const float screen_h = float(plat::Camera::ScreenHeight());
  auto on_screen = [&](plat::Vec3 world) {
    const plat::Vec3 p = cam->WorldToScreenPoint(world);
    return plat::Vec2{std::round(p.x), std::round(screen_h - p.y)};
  };
  // Where the hero appears: the shown spawn point (the character is made there).
  std::vector<plat::Vec2> heroes;
  for (const auto& o : plat::Eng().Objects())
    if (!o->IsDestroyed() && o->ActiveInHierarchy() && (o->GetComponent<Player_Spawner>() || o->GetComponent<Player>()))
      heroes.push_back(on_screen(o->Position()));
  for (const auto& o : plat::Eng().Objects()) {
    if (o->IsDestroyed() || !o->GetComponent<LevelStarter>()) continue;
    const plat::Vec2 rune = on_screen(o->Position());
    bool covers = false;
    for (const plat::Vec2& hero : heroes) covers |= WouldCover(rune, hero, widget->size, rise);
    widget->anchor = {0, 0};
    widget->pivot = {0.5f, covers ? 0.f : 1.f};
    widget->position = {rune.x, covers ? rune.y + rise : rune.y - rise};
    return;
  }
}

void Start_Hint::Update() {
  if (!ViewMoving()) return;
  faded_ += plat::Eng().time().delta_time;
  const float left = fade_time > 0 ? 1 - faded_ / fade_time : 0;
  if (left <= 0) {
    object->SetActive(false);
    return;
  }
  SetAlpha(object, left);
  for (plat::Object* child : object->Children()) SetAlpha(child, left);
}

void Start_Hint::LoadFields(plat::Fields& f) {
  f.Get("fade_time", fade_time);
  f.Get("rise", rise);
  if (fade_time < 0) f.Error("fade_time", "must not be negative");
}

float Edge_Warning::Danger(float gap, float warn) {
  if (!(warn > 0) || !std::isfinite(gap)) return 0;
  return std::clamp(1 - gap / warn, 0.f, 1.f);
}

void Edge_Warning::Update() {
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  LevelManager* level = LevelManager::levelManager_instance.get();
  Player* player = Player::player_instance.get();
  const bool playing = level && level->state == LevelManager::LevelState::Playing;
  const bool alive = player && player->object && player->entity_health > 0;
  float now = 0;
  if (cam && cam->start_camera_movement && playing && alive) {
    const float view_left = cam->object->Position().x - cam->ScreenSize().x;
    now = Danger(player->object->Position().x - view_left, warn_distance);
  }
  const float dt = plat::Eng().time().delta_time;
  if (now > 0) {
    // The first moment of danger sounds at once; then the warning repeats while it lasts.
    until_sound_ = danger_ > 0 ? until_sound_ - dt : 0;
    if (until_sound_ <= 0) {
      PlayRegisteredSound(sound_name);
      until_sound_ = sound_interval * (1.25f - 0.5f * now);  // quicker as the edge comes closer
    }
    phase_ += dt * (3 + 4 * now);  // the pulse beats faster too
  } else {
    phase_ = 0;
  }
  danger_ = now;
  if (plat::Object* p = pulse.get()) {
    p->SetActive(danger_ > 0);
    if (danger_ > 0) {
      const float beat = 0.5f + 0.5f * std::sin(phase_ * 6.2831853f);
      SetAlpha(p, std::clamp(0.45f + 0.55f * danger_ * (0.6f + 0.4f * beat), 0.f, 1.f));
    }
  }
}

void Edge_Warning::LoadFields(plat::Fields& f) {
  f.Get("warn_distance", warn_distance);
  f.Get("sound_interval", sound_interval);
  f.Get("sound_name", sound_name);
  f.ObjectRef("pulse", pulse);
  if (!(warn_distance > 0)) f.Error("warn_distance", "must be greater than 0");
  if (!(sound_interval > 0)) f.Error("sound_interval", "must be greater than 0");
}
