#pragma once
// The advertising stand-in's full-screen advert: an illustrated card over the held game.
//
// The default placement counts down, shows its close button after `close_after` seconds and
// ends by itself after `default_length`; "rewardedVideo" runs `rewarded_length` seconds with
// a progress bar and a skip button, and counts as finished only when watched to the end. The
// first press of Skip asks (the reward would be lost); a second one within `skip_confirm`
// seconds skips.
// Times are real (unscaled) seconds: the game beneath is held. Each advert shows the next
// card of `pictures` and `captions` in turn. In headless runs the same screen runs and its
// buttons can be pressed from the input script ("Close_Button", "Skip_Button").
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

namespace plat {

class AdvertScreen : public Behaviour {
 public:
  AdvertScreen();
  float close_after = 5;
  float default_length = 10;
  float rewarded_length = 15;
  float skip_confirm = 3;
  // What the hint and the skip button say while a skip waits for its second press.
  static constexpr const char* kSkipWarning = "Skip now and the reward is lost. Press again to skip";
  static constexpr const char* kSkipAgain = "Skip?";
  std::vector<std::string> pictures;  // sprite names, one per card
  std::vector<std::string> captions;  // "Title|line", one per card
  Ref<Object> picture, title, tagline, countdown, close_button, skip_button, progress, progress_frame, hint;

  void Close_Button();
  void Skip_Button();
  float Elapsed() const { return elapsed_; }
  bool Rewarded() const { return rewarded_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void LoadFields(Fields& f) override;

 private:
  void Show(const Ref<Object>& o, bool on);
  void SetText(const Ref<Object>& o, const std::string& text);
  bool rewarded_ = false;
  bool over_ = false;
  float elapsed_ = 0;
  int shown_seconds_ = -1;
  float skip_armed_until_ = -1;  // elapsed time until which a second Skip press skips
  std::string hint_text_, skip_text_;
  void ArmSkip(bool on);
  static int shown_count_;
};

}  // namespace plat
