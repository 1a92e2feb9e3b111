/*
 * Runs the level's on-screen display and answers its buttons. The constructor ties event names to
 * handlers, Start writes the first label texts, and Update then compares health, coins and score
 * with the values last shown and rewrites a label when its value has moved. Elixir timers run as
 * routines, one per occupied slot. The pause and game-over handlers work through the level
 * manager's state, the engine's time scale and scene loading. Player and level manager are looked
 * up afresh at each use and may be absent.
 */
#include "hud/level_gui.h"

#include "actors/player.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/number_text.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/core/singleton.h"
#include "platform/ui/ui.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"

// The scene's current display, set in Awake, through which other code can reach it.
plat::Ref<LevelGUI> LevelGUI::levelGUI_instance;

std::string NumberText(float value) {
  if (value == 0) return "0";  // also for -0
  return plat::ShortestText(value);
}

namespace {
void Click() { PlayRegisteredSound("Button_1"); }
// Does nothing when the object is unset or gone, or has no label, so a scene may leave out any of
// these texts.
void SetText(const plat::Ref<plat::Object>& o, const std::string& text) {
  if (plat::Object* obj = o.get())
    if (auto* label = obj->GetComponent<plat::Label>()) label->text = text;
}
// The health label never reads below 0: the edge's 100 damage lands a frame before the death
// rule sets health to 0, and "-90/10" is no health a player can have.
std::string HealthText(float health, float max_health) {
  return NumberText(health < 0 ? 0.f : health) + "/" + NumberText(max_health);
}
}  // namespace

LevelGUI::LevelGUI() {
  // These names must match the events that the scene's buttons and animations send; a handler
  // renamed here alone would no longer be reached.
  On("Attack_Button", [this](const std::string&) { Attack_Button(); });
  On("Pause_Button", [this](const std::string&) { Pause_Button(); });
  On("Pause_Continue_Button", [this](const std::string&) { Pause_Continue_Button(); });
  On("Pause_Restart_Button", [this](const std::string&) { Pause_Restart_Button(); });
  On("Pause_Exit_Button", [this](const std::string&) { Pause_Exit_Button(); });
  On("GameOver_Restart_Button", [this](const std::string&) { GameOver_Restart_Button(); });
  On("GameOver_Exit_Button", [this](const std::string&) { GameOver_Exit_Button(); });
  // The one event whose parameter is used: it carries the flag that shows or hides the screen.
  On("GameOverScreen", [this](const std::string& p) { GameOverScreen(plat::EventFlag(p)); });
}

void LevelGUI::Awake() { plat::RegisterSceneInstance(levelGUI_instance, this); }

// Records the values it draws, so the first Update rewrites just what has changed since. Without a
// player or a level the labels start from 0.
void LevelGUI::Start() {
  Player* player = Player::player_instance.get();
  current_health = player ? player->entity_health : 0;
  SetText(health_Text, HealthText(current_health, player ? player->max_entity_health : 0));
  current_coin = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  SetText(coin_Text, "x" + std::to_string(current_coin));
  LevelManager* level = LevelManager::levelManager_instance.get();
  current_score = level ? level->score : 0;
  SetText(score_Text, "Score: " + std::to_string(current_score));
}

void LevelGUI::Update() {
  Health_Text();
  Coin_Text();
  Score_Text();
}

void LevelGUI::Health_Text() {
  Player* player = Player::player_instance.get();
  if (!player || player->entity_health == current_health) return;
  // Keeps the raw health, not the clamped one on the label. A fall from 10 to -90 shows 0, and the
  // later step from -90 to 0 counts as a change and writes the same text again.
  current_health = player->entity_health;
  SetText(health_Text, HealthText(current_health, player->max_entity_health));
}

void LevelGUI::Coin_Text() {
  // Coins live in the preference store, so a pickup recorded there by other code shows up at the
  // next update without a call to this class.
  const int coins = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  if (coins == current_coin) return;
  current_coin = coins;
  SetText(coin_Text, "x" + std::to_string(current_coin));
}

void LevelGUI::Score_Text() {
  LevelManager* level = LevelManager::levelManager_instance.get();
  if (!level || level->score == current_score) return;
  current_score = level->score;
  SetText(score_Text, "Score: " + std::to_string(current_score));
}

void LevelGUI::Attack_Button() {
  Player* player = Player::player_instance.get();
  // A press during a swing is dropped, not queued, so the button cannot start an attack on top of
  // a running one.
  if (player && !player->is_attacking) player->Attack();
}

