#include "app/controls.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actors/player.h"
#include "platform/collider.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/json_file.h"
#include "platform/log.h"
#include "platform/scene_view.h"
#include "platform/services.h"
#include "platform/ui.h"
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
  if (input.KeyPressed(SDL_SCANCODE_SPACE) || input.GamepadSouthPressed()) plat::UI::Press("Attack_Button");
  if (input.KeyPressed(SDL_SCANCODE_ESCAPE) || input.GamepadStartPressed() || input.FocusLost())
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

bool InputScript::Parse(std::string_view script, const std::string& path, std::string& error) {
  entries_.clear();
  next_ = 0;
  header_ = nullptr;
  checks_.clear();
  end_frame_ = -1;
  end_reason_.clear();
  last_frame_ = 0;
  std::string why;
  const std::string_view* text = &script;
  long number = 0;
  long last_frame = 0;
  for (std::size_t start = 0; start < text->size();) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line(text->data() + start, end - start);
    start = end + 1;
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // The first line may be a recording's header, which holds every stored preference.
    // A recording writes its header with "recording" first.
    const bool first = header_.is_null() && entries_.empty() && checks_.empty() && last_frame == 0;
    const std::size_t cap = first && line.rfind("{\"recording\":", 0) == 0 ? kMaxHeaderBytes : kMaxLineBytes;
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
      if (!header_.is_null() || last_frame > 0 || !entries_.empty()) {
        error = where + "a recording's header must be its first line";
        return false;
      }
      header_ = std::move(j);
      continue;
    }
    Entry e;
    std::optional<int64_t> frame = j.contains("frame") && j["frame"].is_number_integer()
                                       ? plat::WholeNumber(j["frame"], 1, 1000000000000)
                                       : std::nullopt;
    if (!frame) {
      error = where + "\"frame\" must be a whole number from 1";
      return false;
    }
    e.frame = long(*frame);
    if (e.frame < last_frame) {
      error = where + "frames must not go backwards";
      return false;
    }
    last_frame = e.frame;
    last_frame_ = e.frame;
    if (j.contains("check")) {
      if (!j["check"].is_string() || !j.contains("parts") || !j["parts"].is_object()) {
        error = where + "a checksum needs \"check\" (a text) and \"parts\" (an object)";
        return false;
      }
      checks_.push_back({e.frame, j["check"].get<std::string>(), j["parts"]});
      continue;
    }
    if (j.contains("end")) {
      if (!j["end"].is_string()) {
        error = where + "\"end\" must be a text";
        return false;
      }
      end_frame_ = e.frame;
      end_reason_ = j["end"].get<std::string>();
      continue;
    }
    if (j.contains("press")) {
      if (!j["press"].is_string() || (j.contains("object") && !j["object"].is_string())) {
        error = where + "\"press\" and \"object\" must be texts";
        return false;
      }
      e.press = j["press"].get<std::string>();
      if (j.contains("object")) e.object = j["object"].get<std::string>();
      if (j.contains("nth")) {
        if (!j["nth"].is_number_integer() || j["nth"].get<long>() < 0 || j["nth"].get<long>() > 1000) {
          error = where + "\"nth\" must be a whole number from 0 to 1000";
          return false;
        }
        e.nth = j["nth"].get<int>();
      }
    } else if (j.contains("toggle")) {
      if (!j["toggle"].is_string() || !j.contains("object") || !j["object"].is_string() || !j.contains("on") ||
          !j["on"].is_boolean()) {
        error = where + "a toggle needs \"toggle\" and \"object\" (texts) and \"on\" (true or false)";
        return false;
      }
      e.toggle = true;
      e.press = j["toggle"].get<std::string>();
      e.object = j["object"].get<std::string>();
      e.on = j["on"].get<bool>();
    } else if (j.contains("field")) {
      if (!j["field"].is_string() || !j.contains("text") || !j["text"].is_string() ||
          (j.contains("done") && !j["done"].is_boolean())) {
        error = where + "a text field needs \"field\" and \"text\" (texts) and \"done\" (true or false)";
        return false;
      }
      e.field = true;
      e.object = j["field"].get<std::string>();
      e.text = j["text"].get<std::string>();
      e.done = j.value("done", false);
    } else if (j.contains("dev")) {
      if (j["dev"] != "start_view") {
        error = where + "\"dev\" must be \"start_view\"";
        return false;
      }
      e.dev = "start_view";
    } else if (j.contains("screen")) {
      const json& sz = j["screen"];
      if (!sz.is_array() || sz.size() != 2 || !sz[0].is_number_integer() || !sz[1].is_number_integer() ||
          sz[0].get<long>() < 1 || sz[1].get<long>() < 1 || sz[0].get<long>() > 16384 || sz[1].get<long>() > 16384) {
        error = where + "\"screen\" must be [width, height] in whole pixels from 1 to 16384";
        return false;
      }
      e.screen = true;
      e.screen_w = sz[0].get<int>();
      e.screen_h = sz[1].get<int>();
    } else if (j.contains("h") || j.contains("v")) {
      auto axis = [&](const char* k, float& out) {
        if (!j.contains(k)) return true;
        if (!j[k].is_number() || std::fabs(j[k].get<double>()) > 1) return false;
        out = j[k].get<float>();
        return true;
      };
      if (!axis("h", e.h) || !axis("v", e.v)) {
        error = where + "\"h\" and \"v\" must be numbers in [-1, 1]";
        return false;
      }
      e.axes = true;
    } else {
      error = where + "needs \"h\"/\"v\" or \"press\"";
      return false;
    }
    entries_.push_back(e);
  }
  return true;
}

