#include "run/game_manager.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/services/services.h"
#include "platform/store/prefs.h"
#include "platform/core/singleton.h"
#include "menus/menu_gui.h"
#include "run/prefs_keys.h"

plat::Ref<GameManager> GameManager::gameManager_instance;

std::string GameManager::BuildGameId(bool google_play) {
  return plat::Settings::Text(google_play ? "ads_play_game_id" : "ads_app_game_id");
}

void GameManager::Awake() {
  if (!plat::RegisterOnlyInstance(gameManager_instance, this, true)) return;
  play_game_id = BuildGameId(true);
  app_game_id = BuildGameId(false);
  game_id = google_play_instance ? play_game_id : app_game_id;
}

void GameManager::Start() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  if (store.HasKey(Prefs::kOpenedGame)) return;
  // A level started on its own has no menu to show the intro in: the offer waits for a start
  // in the menu.
  MenuGUI* menu = MenuGUI::menuGUI_instance.get();
  if (!menu) return;
  menu->Open_Intro_Page();
  store.SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
}

void GameManager::LoadFields(plat::Fields& f) { f.Get("google_play_instance", google_play_instance); }
