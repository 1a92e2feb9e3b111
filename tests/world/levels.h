#pragma once
// The game's levels as their scenes should be: the level each scene is, the chunk it starts
// with and the chunks that may follow. Streaming and population tests run over this table.
#include <string>
#include <vector>

#include "run/level_manager.h"

namespace gloomtest {

struct LevelCase {
  std::string scene;
  LevelManager::LevelName level;
  std::string start;                   // the scene's first chunk
  std::vector<std::string> followers;  // every chunk that may follow any chunk of the level
};

inline const std::vector<LevelCase>& Levels() {
  static const std::vector<LevelCase> levels = {
      {"DarkCastle", LevelManager::LevelName::DarkCastle, "Chunk_Start",
       {"Chunk_Hall", "Chunk_Crypt", "Chunk_Pillars", "Chunk_Cellar"}},
      {"WarCamp", LevelManager::LevelName::WarCamp, "WarCamp_Start",
       {"WarCamp_Gate", "WarCamp_Tents", "WarCamp_Stockade", "WarCamp_Mudpits", "WarCamp_Armory"}},
      {"Hell", LevelManager::LevelName::Hell, "Hell_Start",
       {"Hell_Forge", "Hell_Ossuary", "Hell_Rift", "Hell_Catacomb", "Hell_Brimstone"}},
  };
  return levels;
}

inline std::string LevelCaseName(const LevelCase& c) { return c.scene; }

}  // namespace gloomtest
