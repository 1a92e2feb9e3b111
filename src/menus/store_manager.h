#pragma once
// The store page: a daily reward, claimable again once the interval has passed since the
// last claim or once the date has changed, timed by the web time (TimeManager); and a rewarded
// video that pays coins when watched to the end, one per visit of the menu.
//
// Daily reward, as the player sees it:
//   Available  button on, notice shown, "Claim your DAILY REWARD!"  -> a claim: Checking
//   Checking   button off, notice hidden, caption unchanged         -> the check's result
//   Counting   button off, "Daily Reward in: hh:mm:ss"              -> next check (1 s later)
//   Halted     button off (the endpoint failed or the date went back) until the menu loads again
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "platform/services/services.h"

class StoreManager : public plat::Behaviour {
 public:
  StoreManager();

  plat::Ref<plat::Object> daily_reward_text;          // Label: the daily-reward caption
  plat::Ref<plat::Object> daily_reward_notification;  // shown while the reward can be claimed
  plat::Ref<plat::Object> rewarded_ad_button;         // Button; its Label is the caption
  plat::Ref<plat::Object> reward_button;              // Button, with an Animator (trigger "reward")
  int hours = 0, minutes = 0, seconds = 0;            // the daily-reward interval
  int daily_reward_amount = 0;
  int ad_reward_amount = 0;

  bool is_timer_complete = false;  // while true, the frame step starts no new check
  bool is_timer_ready = false;     // a check found the interval running: keep checking
  bool can_claim_reward = false;
  bool can_view_rewarded_ad = false;
  long long start_time = 0;        // time spans, in seconds
  long long end_time = 0;
  long long remaining_time = 0;

  // Checks while the interval runs start at least this many seconds apart (scene value), so
  // the store never sends the endpoint more than one request a second.
  float check_spacing = 1;

  void RewardClicked();
  void Rewareded_Ad();
  plat::Routine CheckTime();

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

 private:
  void ValidateTime();
  void UpdateTime();
  void ConfigTimerSettings();
  void Enable_Reward_Button();
  void Disable_Reward_Button();
  void Set_Daily_Reward_Text();
  void Set_Rewarded_Ad_Text();
  void ClaimReward(int reward);
  void HandleShowResult(plat::Ads::Result result);
  void Give_Reward_From_Ad();

  double last_check_ = -1e9;  // game time at which the last check asked the endpoint
};
