#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/player_variants.h"
#include "app/controls.h"
#include "hazards/chest.h"
#include "hazards/elixr.h"
#include "hazards/trap.h"
#include "platform/core/engine.h"
#include "platform/core/collider.h"
#include "platform/render/animator.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "world/camera_manager.h"

namespace {
constexpr float kCell = 16;
constexpr int kUnreachable = 1 << 28;
// Floor cells are centred on (16 i + 8, 16 j); the player's body sits 3 units above its origin.
int CellI(float x) { return int(std::lround((x - 8) / kCell)); }
int CellJ(float y) { return int(std::lround(y / kCell)); }
plat::Vec2 CellCentre(int i, int j) { return {float(i) * kCell + 8, float(j) * kCell}; }
constexpr float kBodyUp = 3;
// The wizard holds the stick on its aim until its attack has cast the shot, at most this long.
constexpr int kMaxHoldFrames = 30;

bool ClearLine(plat::Vec2 from, plat::Vec2 to) {
  const plat::Vec2 d = to - from;
  const float len = d.Length();
  if (len < 1) return true;
  return plat::Raycast(from, d * (1 / len), len, plat::Layers::Mask({"Wall"})).collider == nullptr;
}
}  // namespace

Bot::Cell* Bot::Grid::At(int i, int j) {
  if (i < i0 || j < j0 || i >= i0 + w || j >= j0 + h) return nullptr;
  return &cells[size_t((j - j0) * w + (i - i0))];
}

// Reads the cells between `left` and `right`: floor and its costs, then what stands on it.
void Bot::Survey(float left, float right) {
  grid_.i0 = CellI(left);
  grid_.w = CellI(right) - grid_.i0 + 1;
  grid_.j0 = -9;
  grid_.h = 19;
  grid_.cells.assign(size_t(grid_.w * grid_.h), Cell{});
  const plat::Vec2 centre{(left + right) / 2, 0}, size{right - left + 32, float(grid_.h) * kCell};
  for (plat::Collider* c : plat::OverlapBoxAll(centre, size, 0, plat::Layers::Mask({"Floor"}))) {
    const plat::Vec2 p = c->object->Position().xy();
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y))) cell->cost = 1;
  }
  auto mark = [&](const std::string& tag, auto&& what) {
    for (plat::Object* o : plat::Eng().FindAllWithTag(tag)) {
      const plat::Vec2 p = o->Position().xy();
      if (p.x < left - kCell || p.x > right + kCell) continue;
      what(o, p);
    }
  };
  auto add = [&](plat::Vec2 p, int cost) {
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y)); cell && cell->cost >= 0) cell->cost += cost;
  };
  mark("Unbreakable_Wall", [&](plat::Object*, plat::Vec2 p) {
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y))) cell->cost = -1;
  });
  mark("Breakable_Wall", [&](plat::Object*, plat::Vec2 p) {
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y))) {
      cell->cost = 8;
      cell->breakable = true;
    }
  });
  mark("Chest", [&](plat::Object* o, plat::Vec2 p) {
    Cell* cell = grid_.At(CellI(p.x), CellJ(p.y));
    if (!cell) return;
    cell->cost = -1;  // solid
    // A closed treasure chest is worth a swing from the cell beside it.
    auto* treasure = o->GetComponent<Chest_Treasure>();
    if (treasure && !treasure->SpawnedSpawnables())
      for (int di : {-1, 1})
        if (Cell* side = grid_.At(CellI(p.x) + di, CellJ(p.y)); side && side->cost > 0) side->bonus += 40;
  });
  mark("Trap", [&](plat::Object* o, plat::Vec2 p) {
    int cost = 14;  // spikes: crossed only when the way round is long
    if (o->GetComponent<Trap_Lava>() || o->GetComponent<Trap_Pit>()) cost = 60;
    if (o->GetComponent<Gas_Emitter>()) cost = 10;
    add(p, cost);
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y))) cell->hazard = true;
  });
  mark("Gas", [&](plat::Object*, plat::Vec2 p) {
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y))) cell->hazard = true;
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj) add(p + plat::Vec2{di * kCell, dj * kCell}, di == 0 && dj == 0 ? 30 : 10);
  });
  Player* player = Player::player_instance.get();
  // Without a sword, enemies are best kept at a distance.
  const bool ranged = player && player->object->GetComponent<Player_Wizard>();
  mark("Enemy", [&](plat::Object* o, plat::Vec2 p) {
    if (!o->GetComponent<Enemy>()) return;
    add(p, ranged ? 12 : 6);
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj)
        if (di || dj) add(p + plat::Vec2{di * kCell, dj * kCell}, ranged ? 5 : 2);
  });
  const bool hurt = player && player->entity_health < player->Get_Entity_MaxHealth() - 0.5f;
  mark("Coin", [&](plat::Object*, plat::Vec2 p) {
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y)); cell && cell->cost > 0) cell->bonus += 96;
  });
  mark("Elixr", [&](plat::Object* o, plat::Vec2 p) {
    auto* elixr = o->GetComponent<Elixr>();
    const float worth = elixr && elixr->type == Elixr::Type::Health ? (hurt ? 160.f : 10.f) : 60.f;
    if (Cell* cell = grid_.At(CellI(p.x), CellJ(p.y)); cell && cell->cost > 0) cell->bonus += worth;
  });
  for (auto& [i, j, until] : avoid_)
    if (Cell* cell = grid_.At(i, j); cell && cell->cost > 0) cell->cost += 40;
}

