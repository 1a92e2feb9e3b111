#pragma once
// What each run of a headless session came to: how long it lasted, its score, kills and coins,
// the camera's speed along the way, and what ended it. The summary lists the runs, so balance
// and soak tools can tell a run lost to the left edge from one lost to an enemy or a trap.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/core/ref.h"

class LevelManager;

class RunLog {
 public:
  // Looks at the run after frame `frame` has been stepped.
  void Observe(long frame);
  // One entry per run, the last one still "playing" when the session stopped in the middle.
  nlohmann::json Runs() const;

  // Camera speed samples are taken this often (frames), the first at the end of the first period.
  static constexpr long kSampleFrames = 600;

 private:
  struct Run {
    long first_frame = 0, last_frame = 0;
    int score = 0;
    long kills = 0;
    long coins = 0;
    int hits = 0;
    std::string end = "playing";
    std::vector<float> camera_speeds;
  };
  // Names what hurt the player this frame: "edge", "enemy", "trap", "mimic" or "other".
  static std::string HurtBy();
  // Whether an enemy's shot is about to reach the player.
  static bool ShotNear();

  std::vector<Run> runs_;
  // The level of the run being observed. A weak reference: the next scene's level manager may
  // take the address of the last one, and must still start a new run.
  plat::Ref<LevelManager> level_;
  bool over_ = false;
  long kills_at_start_ = 0, coins_at_start_ = 0;
  float last_health_ = 0;
  std::string last_hurt_ = "other";
  bool shot_near_ = false;
};
