#pragma once
// Hides its own object when the scene's data asks it to (a button or an event bound to
// On_SceneLoad); nothing in the code calls it. The levels' title card is one: the last frame
// of its clip hides the card the scene shows as it loads.
#include "platform/core/behaviour.h"

class SceneLoad_Image : public plat::Behaviour {
 public:
  SceneLoad_Image();
  void On_SceneLoad();
};