namespace {
// How far right the hero's centre can go: up to the limit collider's left face (else a little
// short of the view's right edge).
float ReachRight(const CameraManager& cam, const Player& player, float right) {
  const plat::Object* limit = cam.LimitCollider();
  const plat::Collider* box = limit ? limit->GetComponent<plat::Collider>() : nullptr;
  const plat::Collider* body = player.object->GetComponent<plat::Collider>();
  if (!box || !body) return right - 8;
  const float face = limit->Position().x + box->offset.x - box->size.x * std::fabs(limit->LossyScale().x) / 2;
  return face - body->size.x / 2 + body->offset.x;
}
}  // namespace

// Cheapest ways from the player's cell; the goal is the cell that best combines how far ahead
// it lies (beyond where the right-hand limit lets the hero go it counts a quarter), what it
// holds, and what it costs.
bool Bot::Plan(long frame) {
  Player* player = Player::player_instance.get();
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  if (!player || !cam) return false;
  const float cam_x = cam->object->Position().x, half_w = cam->ScreenSize().x;
  const float left = cam_x - half_w, right = cam_x + half_w;
  // Ahead counts in full up to where the limit lets the hero go, a quarter beyond.
  const float reach = std::min(ReachRight(*cam, *player, right), right - 8);
  const bool scrolling = cam->start_camera_movement;
  const float edge_speed = scrolling ? cam->MovementSpeed() : 0.f;
  const float run_speed = std::max(player->entity_speed, 1.f);
  avoid_.erase(std::remove_if(avoid_.begin(), avoid_.end(), [&](auto& a) { return std::get<2>(a) < frame; }),
               avoid_.end());
  Survey(left - kCell, right + 12 * kCell);
  const plat::Vec2 me = player->object->Position().xy() + plat::Vec2{0, kBodyUp};
  const int si = CellI(me.x), sj = CellJ(me.y);
  if (!grid_.At(si, sj)) return false;
  const int n = grid_.w * grid_.h;
  std::vector<int> dist(size_t(n), kUnreachable), steps(size_t(n), 0), from(size_t(n), -1);
  auto index = [&](int i, int j) { return (j - grid_.j0) * grid_.w + (i - grid_.i0); };
  using Item = std::pair<int, int>;  // cost, index
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  dist[size_t(index(si, sj))] = 0;
  open.push({0, index(si, sj)});
  // Before the scroll starts, the start rune is the goal.
  int goal = -1;
  float goal_score = -1e9f;
  const plat::Object* rune = nullptr;
  if (!scrolling)
    for (auto& o : plat::Eng().Objects())
      if (!o->IsDestroyed() && o->GetComponent<LevelStarter>()) rune = o.get();
  while (!open.empty()) {
    auto [d, at] = open.top();
    open.pop();
    if (d > dist[size_t(at)]) continue;
    const int i = grid_.i0 + at % grid_.w, j = grid_.j0 + at / grid_.w;
    const plat::Vec2 c = CellCentre(i, j);
    Cell* cell = grid_.At(i, j);
    float x_worth = std::min(c.x, reach) + 0.25f * std::max(0.f, c.x - reach);
    if (rune) x_worth = -std::fabs(c.x - rune->Position().x) * 4;
    const float score = x_worth + cell->bonus - 4.f * float(d);
    if (score > goal_score) {
      goal_score = score;
      goal = at;
    }
    static const int kSteps[4][2] = {{1, 0}, {0, 1}, {0, -1}, {-1, 0}};
    for (const auto& st : kSteps) {
      const int ni = i + st[0], nj = j + st[1];
      Cell* next = grid_.At(ni, nj);
      if (!next || next->cost < 0) continue;
      const int nidx = index(ni, nj);
      // Refuse what the left edge will have passed on arrival.
      const float t = float(steps[size_t(at)] + 1) * kCell / run_speed;
      if (CellCentre(ni, nj).x < left + edge_speed * (t + 0.4f) + 12) continue;
      const int nd = d + next->cost;
      if (nd < dist[size_t(nidx)]) {
        dist[size_t(nidx)] = nd;
        steps[size_t(nidx)] = steps[size_t(at)] + 1;
        from[size_t(nidx)] = at;
        open.push({nd, nidx});
      }
    }
  }
  path_.clear();
  next_ = 0;
  for (int at = goal; at >= 0; at = from[size_t(at)]) path_.push_back({grid_.i0 + at % grid_.w, grid_.j0 + at / grid_.w});
  std::reverse(path_.begin(), path_.end());
  if (path_.size() > 1) next_ = 1;
  return !path_.empty();
}

