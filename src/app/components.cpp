// Every behaviour of the game that a scene or template file may name, in one list a reader can
// scan, by folder. The string is the name the files use; a type missing here cannot be loaded.
#include "app/components.h"

#include "actors/direction_check.h"
#include "actors/enemy.h"
#include "actors/enemy_variants.h"
#include "actors/player.h"
#include "actors/player_spawner.h"
#include "actors/player_variants.h"
#include "actors/projectile.h"
#include "actors/weapon.h"
#include "hazards/chest.h"
#include "hazards/elixr.h"
#include "hazards/trap.h"
#include "hud/level_gui.h"
#include "hud/key_hints.h"
#include "hud/run_summary.h"
#include "hud/start_cues.h"
#include "menus/character_select_gui.h"
#include "menus/controls_gui.h"
#include "menus/dev_code_gui.h"
#include "menus/display_settings.h"
#include "menus/feel_settings.h"
#include "menus/hand_book_gui.h"
#include "menus/information_page_gui.h"
#include "menus/intro_page_gui.h"
#include "menus/level_select_gui.h"
#include "menus/menu_gui.h"
#include "menus/settings_gui.h"
#include "menus/store_icon_mark.h"
#include "menus/store_manager.h"
#include "menus/time_manager.h"
#include "platform/components.h"
#include "platform/core/registry.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "run/scene_load_image.h"
#include "world/camera_manager.h"
#include "world/level_info.h"
#include "world/quality_detail.h"
#include "world/tile_generation.h"
#include "world/tileset.h"
#include "world/viewport_handler.h"
#include "world/wall.h"

// Files are matched against the string, so odd spellings such as Elixr or Enemy_Assasin have to
// stay unless the files that use them change too. Renaming only the C++ class leaves those files
// valid. Give a new type a name that no other line uses.
void RegisterGameComponents(plat::Registry& r) {
  // The run: its managers and the start and end of a level.
  r.Add<GameManager>("GameManager");
  r.Add<LevelManager>("LevelManager");
  r.Add<GameOverCollider>("GameOverCollider");
  // Until the camera starts to scroll, Bot heads for the object that carries this component.
  r.Add<LevelStarter>("LevelStarter");
  r.Add<SceneLoad_Image>("SceneLoad_Image");
  r.Add<AudioManager>("AudioManager");
  r.Add<AnalyticsManager>("AnalyticsManager");
  // The world: camera, chunks, walls and their details.
  r.Add<CameraManager>("CameraManager");
  r.Add<ViewportHandler>("ViewportHandler");
  r.Add<Level_Info>("Level_Info");
  r.Add<Tileset>("Tileset");
  r.Add<Path>("Path");
  r.Add<Tile_Generation>("Tile_Generation");
  r.Add<Camera_Collision>("Camera_Collision");
  // A hit needs both this component and the Breakable_Wall tag: with the tag alone no damage is
  // dealt, Weapon logs an error and a Projectile is just used up.
  r.Add<Wall>("Wall");
  r.Add<Wall_Generation>("Wall_Generation");
  r.Add<Light_Flicker>("Light_Flicker");
  r.Add<Quality_Detail>("Quality_Detail");
  // Actors: the heroes, the enemies and what they fight with.
  r.Add<Player>("Player");
  r.Add<Player_HolyPig>("Player_HolyPig");
  r.Add<Player_Samurai>("Player_Samurai");
  // Bot looks for this component to choose how it fights: when it is there, Bot aims shots and
  // plans paths that keep further from enemies.
  r.Add<Player_Wizard>("Player_Wizard");
  r.Add<Player_Spawner>("Player_Spawner");
  r.Add<Enemy>("Enemy");
  r.Add<Enemy_Assasin>("Enemy_Assasin");
  r.Add<Enemy_Muddy>("Enemy_Muddy");
  r.Add<Enemy_Necro>("Enemy_Necro");
  r.Add<Enemy_With_Weapon>("Enemy_With_Weapon");
  r.Add<Enemy_OrcShaman>("Enemy_OrcShaman");
  r.Add<Enemy_Zombie>("Enemy_Zombie");
  r.Add<DirectionCheck>("DirectionCheck");
  r.Add<Weapon>("Weapon");
  // A file that names this type must also give my_enemy, or loading reports an error.
  r.Add<DamageCollider>("DamageCollider");
  r.Add<Projectile>("Projectile");
  // Derives from Projectile but needs its own entry, since the name decides which OnTriggerEnter
  // runs: loaded as Projectile, the shot would hurt enemies and pass through the player.
  r.Add<Projectile_Enemy>("Projectile_Enemy");
  // Hazards and pick-ups.
  r.Add<Trap>("Trap");
  // Bot prices an object tagged Trap by its components: 60 for lava or a pit, 10 for a gas
  // emitter, and 14 when it has none of these.
  r.Add<Trap_Lava>("Trap_Lava");
  r.Add<Trap_Pit>("Trap_Pit");
  r.Add<Gas>("Gas");
  r.Add<Gas_Emitter>("Gas_Emitter");
  r.Add<Sound_Event>("Sound_Event");
  r.Add<Chest>("Chest");
  r.Add<Chest_Enemy>("Chest_Enemy");
  // Bot tells a treasure chest from other chests by this component, and swings at it only until
  // its spawnables are out.
  r.Add<Chest_Treasure>("Chest_Treasure");
  r.Add<Elixr>("Elixr");
  r.Add<Elixr_Coroutine>("Elixr_Coroutine");
  // The HUD.
  r.Add<LevelGUI>("LevelGUI");
  r.Add<Run_Summary>("Run_Summary");
  r.Add<Key_Hints>("Key_Hints");
  r.Add<Bound_Keys>("Bound_Keys");
  r.Add<Start_Hint>("Start_Hint");
  r.Add<Edge_Warning>("Edge_Warning");
  // The menus.
  r.Add<MenuGUI>("MenuGUI");
  r.Add<IntroPageGUI>("IntroPageGUI");
  r.Add<LevelSelectGUI>("LevelSelectGUI");
  r.Add<CharacterSelectGUI>("CharacterSelectGUI");
  r.Add<StoreManager>("StoreManager");
  r.Add<Store_Icon_Mark>("Store_Icon_Mark");
  r.Add<TimeManager>("TimeManager");
  r.Add<SettingsGUI>("SettingsGUI");
  r.Add<Saved_Settings>("Saved_Settings");
  r.Add<Display_Settings>("Display_Settings");
  r.Add<Controls_GUI>("Controls_GUI");
  r.Add<Feel_Settings>("Feel_Settings");
  r.Add<HandBookGUI>("HandBookGUI");
  r.Add<InformationPageGUI>("InformationPageGUI");
  r.Add<Dev_Code_GUI>("Dev_Code_GUI");
}

// Has to run before a scene or template is loaded, since a type that is not yet registered cannot
// be loaded by name.
void RegisterAllComponents(plat::Registry& r) {
  plat::RegisterEngineComponents(r);
  RegisterGameComponents(r);
}
