#include "menus/store_manager.h"

#include <algorithm>
#include <climits>

#include "platform/render/animator.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "menus/time_manager.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/game_manager.h"
#include "run/prefs_keys.h"

namespace {
plat::PrefStore& Store() { return plat::PrefStore::Instance(); }

// The caption of a label, or of a button without a label of its own.
void SetCaption(const plat::Ref<plat::Object>& o, const std::string& text) {
  plat::Object* obj = o.get();
  if (!obj) return;
  if (auto* label = obj->GetComponent<plat::Label>())
    label->text = text;
  else if (auto* button = obj->GetComponent<plat::Button>())
    button->text = text;
}

void SetInteractable(const plat::Ref<plat::Object>& o, bool on) {
  if (plat::Object* obj = o.get())
    if (auto* button = obj->GetComponent<plat::Button>()) button->interactable = on;
}

void Show(const plat::Ref<plat::Object>& o, bool shown) {
  if (plat::Object* obj = o.get()) obj->SetActive(shown);
}

// Adds coins to the balance, which stops at the largest integer instead of wrapping round.
void AddCoins(int amount) { Prefs::AddCoins(Store(), amount); }
}  // namespace

StoreManager::StoreManager() {
  On("RewardClicked", [this](const std::string&) { RewardClicked(); });
  On("Rewareded_Ad", [this](const std::string&) { Rewareded_Ad(); });
}

void StoreManager::LoadFields(plat::Fields& f) {
  f.ObjectRef("daily_reward_text", daily_reward_text);
  f.ObjectRef("daily_reward_notification", daily_reward_notification);
  f.ObjectRef("rewarded_ad_button", rewarded_ad_button);
  f.ObjectRef("reward_button", reward_button);
  f.Get("hours", hours);
  f.Get("minutes", minutes);
  f.Get("seconds", seconds);
  f.Get("daily_reward_amount", daily_reward_amount);
  f.Get("ad_reward_amount", ad_reward_amount);
  f.Get("check_spacing", check_spacing);
  // The interval is a time of day: each part within its range.
  auto within = [&f](const char* name, int& v, int max) {
    if (v >= 0 && v <= max) return;
    plat::LogError(f.Where() + "." + name + " = " + std::to_string(v) + " lies outside 0.." + std::to_string(max) +
                   "; using " + std::to_string(std::clamp(v, 0, max)));
    v = std::clamp(v, 0, max);
  };
  within("hours", hours, 23);
  within("minutes", minutes, 59);
  within("seconds", seconds, 59);
}

void StoreManager::Start() {
  if (Store().GetString(Prefs::kTimer).empty()) {
    Enable_Reward_Button();
  } else {
    Disable_Reward_Button();
    StartRoutine(CheckTime());
  }
  GameManager* game = GameManager::gameManager_instance.get();
  plat::Ads::Initialize(game ? game->game_id : GameManager::BuildGameId(true));
  can_view_rewarded_ad = true;
}

void StoreManager::Update() {
  if (is_timer_ready && !is_timer_complete && !Store().GetString(Prefs::kTimer).empty()) {
    ValidateTime();
    is_timer_complete = true;
  }
  Set_Daily_Reward_Text();
  Set_Rewarded_Ad_Text();
}

void StoreManager::ValidateTime() { StartRoutine(CheckTime()); }

plat::Routine StoreManager::CheckTime() {
  Disable_Reward_Button();
  // One request a second at most, whatever the endpoint answers.
  const double since = plat::Eng().time().time - last_check_;
  if (since < double(check_spacing)) co_await plat::Wait(float(double(check_spacing) - since));
  last_check_ = plat::Eng().time().time;
  TimeManager* time = TimeManager::timeManager_instance.get();
  if (!time) {
    plat::LogError("The store cannot check the daily reward: the scene has no TimeManager");
    co_return;
  }
  if (!co_await time->GetTime()) co_return;
  UpdateTime();
}

void StoreManager::UpdateTime() {
  const std::string timer = Store().GetString(Prefs::kTimer);
  if (timer.empty()) return;
  TimeManager* time = TimeManager::timeManager_instance.get();
  if (!time) return;
  const std::string fetched_time = time->GetCurrentTimeNow();
  if (!WebTime::DateNumber(time->current_date) || !WebTime::TimeOfDay(fetched_time)) {
    plat::LogError("The web time \"" + time->time_data + "\" from " + plat::Http::PublicAddress(time->_url) +
                   " is not a date and a time of day (yyyy-mm-dd/hh:mm:ss); the daily reward is left as it is");
    return;
  }
  const int fetched_date = time->GetCurrentDateNow();
  if (timer == Prefs::kTimerStandby) {
    plat::PrefStore::Batch stamp(Store());
    Store().SetString(Prefs::kTimer, fetched_time);
    Store().SetInt(Prefs::kDate, fetched_date);
    ConfigTimerSettings();
    return;
  }
  const int saved_date = Store().GetInt(Prefs::kDate);
  if (fetched_date > saved_date)
    Enable_Reward_Button();
  else if (fetched_date < saved_date)
    plat::LogError("Something went wrong with the date!");
  else
    ConfigTimerSettings();
}