void Bot::Steer(long frame) {
  Player* player = Player::player_instance.get();
  plat::Joystick* stick = plat::UI::FindJoystick();
  const plat::Vec2 me = player->object->Position().xy() + plat::Vec2{0, kBodyUp};
  float h = 0, v = 0;
  if (next_ < path_.size()) {
    // Along the middle of the corridors: close to the cell centre before the next one.
    plat::Vec2 to = CellCentre(path_[next_].first, path_[next_].second) - me;
    if (std::fabs(to.x) < 2.5f && std::fabs(to.y) < 2.5f && next_ + 1 < path_.size()) {
      ++next_;
      best_dist_ = 1e9f;
      no_progress_ = 0;
      to = CellCentre(path_[next_].first, path_[next_].second) - me;
    }
    const auto [pi, pj] = path_[next_ - (next_ > 0 ? 1 : 0)];
    const bool across = path_[next_].second == pj && path_[next_].first != pi;  // a step left or right
    if (std::fabs(to.x) > 1 || std::fabs(to.y) > 1) {
      if (across) {
        h = to.x > 0 ? 1.f : -1.f;
        v = std::clamp(to.y / 6, -1.f, 1.f);
      } else {
        v = to.y > 0 ? 1.f : -1.f;
        h = std::clamp(to.x / 6, -1.f, 1.f);
      }
    }
    // Stuck against something the plan did not know: avoid that cell for two seconds.
    const float dist = to.Length();
    if (dist < best_dist_ - 0.5f) {
      best_dist_ = dist;
      no_progress_ = 0;
    } else if (dist > 2 && ++no_progress_ > 30) {
      Cell* cell = grid_.At(path_[next_].first, path_[next_].second);
      if (!cell || !cell->breakable) avoid_.push_back({path_[next_].first, path_[next_].second, frame + 120});
      no_progress_ = 0;
      best_dist_ = 1e9f;
      planned_at_ = -1000;
    }
  }
  // A cast keeps to the way until the staff comes up, then holds the aim: the shot leaves in
  // the attack's third frame along the stick.
  const auto* anim = player->object->GetComponent<plat::Animator>();
  const bool aiming = !casting_ || (anim && anim->CurrentState() == "attack" && anim->CurrentFrame() >= 1 &&
                                    anim->CurrentFrame() <= 2);
  if (frame < turn_until_ && aiming) {
    h = aim_h_;
    v = aim_v_;
  }
  stick->SetAxes(std::clamp(h, -1.f, 1.f), std::clamp(v, -1.f, 1.f));
}

// The wizard's shot leaves from its cast point (which turns with the wizard) and flies along the
// stick, which also walks the wizard while the shot is being cast. So it aims from the cast point
// of the facing the stick will give, at where the enemy's body will be when the shot gets there,
// and only when that line is clear and the short walk along it steps on no hazard.
bool Bot::AimShot(long frame, const plat::Object& enemy) {
  Player* player = Player::player_instance.get();
  const auto* wizard = player->object->GetComponent<Player_Wizard>();
  const plat::Object* cast = wizard ? wizard->ProjectileSpawnPos() : nullptr;
  if (!cast) return false;
  // The shot leaves a fifth of a second or so after the press.
  constexpr float kShotSpeed = 160, kMaxRange = 110, kHoldSeconds = 0.2f;
  const plat::Vec2 origin = player->object->Position().xy();
  const plat::Vec2 me = origin + plat::Vec2{0, kBodyUp};
  const plat::Vec2 offset = cast->LocalPosition().xy();
  const float facing = player->object->Mirrored() ? -1.f : 1.f;
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  const float edge = cam ? cam->object->Position().x - cam->ScreenSize().x : -1e9f;
  plat::Vec2 target = enemy.Position().xy() + plat::Vec2{0, 3};
  if (auto* body = enemy.GetComponent<plat::Body>()) {
    const float lead = kHoldSeconds + (target - me).Length() / kShotSpeed;
    target = target + body->Velocity() * lead;
  }
  for (float f : {facing, -facing}) {
    const plat::Vec2 from = origin + plat::Vec2{offset.x * f, offset.y};
    plat::Vec2 d = target - from;
    // The stick turns the wizard to the side it points, and a shot straight up or down (which
    // still meets a body a few units to the side) leaves the facing as it is: a hair of sideways
    // push turns it without leading the shot astray.
    if (std::fabs(d.x) < 5) {
      d.x = f == facing ? 0 : f * 0.01f * std::fabs(d.y);
    } else if ((d.x > 0) != (f > 0)) {
      continue;
    }
    const float len = d.Length();
    if (len < 1 || len > kMaxRange || !ClearLine(me, from) || !ClearLine(from, target)) continue;
    const plat::Vec2 u = d * (1 / len);
    // Nor back into the view's left edge.
    bool safe = u.x >= 0 || me.x + u.x * 12 > edge + 32;
    for (float step : {4.f, 10.f}) {
      const plat::Vec2 at = me + u * step;
      const Cell* cell = grid_.At(CellI(at.x), CellJ(at.y));
      if (cell && cell->hazard) safe = false;
    }
    if (!safe) continue;
    aim_h_ = u.x;
    aim_v_ = u.y;
    turn_until_ = frame + kMaxHoldFrames;
    casting_ = true;
    plat::UI::Press("Attack_Button");
    return true;
  }
  return false;
}

