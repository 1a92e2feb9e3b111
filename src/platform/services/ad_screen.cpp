/*
 * Drives the advert screen from Awake to a single result given to Ads::Close. A plain advert
 * counts down to a close button and ends by itself at its full length; a rewarded one shows
 * progress and can be left early only by pressing skip twice. Update advances the clock both kinds
 * share, and over_ marks that the result has been given, so later presses and updates do nothing.
 */
#include "platform/services/ad_screen.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace plat {

int AdvertScreen::shown_count_ = 0;

AdvertScreen::AdvertScreen() {
  On("Close_Button", [this](const std::string&) { Close_Button(); });
  On("Skip_Button", [this](const std::string&) { Skip_Button(); });
}

void AdvertScreen::Awake() {
  rewarded_ = Ads::ShowingPlacement() == Ads::kRewardedPlacement;
  // One running number picks from both lists: with 3 pictures and 2 captions, card 4 shows picture
  // 1 and caption 0.
  const int card = shown_count_++;
  if (!pictures.empty())
    if (Object* p = picture.get())
      if (auto* img = p->GetComponent<Image>()) img->SetSprite(pictures[size_t(card) % pictures.size()]);
  if (!captions.empty()) {
    const std::string& c = captions[size_t(card) % captions.size()];
    // "Title|Line" is split at the first bar; without one the whole caption is the title and the
    // tagline is emptied.
    const size_t bar = c.find('|');
    SetText(title, c.substr(0, bar));
    SetText(tagline, bar == std::string::npos ? "" : c.substr(bar + 1));
  }
  Show(close_button, false);
  Show(skip_button, rewarded_);
  Show(progress, rewarded_);
  Show(progress_frame, rewarded_);
  Show(hint, rewarded_);
  // The loaded texts are kept so that ArmSkip can put them back when the confirmation lapses.
  if (Object* h = hint.get())
    if (auto* l = h->GetComponent<Label>()) hint_text_ = l->text;
  if (Object* s = skip_button.get())
    if (auto* b = s->GetComponent<Button>()) skip_text_ = b->text;
  Update();
}

void AdvertScreen::Update() {
  if (over_) return;
  // Unscaled time keeps the advert running when the game's time is slowed or stopped.
  if (Started()) elapsed_ += Eng().time().unscaled_delta_time;
  const float length = rewarded_ ? rewarded_length : default_length;
  if (elapsed_ >= length - 1e-4f) {
    over_ = true;
    Ads::Close(Ads::Result::Finished);
    return;
  }
  if (skip_armed_until_ >= 0 && elapsed_ > skip_armed_until_) ArmSkip(false);
  if (rewarded_) {
    if (Object* p = progress.get())
      if (auto* img = p->GetComponent<Image>()) img->fillAmount = std::min(1.f, elapsed_ / length);
  }
  const float wait = rewarded_ ? length : close_after;
  // Rounded up: with a wait of 5, 2.3 seconds elapsed shows 3. The small margin keeps a float
  // error just short of a whole second from showing one too many.
  const int left = int(std::ceil(wait - elapsed_ - 1e-4f));
  if (left != shown_seconds_) {
    shown_seconds_ = left;
    if (rewarded_) {
      SetText(countdown, "Reward in " + std::to_string(left));
    } else if (left > 0) {
      SetText(countdown, "Close in " + std::to_string(left));
    } else {
      Show(countdown, false);
      Show(close_button, true);
    }
  }
}

void AdvertScreen::Close_Button() {
  // The same margin as in the countdown, so the button works from the moment it appears.
  if (over_ || rewarded_ || elapsed_ < close_after - 1e-4f) return;
  // Set before Close, so that if the screen is destroyed as a result, OnDestroy does not report it
  // gone as well.
  over_ = true;
  Ads::Close(Ads::Result::Finished);
}

void AdvertScreen::Skip_Button() {
  if (over_ || !rewarded_) return;
  // A negative value means not armed: the first press only asks for confirmation.
  if (skip_armed_until_ < 0) {
    ArmSkip(true);
    return;
  }
  over_ = true;
  Ads::Close(Ads::Result::Skipped);
}

void AdvertScreen::ArmSkip(bool on) {
  // Armed at 4 seconds with a skip_confirm of 3, a second press counts until 7; after that Update
  // disarms it.
  skip_armed_until_ = on ? elapsed_ + skip_confirm : -1;
  SetText(hint, on ? kSkipWarning : hint_text_);
  if (Object* s = skip_button.get())
    if (auto* b = s->GetComponent<Button>()) b->text = on ? kSkipAgain : skip_text_;
}

void AdvertScreen::OnDestroy() {
  if (!over_) Ads::ScreenGone();
}

void AdvertScreen::Show(const Ref<Object>& o, bool on) {
  if (Object* obj = o.get()) obj->SetActive(on);
}

void AdvertScreen::SetText(const Ref<Object>& o, const std::string& text) {
  if (Object* obj = o.get())
    if (auto* l = obj->GetComponent<Label>()) l->text = text;
}

void AdvertScreen::LoadFields(Fields& f) {
  f.Get("close_after", close_after);
  f.Get("default_length", default_length);
  f.Get("rewarded_length", rewarded_length);
  f.Get("skip_confirm", skip_confirm);
  f.Get("pictures", pictures);
  f.Get("captions", captions);
  f.ObjectRef("picture", picture);
  f.ObjectRef("title", title);
  f.ObjectRef("tagline", tagline);
  f.ObjectRef("countdown", countdown);
  f.ObjectRef("close_button", close_button);
  f.ObjectRef("skip_button", skip_button);
  f.ObjectRef("progress", progress);
  f.ObjectRef("progress_frame", progress_frame);
  f.ObjectRef("hint", hint);
}


}  // namespace plat
