#pragma once
// Hides its own object when the scene's data asks it to (a button or an event bound to
// On_SceneLoad); nothing in the code calls it.
#include "platform/core/behaviour.h"

class SceneLoad_Image : public plat::Behaviour {
 public:
  SceneLoad_Image();
  void On_SceneLoad();
};
