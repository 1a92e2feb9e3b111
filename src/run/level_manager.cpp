/*
 * Runs one level from spawn to end and holds its state and score. Update turns the state into the
 * engine's time scale each frame. GameOver may run several times in a level: the first cause and a
 * single analytics event stand, while the best score is saved again on each call. The two trigger
 * behaviours at the end react only to objects tagged "Player" and act through the registered
 * LevelManager, Player and CameraManager, passing over whichever is absent.
 */
#include "run/level_manager.h"

#include <algorithm>
#include <cstdint>

#include "actors/player.h"
#include "hud/level_gui.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/core/random.h"
#include "platform/services/services.h"
#include "platform/core/singleton.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/game_manager.h"
#include "run/prefs_keys.h"
#include "world/camera_manager.h"

plat::Ref<LevelManager> LevelManager::levelManager_instance;

// The text becomes part of the best score's key, "DarkCastle_Score" for example, so a changed
// spelling would leave the scores saved so far unread.
const char* LevelManager::LevelNameText(LevelName name) {
  switch (name) {
    case LevelName::DarkCastle: return "DarkCastle";
    case LevelName::WarCamp: return "WarCamp";
    case LevelName::Hell: return "Hell";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "DarkCastle";
}

const char* LevelManager::LevelStateText(LevelState state) {
  switch (state) {
    case LevelState::Playing: return "Playing";
    case LevelState::Paused: return "Paused";
    case LevelState::GameOver: return "GameOver";
  }
  return "Playing";
}

void LevelManager::Awake() {
  // Registered before the spawn points are checked, so a level without them still has its manager.
  plat::RegisterSceneInstance(levelManager_instance, this);
  // One spawn point, drawn at random, is shown; the character appears there.
  if (player_spawners.empty()) {
    plat::LogError("LevelManager has no player spawn points: no character can appear");
    return;
  }
  // Range leaves out its upper end: three points give index 0, 1 or 2.
  int index = plat::Random::Range(0, int(player_spawners.size()));
  if (plat::Object* spawner = player_spawners[size_t(index)].get()) spawner->SetActive(true);
}

void LevelManager::Start() {
  state = LevelState::Playing;
  std::string game_id;
  if (GameManager* gm = GameManager::gameManager_instance.get()) {
    game_id = gm->game_id;
  } else {
    // A level started on its own (development, tests) has no start-up object: use this
    // build's id from the settings.
    game_id = GameManager::BuildGameId(true);
  }
  plat::Ads::Initialize(game_id);
}

void LevelManager::Update() { SetTimeScale(); }

void LevelManager::SetTimeScale() {
  plat::Time& t = plat::Eng().time();
  // Writes only on a mismatch. A scale of 0.5 is left alone while Playing, but a pause takes it to
  // 0 and resuming gives 1, not 0.5. GameOver leaves the scale as it is.
  if (t.time_scale != 0 && state == LevelState::Paused) t.time_scale = 0;
  if (t.time_scale == 0 && state == LevelState::Playing) t.time_scale = 1;
}

void LevelManager::AddScore(int points) {
  // The sum is made in 64 bits because an int could overflow before the clamp sees it.
  score = int(std::clamp<int64_t>(int64_t(score) + points, INT32_MIN, INT32_MAX));
}

void LevelManager::GameOver() {
  ++game_over_calls_;
  // Filled once: a cause set by the caller, as GameOverCollider does, or by an earlier call is
  // kept.
  if (end_cause.empty()) {
    const Player* player = Player::player_instance.get();
    end_cause = player ? player->LastHurtBy() : "";
    if (end_cause.empty()) end_cause = "unknown";
  }
  PlayRegisteredSound("GameOver");
  state = LevelState::GameOver;
  if (LevelGUI* gui = LevelGUI::levelGUI_instance.get())
    if (plat::Object* screen = gui->gameOver_screen.get()) screen->SetActive(true);
  SetScoreForLevel();
  // The flag goes up even with no analytics manager, and the event carries the score of the first
  // call.
  if (!send_analytic_event) {
    send_analytic_event = true;
    if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get())
      analytics->Level_Lost(LevelNameText(level_name), score);
  }
}

void LevelManager::SetScoreForLevel() {
  const std::string key = Prefs::ScoreKey(LevelNameText(level_name));
  plat::PrefStore& store = plat::PrefStore::Instance();
  // An absent key reads as 0, so a first score of -5 is written directly; the maximum would store
  // 0 instead.
  if (!store.HasKey(key))
    store.SetInt(key, score);
  else
    store.SetInt(key, std::max(store.GetInt(key), score));
}

void LevelManager::Show_Ads() {
  if (plat::Ads::IsReady()) plat::Ads::Show();
}

void LevelManager::ReadLevelName(plat::Fields& f, const char* field, LevelName& out) {
  f.Enum(field, out,
         {{"DarkCastle", LevelName::DarkCastle}, {"WarCamp", LevelName::WarCamp}, {"Hell", LevelName::Hell}});
}

void LevelManager::LoadFields(plat::Fields& f) {
  ReadLevelName(f, "level_name", level_name);
  f.ObjectRefs("player_spawners", player_spawners);
}

void GameOverCollider::OnTriggerEnter(plat::Collider* other) {
  if (other->object->tag != "Player") return;
  if (LevelManager* level = LevelManager::levelManager_instance.get()) {
    // A player already dying of a blow has that blow for a cause.
    const Player* player = Player::player_instance.get();
    const bool dying = player && player->entity_health <= 0;
    // Must come before GameOver, which fills an empty cause from the player's last blow. For a
    // dying player it is left empty for just that.
    if (level->end_cause.empty() && !dying) level->end_cause = LevelManager::kEndByEdge;
    level->GameOver();
  }
  // Dealt last, so whatever the damage sets off finds the cause already settled.
  if (Player* player = Player::player_instance.get()) player->DealDamage(100);
}

void LevelStarter::OnTriggerEnter(plat::Collider* other) {
  if (other->object->tag != "Player") return;
  if (CameraManager* camera = CameraManager::cameraManager_instance.get()) camera->start_camera_movement = true;
}