void StoreManager::ConfigTimerSettings() {
  const std::string timer = Store().GetString(Prefs::kTimer);
  const std::optional<int> start = WebTime::TimeOfDay(timer);
  const std::optional<int> now = TimeManager::timeManager_instance
                                     ? WebTime::TimeOfDay(TimeManager::timeManager_instance->GetCurrentTimeNow())
                                     : std::nullopt;
  if (!now) return;
  if (!start) {
    // A damaged claim time would keep the reward away for good: offer it again.
    plat::LogError("The saved daily-reward time \"" + timer + "\" (" + Prefs::kTimer +
                   ") is not a time of day; the daily reward is offered again");
    is_timer_complete = true;
    Enable_Reward_Button();
    return;
  }
  start_time = *start;
  end_time = (long long)hours * 3600 + minutes * 60 + seconds;
  const long long elapsed = *now - start_time;
  remaining_time = end_time - elapsed;
  if (elapsed >= end_time) {
    is_timer_complete = true;
    Enable_Reward_Button();
  } else {
    is_timer_complete = false;
    can_claim_reward = false;
    Disable_Reward_Button();
    is_timer_ready = true;
  }
}

void StoreManager::Enable_Reward_Button() {
  can_claim_reward = true;
  SetInteractable(reward_button, true);
  PlayRegisteredSound("Daily_Reward_Notification");
  Show(daily_reward_notification, true);
  SetCaption(daily_reward_text, "CLAIM YOUR DAILY REWARD");
}

void StoreManager::Disable_Reward_Button() {
  Show(daily_reward_notification, false);
  SetInteractable(reward_button, false);
}

void StoreManager::Set_Daily_Reward_Text() {
  if (can_claim_reward)
    SetCaption(daily_reward_text, "Claim your DAILY REWARD!");
  else
    SetCaption(daily_reward_text, "Daily Reward in: " + WebTime::FormatSpan(remaining_time));
}

void StoreManager::Set_Rewarded_Ad_Text() {
  SetCaption(rewarded_ad_button,
             can_view_rewarded_ad ? "PRESS here to watch video AD to EARN coins!" : "Rewarded AD is NOT available!");
}

void StoreManager::RewardClicked() {
  // The button is off from the claim until the check decides; a second press meanwhile (a
  // handler called twice in one frame) must not pay twice.
  if (plat::Object* b = reward_button.get())
    if (auto* button = b->GetComponent<plat::Button>(); button && !button->interactable) return;
  {
    // The coins and the claim are one commit: an end of the game in between neither loses the
    // coins nor leaves a reward to claim again.
    plat::PrefStore::Batch claim(Store());
    ClaimReward(daily_reward_amount);
    Store().SetString(Prefs::kTimer, Prefs::kTimerStandby);
  }
  StartRoutine(CheckTime());
}

void StoreManager::ClaimReward(int reward) {
  if (plat::Object* b = reward_button.get())
    if (auto* animator = b->GetComponent<plat::Animator>()) animator->SetTrigger("reward");
  PlayRegisteredSound("Daily_Reward");
  AddCoins(reward);
}

void StoreManager::Rewareded_Ad() {
  if (!can_view_rewarded_ad) return;
  if (!plat::Ads::IsReady(plat::Ads::kRewardedPlacement)) return;
  const plat::Ref<StoreManager> self = this;
  const int amount = ad_reward_amount;
  plat::Ads::Show(plat::Ads::kRewardedPlacement, [self, amount](plat::Ads::Result result) {
    if (StoreManager* store = self.get()) {
      store->HandleShowResult(result);
    } else if (result == plat::Ads::Result::Finished) {
      // The menu went while the video played: the player still earned it.
      AddCoins(amount);
    }
  });
  can_view_rewarded_ad = false;
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->Rewarded_Ad_Clicked();
}

void StoreManager::HandleShowResult(plat::Ads::Result result) {
  switch (result) {
    case plat::Ads::Result::Failed:
      plat::LogInfo("The ad was failed");
      break;
    case plat::Ads::Result::Skipped:
      plat::LogInfo("The ad was skipped");
      break;
    case plat::Ads::Result::Finished:
      plat::LogInfo("The ad was successfully shown");
      Give_Reward_From_Ad();
      break;
  }
}

void StoreManager::Give_Reward_From_Ad() { AddCoins(ad_reward_amount); }
