#include "app/controls.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <queue>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/player_variants.h"
#include "hazards/chest.h"
#include "hazards/elixr.h"
#include "hazards/trap.h"
#include "platform/render/animator.h"
#include "platform/physics/collider.h"
#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/core/json_file.h"
#include "platform/diag/log.h"
#include "platform/render/scene_view.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "world/camera_manager.h"

using nlohmann::json;

void ApplyPlayerControls(const plat::Input& input) {
  plat::Joystick* stick = plat::UI::FindJoystick();
  if (stick) {
    float h = 0, v = 0;
    if (input.KeyDown(SDL_SCANCODE_RIGHT) || input.KeyDown(SDL_SCANCODE_D)) h += 1;
    if (input.KeyDown(SDL_SCANCODE_LEFT) || input.KeyDown(SDL_SCANCODE_A)) h -= 1;
    if (input.KeyDown(SDL_SCANCODE_UP) || input.KeyDown(SDL_SCANCODE_W)) v += 1;
    if (input.KeyDown(SDL_SCANCODE_DOWN) || input.KeyDown(SDL_SCANCODE_S)) v -= 1;
    if (h == 0 && v == 0) input.GamepadStick(h, v);
    stick->SetExternal(h, v);
  }
  // On a menu or the pause and game-over screens the keys belong to the menu's navigation.
  const bool menu = plat::UI::MenuActive();
  if (!menu && (input.KeyPressed(SDL_SCANCODE_SPACE) || input.GamepadSouthPressed())) plat::UI::Press("Attack_Button");
  if ((!menu && (input.KeyPressed(SDL_SCANCODE_ESCAPE) || input.GamepadStartPressed())) || input.FocusLost())
    plat::UI::Press("Pause_Button");
}

plat::Joystick* PlayedJoystick() {
  if (Player* player = Player::player_instance.get())
    if (plat::Joystick* own = player->MovementStick()) return own;
  return plat::UI::FindJoystick();
}
namespace {
// A script is a recording of play: a few lines per second of it.
constexpr std::size_t kMaxScriptBytes = 64u << 20;
constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kMaxHeaderBytes = 1u << 20;
}  // namespace

bool InputScript::Load(const std::string& path, std::string& error) {
  std::string why;
  std::optional<std::string> text = plat::ReadFileCapped(path, kMaxScriptBytes, why);
  if (!text) {
    error = "cannot read the input script " + path + ": " + why;
    return false;
  }
  if (text->size() > kMaxScriptBytes) {
    error = "the input script " + path + " is too large (more than " + std::to_string(kMaxScriptBytes) + " bytes)";
    return false;
  }
  return Parse(*text, path, error);
}

namespace {
// A web answer's line holds a body of up to 4 KiB, perhaps in hexadecimal.
constexpr std::size_t kMaxWebLineBytes = 16u << 10;

// The longest line allowed: a recording's header holds every stored preference, a web answer
// its body. A recording writes "recording" first in its header and "web" right after "frame".
std::size_t LineCap(std::string_view line, bool first) {
  if (first && line.rfind("{\"recording\":", 0) == 0) return kMaxHeaderBytes;
  const std::size_t web = line.find("\"web\":");
  if (line.rfind("{\"frame\":", 0) == 0 && web != std::string_view::npos && web < 32) return kMaxWebLineBytes;
  return kMaxLineBytes;
}

std::optional<std::string> FromHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
  }
  return out;
}
}  // namespace

bool InputScript::Parse(std::string_view text, const std::string& path, std::string& error) {
  entries_.clear();
  next_ = 0;
  header_ = nullptr;
  checks_.clear();
  end_frame_ = -1;
  end_reason_.clear();
  last_frame_ = 0;
  std::string why;
  long number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const bool first = header_.is_null() && entries_.empty() && checks_.empty() && last_frame_ == 0;
    const std::size_t cap = LineCap(line, first);
    if (line.size() > cap) {
      error = where + "line longer than " + std::to_string(cap) + " bytes";
      return false;
    }
    json j;
    if (!plat::ParseJson(line, j, why, {cap, 4}) || !j.is_object()) {
      error = where + "not a JSON object";
      return false;
    }
    // A session recording opens with its header.
    if (j.contains("recording") && !j.contains("frame")) {
      if (!first) {
        error = where + "a recording's header must be its first line";
        return false;
      }
      header_ = std::move(j);
      continue;
    }
    const std::string fault = ReadLine(j);
    if (!fault.empty()) {
      error = where + fault;
      return false;
    }
  }
  return true;
}

// One line after the header: its frame, then what it holds. Returns what is wrong with it.
std::string InputScript::ReadLine(const json& j) {
  std::optional<int64_t> frame = j.contains("frame") && j["frame"].is_number_integer()
                                     ? plat::WholeNumber(j["frame"], 1, 1000000000000)
                                     : std::nullopt;
  if (!frame) return "\"frame\" must be a whole number from 1";
  if (long(*frame) < last_frame_) return "frames must not go backwards";
  last_frame_ = long(*frame);
  if (j.contains("check")) {
    if (!j["check"].is_string() || !j.contains("parts") || !j["parts"].is_object())
      return "a checksum needs \"check\" (a text) and \"parts\" (an object)";
    checks_.push_back({last_frame_, j["check"].get<std::string>(), j["parts"]});
    return "";
  }
  if (j.contains("end")) {
    if (!j["end"].is_string()) return "\"end\" must be a text";
    end_frame_ = last_frame_;
    end_reason_ = j["end"].get<std::string>();
    return "";
  }
  Entry e;
  e.frame = last_frame_;
  std::string fault = ReadEntry(j, e);
  if (fault.empty()) entries_.push_back(std::move(e));
  return fault;
}

