#pragma once
// Shared building blocks of the actor tests: a level with a character, dungeon cells from an
// ASCII layout, and enemies with their four direction sensors.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace actortest {

using nlohmann::json;

constexpr float kCell = 16;

// Cell (col, row) of a layout whose top-left cell centre is at `origin`.
inline plat::Vec3 Cell(int col, int row, plat::Vec2 origin = {}) {
  return {origin.x + col * kCell, origin.y - row * kCell, 0};
}

// '#' an unbreakable wall, 'b' a breakable wall (tag only), '.' floor, ' ' nothing.
inline json Maze(const std::vector<std::string>& rows, plat::Vec2 origin = {}) {
  json cells = json::array();
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < int(rows[r].size()); ++c) {
      const char ch = rows[size_t(r)][size_t(c)];
      if (ch == ' ') continue;
      const plat::Vec3 p = Cell(c, r, origin);
      const bool wall = ch == '#' || ch == 'b';
      json o = {{"name", "cell_" + std::to_string(c) + "_" + std::to_string(r)},
                {"layer", wall ? "Wall" : "Floor"},
                {"position", {p.x, p.y}},
                {"components", json::array({{{"type", "BoxCollider"}, {"size", {16, 16}}, {"isTrigger", !wall}}})}};
      if (wall) o["tag"] = ch == 'b' ? "Breakable_Wall" : "Unbreakable_Wall";
      cells.push_back(o);
    }
  return {{"name", "Maze"}, {"children", cells}};
}

inline json Sensor(const char* letter, float x, float y) {
  return {{"name", std::string("Dir_") + char(std::toupper(letter[0]))},
          {"position", {x, y}},
          {"components", json::array({{{"type", "DirectionCheck"},
                                       {"direction_char", letter},
                                       {"my_enemy", "."},
                                       {"wall_layermask", {"Wall"}},
                                       {"path_layermask", {"Floor"}}}})}};
}

// An enemy of class `cls` with a 10x10 body, its sensors one cell away and `fields` added.
inline json EnemyTemplate(const std::string& cls, float speed, json fields = json::object(),
                          json children = json::array()) {
  json behaviour = {{"type", cls},         {"max_entity_health", 3}, {"entity_speed", speed},
                    {"entity_damage", 1},  {"kill_score", 5},        {"dir_a", "Dir_A"},
                    {"dir_d", "Dir_D"}};
  behaviour.update(fields);
  json kids = json::array({Sensor("w", 0, 16), Sensor("a", -16, 0), Sensor("s", 0, -16), Sensor("d", 16, 0)});
  for (auto& c : children) kids.push_back(c);
  return {{"name", "Enemy"},
          {"tag", "Enemy"},
          {"layer", "Enemy"},
          {"components", json::array({{{"type", "SpriteRenderer"}, {"sprite", "skeleton_idle_1"}},
                                      {{"type", "Body"}, {"bodyType", "Dynamic"}},
                                      {{"type", "BoxCollider"}, {"size", {10, 10}}},
                                      {{"type", "Animator"}, {"controller", "skeleton"}},
                                      behaviour})},
          {"children", kids}};
}

inline json At(json object, plat::Vec3 p) {
  object["position"] = {p.x, p.y};
  return object;
}

// A level with the run, sounds, the HUD's joystick and the hit flash, and one shown spawn point
// at `player_at` that creates `character` (no spawn point when `character` is empty).
inline json Level(plat::Vec3 player_at, const std::string& character = "knight") {
  json audios = json::array();
  for (const char* s : {"Die_1", "Die_2", "Die_3", "Pain_1", "Pain_3", "Pain_4", "Pain_5", "GameOver", "Coin_1"})
    audios.push_back({{"name", s}, {"clip", s}, {"volume", 0.5}});
  json spawners = json::array();
  json paths = json::array();
  if (!character.empty()) {
    json table = json::array();
    for (const char* n : {"knight", "wizard", "samurai", "holypig"})
      table.push_back({{"player_name", n}, {"player_object", n}});
    spawners.push_back({{"name", "Spawn"},
                        {"active", false},
                        {"position", {player_at.x, player_at.y}},
                        {"components", json::array({{{"type", "Player_Spawner"}, {"players", table}}})}});
    paths.push_back("Spawners/Spawn");
  }
  return json::array({
      {{"name", "Bootstrap"}, {"components", json::array({{{"type", "AnalyticsManager"}}})}},
      {{"name", "LevelManager"},
       {"components",
        json::array({{{"type", "LevelManager"}, {"level_name", "DarkCastle"}, {"player_spawners", paths}}})}},
      {{"name", "Spawners"}, {"children", spawners}},
      {{"name", "AudioManager"}, {"components", json::array({{{"type", "AudioManager"}, {"audios", audios}}})}},
      {{"name", "HitFlash"},
       {"tag", "Player_hit_effect"},
       {"components", json::array({{{"type", "SpriteRenderer"}, {"sprite", "white"}},
                                   {{"type", "Animator"}, {"controller", "hit_flash"}}})}},
      {{"name", "HUD"},
       {"components", json::array({{{"type", "Canvas"}},
                                   {{"type", "LevelGUI"}, {"gameOver_screen", "HUD/GameOver_Screen"}}})},
       {"children", json::array({{{"name", "Joystick"}, {"components", json::array({{{"type", "Joystick"}}})}},
                                 {{"name", "GameOver_Screen"}, {"active", false}}})}},
  });
}

}  // namespace actortest
