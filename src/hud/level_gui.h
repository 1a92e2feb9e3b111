#pragma once
// The level's heads-up display: what the run needs of it is the game-over screen.
#include "platform/behaviour.h"
#include "platform/ref.h"

class LevelGUI : public plat::Behaviour {
 public:
  static plat::Ref<LevelGUI> levelGUI_instance;

  plat::Ref<plat::Object> gameOver_screen;

  void Awake() override;
  void LoadFields(plat::Fields& f) override;
};