void InputScript::Apply(long frame) {
  while (next_ < entries_.size() && entries_[next_].frame <= frame) {
    const Entry& e = entries_[next_++];
    if (e.axes) {
      if (plat::Joystick* stick = PlayedJoystick())
        stick->SetAxes(e.h, e.v);
      else
        plat::LogError("Input at frame " + std::to_string(e.frame) + ": the scene has no joystick");
    } else if (!e.dev.empty()) {
      if (CameraManager* cam = CameraManager::cameraManager_instance.get()) cam->start_camera_movement = true;
    } else if (e.screen) {
      plat::Camera::SetScreenSize(e.screen_w, e.screen_h);
    } else if (e.field) {
      if (!plat::UI::SetFieldText(e.object, e.text, e.done))
        plat::LogError("Input at frame " + std::to_string(e.frame) + ": no shown text field named " + e.object);
    } else if (e.toggle) {
      if (!plat::UI::SetToggle(e.press, e.object, e.on))
        plat::LogError("Input at frame " + std::to_string(e.frame) + ": no shown toggle named " + e.object);
    } else if (!plat::UI::Press(e.press, e.object, e.nth)) {
      plat::LogError("Input at frame " + std::to_string(e.frame) + ": no shown button for " + e.press +
                     (e.object.empty() ? "" : " named " + e.object));
    }
  }
}

namespace {
bool Blocked(plat::Vec2 from, plat::Vec2 dir, float distance) {
  const uint32_t walls = plat::Layers::Mask({"Wall"});
  auto hit = plat::Raycast(from, dir, distance, walls);
  return hit.collider != nullptr;
}
}  // namespace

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
    // A finished run: start again, as a player at the game-over screen would.
    if (frame % 120 == 0) plat::UI::Press("GameOver_Restart_Button");
    return;
  }
  const plat::Vec2 me = player->object->Position().xy();
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  const float cam_x = cam ? cam->object->Position().x : me.x;
  const float half_w = cam ? cam->ScreenSize().x : 240;
  // Where to go: the nearest coin ahead within the view, else the middle of the view.
  plat::Vec2 target{cam_x + half_w * 0.2f, 0};
  float best = 1e9f;
  for (plat::Object* coin : plat::Eng().FindAllWithTag("Coin")) {
    const plat::Vec2 c = coin->Position().xy();
    if (c.x < cam_x - half_w * 0.6f || c.x > cam_x + half_w * 0.9f) continue;
    const float d = (c - me).Length();
    if (d < best) {
      best = d;
      target = c;
    }
  }
  if (me.x < cam_x - half_w * 0.5f) target = {me.x + 64, me.y + (target.y - me.y) * 0.3f};  // falling behind
  const plat::Vec2 dir = target - me;
  const float len = dir.Length();
  float h = len > 2 ? dir.x / len : 0, v = len > 2 ? dir.y / len : 0;
  // Around walls: when the way is blocked, slide along the wall in the freer vertical direction.
  if (len > 2 && Blocked(me, {h, v}, 14)) {
    if (detour_ == 0) detour_ = Blocked(me, {0, 1}, 24) ? -1.f : 1.f;
    h = Blocked(me, {h > 0 ? 1.f : -1.f, 0}, 14) ? 0 : h;
    v = detour_;
  } else if (stuck_frames_ == 0) {
    detour_ = 0;
  }
  const float moved = std::fabs(me.x - last_x_) + std::fabs(me.y - last_y_);
  stuck_frames_ = (len > 2 && moved < 0.05f) ? stuck_frames_ + 1 : 0;
  if (stuck_frames_ > 30) {
    detour_ = -detour_ == 0 ? 1 : -detour_;
    stuck_frames_ = 0;
  }
  last_x_ = me.x;
  last_y_ = me.y;
  stick->SetAxes(std::clamp(h, -1.f, 1.f), std::clamp(v, -1.f, 1.f));
  // Attack whatever stands in front.
  const float facing = player->object->Mirrored() ? -1.f : 1.f;
  for (plat::Collider* c : plat::OverlapBoxAll({me.x + facing * 14, me.y + 6}, {24, 20}, 0, plat::Layers::Mask({"Enemy", "Wall", "Item"})))
    if (c->object->tag == "Enemy" || c->object->tag == "Chest" || c->object->tag == "Breakable_Wall") {
      if (!player->is_attacking) plat::UI::Press("Attack_Button");
      break;
    }
}
