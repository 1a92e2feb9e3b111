#pragma once
// A player spawn point: creates the equipped character when the level shows it.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

class Player_Spawner : public plat::Behaviour {
 public:
  struct Player_Struct {
    std::string player_name;
    std::string player_object;  // template
  };
  std::vector<Player_Struct> players;

  int FindPlayer(const std::string& name);

  void Start() override;
  void LoadFields(plat::Fields& f) override;
};
