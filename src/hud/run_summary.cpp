/*
 * Shows how the run compares with the best score on record, during play and on the game-over
 * panel. Start notes the saved best and the coin count before the run can change them, and later
 * figures are measured against those two. Update keeps the best-score label current and fills the
 * panel once, when the level first reports game over. The small static functions hold the rules
 * for what counts as a record and how a cause of death reads.
 */
#include "hud/run_summary.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"

namespace {
// Null when the object is unset or has no label, which callers must check before use.
plat::Label* LabelOf(const plat::Ref<plat::Object>& o) {
  return o.get() ? o.get()->GetComponent<plat::Label>() : nullptr;
}
void SetText(const plat::Ref<plat::Object>& o, const std::string& text) {
  if (plat::Label* l = LabelOf(o)) l->text = text;
}
const plat::Tint kPlainBest{0.78f, 0.74f, 0.66f, 1};
const plat::Tint kBeatenBest{1.0f, 0.85f, 0.4f, 1};
}  // namespace

std::string Run_Summary::EndCauseText(const std::string& cause) {
  static const std::pair<const char*, const char*> kCauses[] = {
      {LevelManager::kEndByEdge, "Caught by the dark"},
      {"Enemy_Skeleton", "Slain by a skeleton"},
      {"Enemy_Zombie", "Slain by a zombie"},
      {"Enemy_Goblin", "Slain by a goblin"},
      {"Enemy_Orc", "Slain by an orc"},
      {"Enemy_Shaman", "Slain by an orc shaman"},
      {"Enemy_Necro", "Slain by a necromancer"},
      {"Enemy_Assassin", "Slain by an assassin"},
      {"Projectile_Arrow", "Shot by an assassin"},
      {"Enemy_Muddy", "Slain by a muddy"},
      {"Enemy_Muddy_Small", "Slain by a small muddy"},
      {"Trap_Spike", "Impaled on spikes"},
      {"Trap_Lava", "Burnt in the lava"},
      {"Trap_Pit", "Fell into a pit"},
      {"Gas_Cloud", "Choked by poison gas"},
      {"Gas_Vent", "Choked by poison gas"},
      {"Gas_Vent_Hell", "Choked by brimstone fumes"},
      {"Chest_Mimic", "Eaten by a mimic"},
  };
  // Compares whole names, so "Enemy_Muddy" does not catch "Enemy_Muddy_Small" and the order of the
  // table does not matter. A cause not listed gets the general text below.
  for (const auto& [name, text] : kCauses)
    if (cause == name) return text;
  return "Struck down";
}

// A tie is no record, and neither is a score of 0, even on a first run where the best before is
// -1.
bool Run_Summary::IsNewBest(int score, int best_before) { return score > 0 && score > best_before; }

// The 0 hides the -1 that marks a level with no saved score: at the start of a first run the label
// reads 0.
int Run_Summary::BestShown(int score, int best_before) { return std::max({score, best_before, 0}); }

void Run_Summary::Start() {
  plat::PrefStore& store = plat::PrefStore::Instance();
  if (LevelManager* level = LevelManager::levelManager_instance.get()) {
    const std::string key = Prefs::ScoreKey(LevelManager::LevelNameText(level->level_name));
    // Read once here, so a score saved later in the run cannot make the run look as if it had only
    // tied its own record.
    best_before_ = store.HasKey(key) ? store.GetInt(key) : -1;
  }
  coins_at_start_ = store.GetInt(Prefs::kPlayerCoin);
  ShowHudBest(0);
  if (plat::Object* mark = new_best_mark.get()) mark->SetActive(false);
}

int Run_Summary::CoinsOfRun() const {
  // The gain since Start, not below 0: from 20 to 35 coins gives 15, while ending with fewer than
  // at the start gives 0.
  return std::max(0, plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin) - coins_at_start_);
}

void Run_Summary::Update() {
  LevelManager* level = LevelManager::levelManager_instance.get();
  if (!level) return;
  ShowHudBest(level->score);
  // The panel keeps the score of the first game-over frame; the flag stops later frames from
  // filling it again.
  if (level->state == LevelManager::LevelState::GameOver && !panel_filled_) FillGameOverPanel(level->score);
}

void Run_Summary::ShowHudBest(int score) {
  const int best = BestShown(score, best_before_);
  const bool beaten = IsNewBest(score, best_before_);
  // Both values are compared because the colour can change with the number or without it; an
  // unchanged pair leaves the label alone.
  if (best == shown_best_ && beaten == shown_beaten_) return;
  shown_best_ = best;
  shown_beaten_ = beaten;
  SetText(hud_best_text, "Best: " + std::to_string(best));
  if (plat::Label* l = LabelOf(hud_best_text)) l->color = beaten ? kBeatenBest : kPlainBest;
}

void Run_Summary::FillGameOverPanel(int score) {
  panel_filled_ = true;
  SetText(run_score_text, std::to_string(score));
  SetText(run_best_text, std::to_string(BestShown(score, best_before_)));
  SetText(run_coins_text, "+" + std::to_string(CoinsOfRun()));
  // Start hid the mark, so it appears here just when this run has beaten the earlier best.
  if (plat::Object* mark = new_best_mark.get()) mark->SetActive(IsNewBest(score, best_before_));
  if (LevelManager* level = LevelManager::levelManager_instance.get())
    SetText(run_cause_text, EndCauseText(level->end_cause));
}

void Run_Summary::LoadFields(plat::Fields& f) {
  f.ObjectRef("hud_best_text", hud_best_text);
  f.ObjectRef("run_score_text", run_score_text);
  f.ObjectRef("run_best_text", run_best_text);
  f.ObjectRef("run_coins_text", run_coins_text);
  f.ObjectRef("new_best_mark", new_best_mark);
  f.ObjectRef("run_cause_text", run_cause_text);
}