// What an entry does, by the key that names its kind.
std::string InputScript::ReadEntry(const json& j, Entry& e) {
  auto text = [&j](const char* key) { return j.contains(key) && j[key].is_string(); };
  if (j.contains("press")) {
    if (!text("press") || (j.contains("object") && !text("object"))) return "\"press\" and \"object\" must be texts";
    e.press = j["press"].get<std::string>();
    if (j.contains("object")) e.object = j["object"].get<std::string>();
    if (j.contains("nth")) {
      if (!j["nth"].is_number_integer() || j["nth"].get<long>() < 0 || j["nth"].get<long>() > 1000)
        return "\"nth\" must be a whole number from 0 to 1000";
      e.nth = j["nth"].get<int>();
    }
  } else if (j.contains("toggle")) {
    if (!text("toggle") || !text("object") || !j.contains("on") || !j["on"].is_boolean())
      return "a toggle needs \"toggle\" and \"object\" (texts) and \"on\" (true or false)";
    e.kind = Entry::kToggle;
    e.press = j["toggle"].get<std::string>();
    e.object = j["object"].get<std::string>();
    e.on = j["on"].get<bool>();
  } else if (j.contains("field")) {
    if (!text("field") || !text("text") || (j.contains("done") && !j["done"].is_boolean()))
      return "a text field needs \"field\" and \"text\" (texts) and \"done\" (true or false)";
    e.kind = Entry::kField;
    e.object = j["field"].get<std::string>();
    e.text = j["text"].get<std::string>();
    e.on = j.value("done", false);
  } else if (j.contains("dev")) {
    if (j["dev"] != "start_view") return "\"dev\" must be \"start_view\"";
    e.kind = Entry::kDev;
  } else if (j.contains("screen")) {
    const json& sz = j["screen"];
    if (!sz.is_array() || sz.size() != 2 || !sz[0].is_number_integer() || !sz[1].is_number_integer() ||
        sz[0].get<long>() < 1 || sz[1].get<long>() < 1 || sz[0].get<long>() > 16384 || sz[1].get<long>() > 16384)
      return "\"screen\" must be [width, height] in whole pixels from 1 to 16384";
    e.kind = Entry::kScreen;
    e.screen_w = sz[0].get<int>();
    e.screen_h = sz[1].get<int>();
  } else if (j.contains("web")) {
    return ReadWebAnswer(j["web"], e);
  } else if (j.contains("h") || j.contains("v")) {
    auto axis = [&](const char* k, float& out) {
      if (!j.contains(k)) return true;
      if (!j[k].is_number() || std::fabs(j[k].get<double>()) > 1) return false;
      out = j[k].get<float>();
      return true;
    };
    if (!axis("h", e.h) || !axis("v", e.v)) return "\"h\" and \"v\" must be numbers in [-1, 1]";
    e.kind = Entry::kAxes;
  } else {
    return "needs \"h\"/\"v\" or \"press\"";
  }
  return "";
}

// {"seq": N, "ok": B, "status": S, "body": T or "body_hex": HEX, "error": T}: what the web
// answered request N, as a recording wrote it.
std::string InputScript::ReadWebAnswer(const json& w, Entry& e) {
  const char* form =
      "a web answer needs \"seq\" (a whole number from 1), \"ok\" (true or false), \"status\" (a whole number) and "
      "a \"body\" or \"body_hex\"";
  if (!w.is_object() || !w.contains("seq") || !w["seq"].is_number_integer() || !w.contains("ok") ||
      !w["ok"].is_boolean() || !w.contains("status") || !w["status"].is_number_integer() ||
      (w.contains("error") && !w["error"].is_string()))
    return form;
  const std::optional<int64_t> seq = plat::WholeNumber(w["seq"], 1, 1000000000);
  const std::optional<int64_t> status = plat::WholeNumber(w["status"], 0, 999);
  std::optional<std::string> body;
  if (w.contains("body") && w["body"].is_string())
    body = w["body"].get<std::string>();
  else if (w.contains("body_hex") && w["body_hex"].is_string())
    body = FromHex(w["body_hex"].get<std::string>());
  if (!seq || !status || !body) return form;
  e.kind = Entry::kWeb;
  e.nth = int(*seq);
  e.web.ok = w["ok"].get<bool>();
  e.web.status = long(*status);
  e.web.body = std::move(*body);
  e.web.error = w.value("error", "");
  return "";
}

void InputScript::Apply(long frame) {
  while (next_ < entries_.size() && entries_[next_].frame <= frame) {
    const Entry& e = entries_[next_++];
    const std::string at = "Input at frame " + std::to_string(e.frame) + ": ";
    switch (e.kind) {
      case Entry::kAxes:
        if (plat::Joystick* stick = PlayedJoystick())
          stick->SetAxes(e.h, e.v);
        else
          plat::LogError(at + "the scene has no joystick");
        break;
      case Entry::kDev:
        if (CameraManager* cam = CameraManager::cameraManager_instance.get()) cam->start_camera_movement = true;
        break;
      case Entry::kScreen:
        plat::Camera::SetScreenSize(e.screen_w, e.screen_h);
        break;
      case Entry::kField:
        if (!plat::UI::SetFieldText(e.object, e.text, e.on)) plat::LogError(at + "no shown text field named " + e.object);
        break;
      case Entry::kToggle:
        if (!plat::UI::SetToggle(e.press, e.object, e.on)) plat::LogError(at + "no shown toggle named " + e.object);
        break;
      case Entry::kWeb:
        plat::Http::Answer(e.nth, e.web);
        break;
      case Entry::kPress:
        if (!plat::UI::Press(e.press, e.object, e.nth))
          plat::LogError(at + "no shown button for " + e.press + (e.object.empty() ? "" : " named " + e.object));
        break;
    }
  }
}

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
