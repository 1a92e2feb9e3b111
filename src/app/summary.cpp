// The summary line of a headless run: where the run stands, what the player sees, the mix and
// the frame times, as one JSON object.
#include <nlohmann/json.hpp>

#include "app/game.h"
#include "actors/player.h"
#include "menus/menu_gui.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/render/graphics_quality.h"
#include "platform/services/services.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"
#include "world/camera_manager.h"
#include "world/level_info.h"

using nlohmann::json;

// Each singleton is looked up afresh and may be absent. Without a level, state becomes null while
// score, chunk counts, game_overs and kills fall back to 0. The browser page calls this too and
// adds its own entry to the returned object.
json Game::Summary(long frames, double ms_per_frame) const {
  plat::Engine& eng = plat::Eng();
  json s;
  s["scene"] = eng.SceneName();
  s["frames"] = frames;
  s["seed"] = options_.seed;
  LevelManager* level = LevelManager::levelManager_instance.get();
  s["state"] = level ? json(LevelManager::LevelStateText(level->state)) : json(nullptr);
  s["score"] = level ? level->score : 0;
  s["time_scale"] = eng.time().time_scale;
  CameraManager* cam = CameraManager::cameraManager_instance.get();
  s["camera_x"] = cam ? cam->object->Position().x : 0.f;
  s["camera_speed"] = cam ? cam->MovementSpeed() : 0.f;
  s["chunks_spawned"] = level ? level->stats.chunks_spawned : 0;
  s["chunks_destroyed"] = level ? level->stats.chunks_destroyed : 0;
  s["objects"] = eng.ObjectCount();
  json live = json::object();
  // Inactive objects are counted here, unlike in the labels below. C++17 evaluates the right side
  // of the assignment first, so value() finds no entry for a new tag and yields 0 before
  // live[o->tag] creates one; three objects of one tag count 1, 2, 3.
  for (const auto& o : eng.Objects())
    if (!o->IsDestroyed() && o->tag != "Untagged") live[o->tag] = live.value(o->tag, 0) + 1;
  s["live"] = live;
  Player* player = Player::player_instance.get();
  s["player_health"] = player ? json(player->entity_health) : json(nullptr);
  // The stored total, not this run's gain: with 100 coins at the start of a run and 120 now, this
  // says 120 and the run's own entry says 20.
  s["coins"] = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  s["game_overs"] = level ? level->GameOverCalls() : 0;
  s["kills"] = level ? level->stats.kills : 0;
  s["runs"] = runs_.Runs();
  float hint_opacity = 0;
  const Level_Info* hints = Level_Info::level_info_instance.get();
  const char* hint = hints ? hints->ShownHint(hint_opacity) : nullptr;
  s["hint"] = hint ? json(hint) : json(nullptr);
  // Null rather than 0 when no hint is shown, so a hint that has faded to 0 can still be told from
  // none.
  s["hint_opacity"] = hint ? json(hint_opacity) : json(nullptr);
  s["graphics_quality"] = plat::GraphicsQuality::Level();
  s["volume_db"] = {{"sound", audio_->GetMixerParameter("sound")},
                    {"music", audio_->GetMixerParameter("music")},
                    {"sound_volume", audio_->GetMixerParameter("sound_volume")},
                    {"music_volume", audio_->GetMixerParameter("music_volume")}};
  s["mix_db"] = {{"sound", audio_->GroupLevel(plat::Group::Sfx)}, {"music", audio_->GroupLevel(plat::Group::Music)}};
  MenuGUI* menu = MenuGUI::menuGUI_instance.get();
  const std::string page = menu ? menu->ShownPageName() : "";
  // Having no menu and having a menu that names no page both end up as null.
  s["menu_page"] = page.empty() ? json(nullptr) : json(page);
  json labels = json::object();
  for (const auto& o : eng.Objects()) {
    if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    // Keyed by object name, so when two active labels share a name the later one in the object
    // list wins.
    if (const auto* label = o->GetComponent<plat::Label>(); label && label->enabled) labels[o->name] = label->text;
  }
  s["labels"] = labels;
  s["quit"] = plat::Application::QuitRequested();
  s["errors"] = plat::ErrorCount();
  s["ms_per_frame"] = ms_per_frame;
  s["frame_ms"] = frame_stats_.Json();
  return s;
}
