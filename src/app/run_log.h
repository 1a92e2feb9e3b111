#pragma once
// What each run of a headless session came to: how long it lasted, its score, kills and coins,
// the camera's speed along the way, and what ended it. The summary lists the runs, so balance
// and soak tools can tell a run lost to the left edge from one lost to an enemy or a trap.
//
// It also tells the pace of a run: when, counted from the moment the view starts to move, the
// hero met each enemy (came within a sword's reach of it, or hurt it from afar), passed each hazard (stood beyond it
// in its corridor) and opened each chest; and how often the hero's sprite stood partly past the
// view's right edge, where the player cannot see it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/ref.h"

class LevelManager;
namespace plat {
class Object;
}  // namespace plat

class RunLog {
 public:
  // Looks at the run after frame `frame` has been stepped.
  void Observe(long frame);
  // One entry per run, the last one still "playing" when the session stopped in the middle.
  nlohmann::json Runs() const;

  // Camera speed samples are taken this often (frames), the first at the end of the first period.
  static constexpr long kSampleFrames = 600;
  // An enemy is met when its centre comes this close to the hero's: about a sword's reach
  // across, the corridor's height up and down.
  static constexpr float kMeetX = 32, kMeetY = 16;
  // A hazard is passed when the hero stands this far beyond its centre, in its corridor.
  static constexpr float kPassX = 8, kPassY = 16;

 private:
  struct Run {
    long first_frame = 0, last_frame = 0;
    int score = 0;
    long kills = 0;
    long coins = 0;
    int hits = 0;
    std::string end = "playing";
    std::vector<float> camera_speeds;
    long view_frame = -1;  // the frame the view started to move (-1: not yet)
    // Seconds after the view started to move.
    std::vector<float> enemies_met, hazards_passed, chests_opened;
    long past_right_frames = 0;  // frames with the hero's sprite partly past the right edge
    float past_right_most = 0;   // by how far at most, in world units
  };
  void WatchPace(long frame, Run& run);
  // Names what hurt the player this frame: "edge", "enemy", "trap", "mimic" or "other".
  static std::string HurtBy();
  // Whether an enemy's shot is about to reach the player.
  static bool ShotNear();

  std::vector<Run> runs_;
  // The level of the run being observed. A weak reference: the next scene's level manager may
  // take the address of the last one, and must still start a new run.
  plat::Ref<LevelManager> level_;
  bool over_ = false;
  long coins_at_start_ = 0;
  float last_health_ = 0;
  std::string last_hurt_ = "other";
  bool shot_near_ = false;
  std::unordered_set<uint64_t> met_, passed_;
  std::unordered_map<uint64_t, float> enemy_health_;  // enemies in view, by their health when last seen
  // Chests the hero came near, and whether each was closed when last looked at (an opened
  // treasure chest switches its collider off, so it is followed by reference, not found again).
  struct ChestSeen {
    plat::Ref<plat::Object> chest;
    bool closed = true;
  };
  std::unordered_map<uint64_t, ChestSeen> chests_;
};