// Takes the first free slot in list order and starts its countdown. With every slot taken the call
// changes nothing: the elixir simply has no timer on screen.
void LevelGUI::Elixr_Fields(Elixr::Type type, float effect_time) {
  for (size_t i = 0; i < elixr_ui.size(); ++i) {
    Elixr_UI_Fields& slot = elixr_ui[i];
    if (slot.is_full) continue;
    // Claimed before the routine starts, so a second elixir in the same frame moves on to the next
    // slot. StartTimer_Elixr gives it back.
    slot.is_full = true;
    if (plat::Object* img = slot.elixr_image.get())
      if (auto* image = img->GetComponent<plat::Image>()) {
        // The sprite order is fixed: index 0 is speed, index 1 is power. A list too short for the
        // type leaves the slot's picture as it was.
        if (type == Elixr::Type::Power && elixr_sprites.size() > 1) image->SetSprite(elixr_sprites[1]);
        if (type == Elixr::Type::Speed && !elixr_sprites.empty()) image->SetSprite(elixr_sprites[0]);
      }
    SetText(slot.elixr_text, NumberText(effect_time) + "s");
    if (plat::Object* o = slot.elixr_object.get()) o->SetActive(true);
    StartRoutine(StartTimer_Elixr(int(i), effect_time));
    return;
  }
}

plat::Routine LevelGUI::StartTimer_Elixr(int i, float effect_time) {
  while (true) {
    co_await plat::Wait(1);
    effect_time -= 1;
    // Looked up by index after each wait, so no reference into the list is held while the routine
    // sleeps. The list must not shrink while a timer runs.
    Elixr_UI_Fields& slot = elixr_ui[size_t(i)];
    SetText(slot.elixr_text, NumberText(effect_time) + "s");
    // Counts in whole seconds, so 3 closes the slot on the third tick, and 2.5 does too, as 0.5 is
    // still left after the second.
    if (effect_time <= 0) {
      if (plat::Object* o = slot.elixr_object.get()) o->SetActive(false);
      slot.is_full = false;
      co_return;
    }
  }
}

void LevelGUI::Pause_Button() {
  LevelManager* level = LevelManager::levelManager_instance.get();
  // Pausing works from the playing state alone; a press after the game is over, or a second press
  // while paused, neither clicks nor opens the screen.
  if (!level || level->state != LevelManager::LevelState::Playing) return;
  Click();
  level->state = LevelManager::LevelState::Paused;
  if (plat::Object* s = pause_screen.get()) s->SetActive(true);
}

void LevelGUI::Pause_Continue_Button() {
  Click();
  // Sets the state back to playing, after which Pause_Button accepts a press again.
  if (LevelManager* level = LevelManager::levelManager_instance.get()) level->state = LevelManager::LevelState::Playing;
  if (plat::Object* s = pause_screen.get()) s->SetActive(false);
}

void LevelGUI::Pause_Restart_Button() {
  Click();
  plat::Eng().ReloadScene();
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get())
    analytics->Retry_Level(plat::Eng().SceneName());
}

void LevelGUI::Pause_Exit_Button() {
  if (LevelManager* level = LevelManager::levelManager_instance.get()) {
    level->SetScoreForLevel();
    // The menu arrives at the end of the frame; a run still marked paused would have the
    // level's frame step put the time scale back to 0 first, and the menu would stand still.
    level->state = LevelManager::LevelState::Playing;
  }
  // Done outside the check above, so the menu runs at normal speed even when there is no level
  // manager.
  plat::Eng().time().time_scale = 1;
  Click();
  plat::Eng().LoadScene("MainMenu");
}

void LevelGUI::GameOver_Restart_Button() {
  if (LevelManager* level = LevelManager::levelManager_instance.get()) level->Show_Ads();
  Click();
  plat::Eng().ReloadScene();
}

void LevelGUI::GameOver_Exit_Button() {
  plat::Eng().time().time_scale = 1;
  if (LevelManager* level = LevelManager::levelManager_instance.get()) level->Show_Ads();
  Click();
  plat::Eng().LoadScene("MainMenu");
}

void LevelGUI::GameOverScreen(bool boolean) {
  if (plat::Object* s = gameOver_screen.get()) s->SetActive(boolean);
}

void LevelGUI::LoadFields(plat::Fields& f) {
  f.ObjectRef("health_Text", health_Text);
  f.ObjectRef("coin_Text", coin_Text);
  f.ObjectRef("score_Text", score_Text);
  // A record supplies the object references; is_full keeps its default of false, so slots start
  // free. The order of the records is the order in which Elixr_Fields fills them.
  f.RecordList("elixr_ui", elixr_ui, [](plat::Fields& r, Elixr_UI_Fields& slot) {
    r.ObjectRef("elixr_object", slot.elixr_object);
    r.ObjectRef("elixr_image", slot.elixr_image);
    r.ObjectRef("elixr_text", slot.elixr_text);
  });
  f.Get("elixr_sprites", elixr_sprites);
  f.ObjectRef("pause_screen", pause_screen);
  f.ObjectRef("gameOver_screen", gameOver_screen);
}
