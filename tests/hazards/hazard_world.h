#pragma once
// A level for hazard and pickup tests: the run, the sounds that hazards play, the HUD with
// two elixir slots and the joystick, the hit flash, and one spawn point with the knight.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "actors/player.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "../support/game_fixture.h"

namespace gloomtest {

inline nlohmann::json HazardLevel() {
  using nlohmann::json;
  json audios = json::array();
  for (const char* s : {"Pain_1", "Coin_1", "Drinking", "GameOver", "Chest_Enemy", "Treasure_1", "Collapse_1"})
    audios.push_back({{"name", s}, {"clip", s}, {"volume", 0.5}});
  json spawner = {{"type", "Player_Spawner"},
                  {"players", json::array({{{"player_name", "knight"}, {"player_object", "knight"}},
                                           {{"player_name", "wizard"}, {"player_object", "knight"}}})}};
  json spawn = {{"name", "Spawn"}, {"active", false}, {"components", json::array({spawner})}};
  json level = {{"type", "LevelManager"}, {"level_name", "DarkCastle"}, {"player_spawners", {"Spawners/Spawn"}}};
  json slots = json::array(), slot_objects = json::array();
  for (int i = 0; i < 2; ++i) {
    const std::string n = "Slot_" + std::to_string(i);
    slots.push_back({{"elixr_object", "HUD/" + n}, {"elixr_image", "HUD/" + n + "/Icon"}, {"elixr_text", "HUD/" + n + "/Time"}});
    slot_objects.push_back({{"name", n},
                            {"active", false},
                            {"children", json::array({{{"name", "Icon"}, {"components", json::array({{{"type", "Image"}}})}},
                                                      {{"name", "Time"}, {"components", json::array({{{"type", "Label"}}})}}})}});
  }
  json gui = {{"type", "LevelGUI"}, {"elixr_ui", slots}, {"elixr_sprites", {"elixir_speed", "elixir_power"}}};
  json children = slot_objects;
  children.push_back({{"name", "Joystick"}, {"components", json::array({{{"type", "Joystick"}}})}});
  json flash = {{"name", "HitFlash"},
                {"tag", "Player_hit_effect"},
                {"components", json::array({{{"type", "SpriteRenderer"}, {"sprite", "white"}},
                                            {{"type", "Animator"}, {"controller", "hit_flash"}}})}};
  return json::array({
      {{"name", "LevelManager"}, {"components", json::array({level})}},
      {{"name", "Spawners"}, {"children", json::array({spawn})}},
      {{"name", "AudioManager"}, {"components", json::array({{{"type", "AudioManager"}, {"audios", audios}}})}},
      flash,
      {{"name", "HUD"}, {"components", json::array({{{"type", "Canvas"}}, gui})}, {"children", children}},
  });
}

class HazardTest : public GameFixture {
 protected:
  // Builds the level with `character` equipped; the character stands at the origin.
  Player* StartLevel(const std::string& character = "knight") {
    plat::PrefStore::Instance().SetString("Selected_Character", character);
    Build(HazardLevel());
    Step(2);
    Player* p = Player::player_instance.get();
    EXPECT_NE(p, nullptr);
    return p;
  }
  Player* P() { return Player::player_instance.get(); }
  // Puts the character somewhere and lets the physics see it there.
  void MoveTo(plat::Vec3 at, int frames = 2) {
    P()->object->SetPosition(at);
    Step(frames);
  }
  plat::Object* Make(const nlohmann::json& data, plat::Vec3 at) {
    return plat::Eng().InstantiateJson(data, "test", at, nullptr);
  }
  // Steps until `seconds` of game time have passed (whole frames, rounded up).
  void StepSeconds(double seconds) { Step(int(seconds * 60 + 0.999)); }

  static int Plays(const std::vector<nlohmann::json>& trace, const std::string& name) {
    int n = 0;
    for (const auto& line : trace)
      n += line.value("kind", "") == "sound" && line.value("op", "") == "play" && line.value("name", "") == name;
    return n;
  }
};

}  // namespace gloomtest
