#include "menus/store_manager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/render/animator.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "menus/menu_gui.h"
#include "menus/time_manager.h"
#include "run/analytics_manager.h"
#include "run/audio_manager.h"
#include "run/game_manager.h"
#include "run/prefs_keys.h"

namespace {
plat::PrefStore& Store() { return plat::PrefStore::Instance(); }

// The caption of a label, or of a button without a label of its own.
void SetCaption(const plat::Ref<plat::Object>& o, const std::string& text) {
  // A reference that resolves to nothing is skipped, so a scene may leave out any of these
  // objects.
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

plat::Ref<StoreManager> StoreManager::storeManager_instance;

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
  f.Get("reopen_check_after", reopen_check_after);
  f.Get("retry_first_seconds", retry_first_seconds);
  f.Get("retry_max_seconds", retry_max_seconds);
  f.ObjectRef("rewarded_ad_hint", rewarded_ad_hint);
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

void StoreManager::Awake() { storeManager_instance = this; }

void StoreManager::Start() {
  retry_delay_ = retry_first_seconds;
  page_shown_ = PageShown();
  if (Store().GetString(Prefs::kTimer).empty()) {
    Enable_Reward_Button();
  } else {
    Disable_Reward_Button();
    StartCheck();
  }
  GameManager* game = GameManager::gameManager_instance.get();
  plat::Ads::Initialize(game ? game->game_id : GameManager::BuildGameId(true));
  can_view_rewarded_ad = true;
  if (plat::Object* hint = rewarded_ad_hint.get())
    if (auto* label = hint->GetComponent<plat::Label>()) ad_hint_default_ = label->text;
  if (plat::Object* button = rewarded_ad_button.get())
    if (auto* label = button->GetComponent<plat::Label>()) ad_caption_colour_ = label->color;
}

void StoreManager::Update() {
  const bool shown = PageShown();
  const bool opened = shown && !page_shown_;
  page_shown_ = shown;
  const bool claimed = !Store().GetString(Prefs::kTimer).empty();
  if (claimed && !can_claim_reward && !checking_) {
    if (opened && Now() - last_answer_ >= double(reopen_check_after)) {
      // The player looks at the page: tell the true state, whatever was known before.
      StartCheck();
    } else if (unknown_ != Unknown::No && page_shown_ && Now() >= retry_at_) {
      StartCheck();
    } else if (is_timer_ready && !is_timer_complete && RemainingNow() <= 0) {
      // The countdown ran out here: the endpoint has the last word.
      ValidateTime();
      is_timer_complete = true;
    }
  }
  Set_Daily_Reward_Text();
  Set_Rewarded_Ad_Text();
}

void StoreManager::ValidateTime() { StartCheck(); }

void StoreManager::StartCheck() {
  if (checking_) return;
  checking_ = true;
  StartRoutine(CheckTime());
}

double StoreManager::Now() { return plat::Eng().time().unscaled_time; }

bool StoreManager::PageShown() const {
  const plat::Object* caption = daily_reward_text.get();
  return caption && caption->ActiveInHierarchy();
}

long long StoreManager::RemainingNow() const {
  const double since = std::max(0.0, Now() - last_answer_);
  return remaining_time - (long long)since;
}

plat::Routine StoreManager::CheckTime() {
  checking_ = true;
  Disable_Reward_Button();
  // Never more than one request a check_spacing, whatever asks for checks.
  const double since = Now() - last_check_;
  if (since < double(check_spacing)) co_await plat::Wait(float(double(check_spacing) - since));
  last_check_ = Now();
  TimeManager* time = TimeManager::timeManager_instance.get();
  if (!time) {
    plat::LogError("The store cannot check the daily reward: the scene has no TimeManager");
    checking_ = false;
    CannotKnow(Unknown::CannotReach);
    co_return;
  }
  const bool answered = co_await time->GetTime();
  checking_ = false;
  if (!answered) {
    CannotKnow(Unknown::CannotReach);
    co_return;
  }
  UpdateTime();
}

void StoreManager::CannotKnow(Unknown why) {
  unknown_ = why;
  is_timer_ready = false;
  is_timer_complete = false;
  can_claim_reward = false;
  Disable_Reward_Button();
  retry_at_ = Now() + double(retry_delay_);
  retry_delay_ = std::min(retry_delay_ * 2, retry_max_seconds);
}

void StoreManager::UpdateTime() {
  const std::string timer = Store().GetString(Prefs::kTimer);
  if (timer.empty()) return;
  TimeManager* time = TimeManager::timeManager_instance.get();
  if (!time) return;
  const std::string fetched_time = time->GetCurrentTimeNow();
  const std::optional<long long> answer = time->AnswerSeconds();
  if (!answer) {
    plat::LogError("The web time \"" + time->time_data + "\" from " + plat::Http::PublicAddress(time->_url) +
                   " is not a date and a time of day (yyyy-mm-dd/hh:mm:ss); the daily reward is left as it is");
    CannotKnow(Unknown::CannotReach);
    return;
  }
  // A bogus answer (a far-future date, 1970) must neither grant a reward nor be stamped: the
  // stamp would decide every later claim.
  // Without the computer's clock (a replay of an older recording) the answer is taken as it is.
  const long long device = time->answer_clock != 0 ? time->answer_clock : *answer;
  const long long skew = time->plausible_skew_seconds;
  if (skew > 0 && std::llabs(*answer - device) > skew) {
    plat::LogError("The web time \"" + time->time_data + "\" from " + plat::Http::PublicAddress(time->_url) +
                   " is more than a day away from this computer's clock; the daily reward is left as it is");
    CannotKnow(Unknown::ClockWrong);
    return;
  }
  const int fetched_date = time->GetCurrentDateNow();
  const int saved_date = Store().GetInt(Prefs::kDate);
  // A saved date beyond any plausible today was stamped from a bogus answer: it would keep the
  // reward away for good, so it no longer counts.
  const std::optional<long long> saved_at = WebTime::UnixSeconds(saved_date, 0);
  const bool saved_date_bogus = skew > 0 && saved_at && *saved_at > device + skew;
  if (saved_date_bogus)
    plat::LogError("The saved daily-reward date " + std::to_string(saved_date) + " (" + Prefs::kDate +
                   ") lies in the future; it no longer counts");
  const bool date_went_back = !saved_date_bogus && fetched_date < saved_date;
  if (date_went_back) {
    // Not stamped either: a claim's date is never earlier than the claim before it.
    plat::LogError("Something went wrong with the date!");
    CannotKnow(Unknown::ClockWrong);
    return;
  }
  unknown_ = Unknown::No;
  retry_delay_ = retry_first_seconds;
  last_answer_ = Now();
  if (timer == Prefs::kTimerStandby) {
    plat::PrefStore::Batch stamp(Store());
    Store().SetString(Prefs::kTimer, fetched_time);
    Store().SetInt(Prefs::kDate, fetched_date);
    ConfigTimerSettings();
    return;
  }
  if (saved_date_bogus || fetched_date > saved_date) {
    is_timer_complete = true;
    Enable_Reward_Button();
  } else {
    ConfigTimerSettings();
  }
}

// Reached only when the saved and fetched dates are equal or the claim was stamped just now, so
// both times belong to one day and can be subtracted directly.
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
  // With an interval of 2:30:00 (9000 s), a claim at 10:00:00 (36000) and now 11:15:00 (40500),
  // 4500 s have passed and 4500 remain, shown as 01:15:00.
  end_time = (long long)hours * 3600 + minutes * 60 + seconds;
  const long long elapsed = *now - start_time;
  remaining_time = end_time - elapsed;
  if (elapsed >= end_time) {
    is_timer_complete = true;
    Enable_Reward_Button();
  } else {
    // Clearing this while is_timer_ready is set is what lets Update start the next check.
    // is_timer_ready is never cleared again, so this flag alone then stops and resumes the checks.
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

// Leaves can_claim_reward as it is, so the caption does not change while a check is under way.
// ConfigTimerSettings clears the flag once the interval is known to be running.
void StoreManager::Disable_Reward_Button() {
  Show(daily_reward_notification, false);
  SetInteractable(reward_button, false);
}

void StoreManager::Set_Daily_Reward_Text() {
  if (can_claim_reward)
    SetCaption(daily_reward_text, "Claim your DAILY REWARD!");
  else if (unknown_ == Unknown::CannotReach)
    SetCaption(daily_reward_text, kCannotReach);
  else if (unknown_ == Unknown::ClockWrong)
    SetCaption(daily_reward_text, kClockWrong);
  else
    SetCaption(daily_reward_text,
               "Daily Reward in: " + WebTime::FormatSpan(is_timer_ready ? std::max(0LL, RemainingNow()) : 0));
}

void StoreManager::Set_Rewarded_Ad_Text() {
  SetCaption(rewarded_ad_button,
             can_view_rewarded_ad ? "PRESS here to watch video AD to EARN coins!" : "Rewarded AD is NOT available!");
  // The button looks pressable only while a press would show a video, and the hint says why not.
  const bool ready = can_view_rewarded_ad && plat::Ads::IsReady(plat::Ads::kRewardedPlacement);
  SetInteractable(rewarded_ad_button, ready);
  if (plat::Object* button = rewarded_ad_button.get())
    if (auto* label = button->GetComponent<plat::Label>()) {
      plat::Tint c = ad_caption_colour_;
      if (!ready) c = {c.r * 0.55f, c.g * 0.55f, c.b * 0.6f, c.a};  // greyed with the button
      label->color = c;
    }
  if (rewarded_ad_hint.get())
    SetCaption(rewarded_ad_hint, !ad_result_.empty()      ? ad_result_
                                 : !can_view_rewarded_ad ? std::string(kVideoUsed)
                                 : !ready                ? std::string(kVideoLoading)
                                                         : ad_hint_default_);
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
  // Claimed: no longer on offer, whatever the check then finds.
  can_claim_reward = false;
  is_timer_ready = false;
  unknown_ = Unknown::No;
  StartCheck();
}

void StoreManager::ClaimReward(int reward) {
  if (plat::Object* b = reward_button.get())
    if (auto* animator = b->GetComponent<plat::Animator>()) animator->SetTrigger("reward");
  PlayRegisteredSound("Daily_Reward");
  if (MenuGUI* menu = MenuGUI::menuGUI_instance.get()) menu->CountUpNextGain();
  AddCoins(reward);
}

void StoreManager::Rewareded_Ad() {
  if (!can_view_rewarded_ad) return;
  if (!plat::Ads::IsReady(plat::Ads::kRewardedPlacement)) return;
  // The result may come after this store is gone, so the callback holds a reference it can test
  // and its own copy of the amount.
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
  // Used up as soon as the advert is shown, so a skipped or failed one also ends the offer until
  // Start runs again.
  can_view_rewarded_ad = false;
  if (AnalyticsManager* analytics = AnalyticsManager::analytics_instance.get()) analytics->Rewarded_Ad_Clicked();
}

void StoreManager::HandleShowResult(plat::Ads::Result result) {
  switch (result) {
    case plat::Ads::Result::Failed:
      plat::LogInfo("The ad was failed");
      ad_result_ = kVideoFailed;
      break;
    case plat::Ads::Result::Skipped:
      plat::LogInfo("The ad was skipped");
      ad_result_ = kVideoSkipped;
      break;
    case plat::Ads::Result::Finished:
      plat::LogInfo("The ad was successfully shown");
      ad_result_ = kVideoPaid;
      Give_Reward_From_Ad();
      break;
  }
}

void StoreManager::Give_Reward_From_Ad() {
  if (MenuGUI* menu = MenuGUI::menuGUI_instance.get()) menu->CountUpNextGain();
  AddCoins(ad_reward_amount);
}