// Swings at what is in reach: an enemy, a breakable wall on the way, a closed treasure chest.
// An enemy coming from behind makes it turn first. The wizard shoots what it can aim at and
// swings its staff at what is too close to shoot.
void Bot::Fight(long frame) {
  Player* player = Player::player_instance.get();
  if (player->is_attacking || frame < turn_until_) return;
  const plat::Vec2 me = player->object->Position().xy() + plat::Vec2{0, kBodyUp};
  const float facing = player->object->Mirrored() ? -1.f : 1.f;
  const bool wizard = player->object->GetComponent<Player_Wizard>() != nullptr;
  auto press = [&]() { plat::UI::Press("Attack_Button"); };
  if (wizard) {
    // Aiming walks the wizard off its way, so it shoots only along a row or a column of the
    // grid (where its shots run straight down a corridor), and not at what is already close.
    for (plat::Object* o : plat::Eng().FindAllWithTag("Enemy")) {
      if (!o->GetComponent<Enemy>()) continue;
      const plat::Vec2 d = o->Position().xy() + plat::Vec2{0, 1} - me;
      const bool aligned = std::fabs(d.y) < 6 || std::fabs(d.x) < 6;
      const float len = d.Length();
      if (aligned && len < 110 && (len > 36 || len < 14) && AimShot(frame, *o)) return;
    }
  }
  for (plat::Object* o : plat::Eng().FindAllWithTag("Enemy")) {
    if (!o->GetComponent<Enemy>()) continue;
    const plat::Vec2 d = o->Position().xy() + plat::Vec2{0, 1} - me;
    if (std::fabs(d.y) > 13 || std::fabs(d.x) > (wizard ? 16 : 24)) continue;
    if (d.x * facing < -2) {
      // Behind: face it, then swing.
      aim_h_ = d.x > 0 ? 1.f : -1.f;
      aim_v_ = 0;
      turn_until_ = frame + 2;
      return;
    }
    press();
    return;
  }
  // Walls and chests within the sword's reach in front.
  const plat::Vec2 reach = me + plat::Vec2{facing * 12, 4};
  for (plat::Collider* c : plat::OverlapBoxAll(reach, {wizard ? 10.f : 18.f, 16}, 0, plat::Layers::Mask({"Wall", "Item"}))) {
    plat::Object* o = c->object;
    const bool wall = o->tag == "Breakable_Wall";
    auto* treasure = o->GetComponent<Chest_Treasure>();
    if (wall || (treasure && !treasure->SpawnedSpawnables())) {
      if (wizard) {
        aim_h_ = facing;
        aim_v_ = 0;
        turn_until_ = frame + kMaxHoldFrames;
        casting_ = true;
      }
      press();
      return;
    }
  }
}

void Bot::Apply(long frame) {
  // An advert after a run: closed as soon as it can be, as a player would.
  if (plat::Ads::Showing()) {
    plat::UI::Press("Close_Button");
    return;
  }
  Player* player = Player::player_instance.get();
  plat::Joystick* stick = plat::UI::FindJoystick();
  if (!stick) return;
  if (!player || !player->object || player->entity_health <= 0) {
    stick->SetAxes(0, 0);
    path_.clear();
    avoid_.clear();
    planned_at_ = -1000;
    // A finished run: start again, as a player at the game-over screen would.
    if (frame % 120 == 0) plat::UI::Press("GameOver_Restart_Button");
    return;
  }
  if (frame - planned_at_ >= 6 || next_ >= path_.size()) {
    Plan(frame);
    planned_at_ = frame;
    best_dist_ = 1e9f;
  }
  // The attack ends once the shot is out (or a hit cut it short): the aim is no longer needed.
  if (casting_ && !player->is_attacking) {
    casting_ = false;
    turn_until_ = 0;
  }
  Steer(frame);
  Fight(frame);
}
