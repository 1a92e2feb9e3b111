#include "menus/menu_starter.h"

#include <SDL.h>

#include "platform/engine.h"
#include "platform/fields.h"
#include "run/audio_manager.h"

MenuStarter::MenuStarter() {
  On("Play_Button", [this](const std::string&) { Play_Button(); });
  On("Quit_Button", [this](const std::string&) { Quit_Button(); });
}

void MenuStarter::Play_Button() {
  if (AudioManager* audio = AudioManager::audioManager_instance.get()) {
    audio->PlaySound("Button_1");
    audio->StopSound("Theme");
  }
  plat::Eng().LoadScene(level_scene);
}

// Quitting goes through the window's own quit event, so the game shuts down as on closing it.
void MenuStarter::Quit_Button() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

void MenuStarter::LoadFields(plat::Fields& f) { f.Get("level_scene", level_scene); }

GLOOMRUN_COMPONENT(MenuStarter);
