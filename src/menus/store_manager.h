#pragma once
// The store page: a daily reward, claimable again once the interval has passed since the
// last claim or once the date has changed, timed by the web time (TimeManager); and a rewarded
// video that pays coins when watched to the end, one per visit of the menu.
//
// Daily reward, as the player sees it:
//   Available  button on, notice shown, "Claim your DAILY REWARD!"  -> a claim: Checking
//   Checking   button off, notice hidden, caption unchanged         -> the check's result
//   Counting   button off, "Daily Reward in: hh:mm:ss", counted down here from the last answer
//              -> a check when it reaches zero (the answer decides) or when the page opens
//   Unknown    button off, "Can't reach the time server, trying again…" (or the server's clock
//              looks wrong) -> a check again while the page is open, waiting longer each time
//
// The endpoint is shared by every player, so the store asks it only when the player can see
// the answer matter: when the page opens, when a countdown ends, and to retry after a failure.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/services/services.h"

class StoreManager : public plat::Behaviour {
 public:
  // The menu's store, for the mark on the store icon (a reward waits).
  static plat::Ref<StoreManager> storeManager_instance;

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

  // Checks start at least this many seconds apart (scene value), whatever asks for them.
  float check_spacing = 1;
  // Opening the page asks again unless an answer came less than this many seconds ago.
  float reopen_check_after = 10;
  // After a failed check, the next one waits this long, twice as long after each further
  // failure, up to retry_max_seconds (scene values).
  float retry_first_seconds = 2;
  float retry_max_seconds = 60;
  // Optional: a label under the video button that says why no video can be watched.
  plat::Ref<plat::Object> rewarded_ad_hint;

  // The daily reward can be claimed now (drives the store icon's mark).
  bool RewardWaiting() const { return can_claim_reward; }
  // What the page says when the time cannot be known.
  static constexpr const char* kCannotReach = "Can't reach the time server, trying again\u2026";
  static constexpr const char* kClockWrong = "The time server's clock looks wrong, trying again\u2026";
  // What the hint under the video button says, when it says more than its own text.
  static constexpr const char* kVideoUsed = "One video per visit: come back after your next run";
  static constexpr const char* kVideoLoading = "Getting a video ready\u2026";
  static constexpr const char* kVideoSkipped = "Video skipped: no coins this time";
  static constexpr const char* kVideoFailed = "The video could not be shown: no coins this time";
  static constexpr const char* kVideoPaid = "Thanks for watching!";

  void RewardClicked();
  void Rewareded_Ad();
  plat::Routine CheckTime();

  void Awake() override;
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

  enum class Unknown { No, CannotReach, ClockWrong };
  // A check could not tell the state: say so and retry later.
  void CannotKnow(Unknown why);
  // Starts a check unless one is out.
  void StartCheck();
  // The countdown as of now: the last answer's remaining time less the real time since.
  long long RemainingNow() const;
  bool PageShown() const;
  static double Now();

  double last_check_ = -1e9;   // real time at which the last check asked the endpoint
  double last_answer_ = -1e9;  // real time of the last good answer
  bool checking_ = false;
  bool page_shown_ = false;
  Unknown unknown_ = Unknown::No;
  double retry_at_ = 0;
  float retry_delay_ = 0;
  std::string ad_hint_default_;  // the hint's own text, shown while a video can be watched
  std::string ad_result_;        // how this visit's video ended, "" before it did
  plat::Tint ad_caption_colour_;
};
