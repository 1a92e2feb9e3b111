#pragma once
// Run_Summary: the level's best score on the HUD, and the game-over panel's account of the
// run: what ended it ("Caught by the dark", "Slain by a skeleton"), its score, the best score
// (with a "New best!" mark when this run beat it) and the coins this run brought in. It reads the best score and the coin balance as the level starts,
// before this run can change them.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Run_Summary : public plat::Behaviour {
 public:
  plat::Ref<plat::Object> hud_best_text;   // HUD label: "Best: N"
  plat::Ref<plat::Object> run_score_text;  // game-over panel: the run's score
  plat::Ref<plat::Object> run_best_text;   // game-over panel: the level's best score
  plat::Ref<plat::Object> run_coins_text;  // game-over panel: the coins of this run
  plat::Ref<plat::Object> new_best_mark;   // game-over panel: shown when this run set the best
  plat::Ref<plat::Object> run_cause_text;  // game-over panel: what ended the run

  // The panel's words for what ended a run (LevelManager::end_cause).
  static std::string EndCauseText(const std::string& cause);

  // Whether a run's score is a new best: it beats the best stored before the run (none
  // stored: -1). A run of 0 is never a new best.
  static bool IsNewBest(int score, int best_before);
  // The best score to show while or after a run: the higher of the stored one and this run's.
  static int BestShown(int score, int best_before);

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  int BestBefore() const { return best_before_; }
  int CoinsOfRun() const;

 private:
  void ShowHudBest(int score);
  void FillGameOverPanel(int score);

  int best_before_ = -1;  // the stored best when the level started; -1 when none
  int coins_at_start_ = 0;
  int shown_best_ = -1;   // value last written to the HUD label
  bool shown_beaten_ = false;
  bool panel_filled_ = false;
};
