#include "hud/level_gui.h"

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/singleton.h"

plat::Ref<LevelGUI> LevelGUI::levelGUI_instance;

void LevelGUI::Awake() { plat::RegisterSceneInstance(levelGUI_instance, this); }

void LevelGUI::LoadFields(plat::Fields& f) { f.ObjectRef("gameOver_screen", gameOver_screen); }

GLOOMRUN_COMPONENT(LevelGUI);
