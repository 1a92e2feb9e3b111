#pragma once
// The menu's start button: leaves the menu for the first level.
#include <string>

#include "platform/behaviour.h"

class MenuStarter : public plat::Behaviour {
 public:
  MenuStarter();
  std::string level_scene = "DarkCastle";
  void Play_Button();
  void Quit_Button();
  void LoadFields(plat::Fields& f) override;
};
