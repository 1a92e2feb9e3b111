#pragma once
// The authority over the current level run: state, score, best score, pause, end of run.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

// What a level run has counted so far; it lives in the level's LevelManager, so each level
// (and each test) starts from zero.
struct RunStats {
  long kills = 0;             // enemies killed
  long chunks_spawned = 0;    // chunks placed by the chunk followers
  long chunks_destroyed = 0;  // chunks removed behind the camera
};

class LevelManager : public plat::Behaviour {
 public:
  enum class LevelState { Playing = 0, Paused = 1, GameOver = 2 };
  enum class LevelName { DarkCastle = 0, WarCamp = 1, Hell = 2 };
  static const char* LevelNameText(LevelName name);
  // Reads a level name field ("DarkCastle", "WarCamp" or "Hell"), for every behaviour that names one.
  static void ReadLevelName(plat::Fields& f, const char* field, LevelName& out);
  static const char* LevelStateText(LevelState state);

  static plat::Ref<LevelManager> levelManager_instance;

  LevelState state = LevelState::Playing;
  int score = 0;
  int lastSpawnedTileset_index = -1;
  LevelName level_name = LevelName::DarkCastle;
  std::vector<plat::Ref<plat::Object>> player_spawners;
  // What ended the run, from its first game over: kEndByEdge, the object name of what dealt the
  // last blow ("Enemy_Orc", "Trap_Lava"), or "" while the run goes on.
  std::string end_cause;
  RunStats stats;
  static constexpr const char* kEndByEdge = "edge";

  // Adds to the run's score, which stays within an int whatever a template's kill score.
  void AddScore(int points);
  void GameOver();
  void SetScoreForLevel();
  void Show_Ads();

  void Awake() override;
  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  // Times GameOver has run in this level (the headless summary reports it).
  int GameOverCalls() const { return game_over_calls_; }

 private:
  void SetTimeScale();
  bool send_analytic_event = false;
  int game_over_calls_ = 0;
};

// Ends the run when the player falls behind the view.
class GameOverCollider : public plat::Behaviour {
 public:
  void OnTriggerEnter(plat::Collider* other) override;
};

// Starts the scrolling camera when the player first touches it.
class LevelStarter : public plat::Behaviour {
 public:
  void OnTriggerEnter(plat::Collider* other) override;
};
