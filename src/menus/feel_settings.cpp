#include "menus/feel_settings.h"

#include "hud/hit_feedback.h"
#include "platform/core/fields.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

namespace {
plat::Toggle* ToggleOf(const plat::Ref<plat::Object>& o) {
  return o.get() ? o.get()->GetComponent<plat::Toggle>() : nullptr;
}
// Writes the switch's state when it differs from what the store says (absent counts as on).
void Keep(const plat::Ref<plat::Object>& o, const char* key, bool saved) {
  const plat::Toggle* t = ToggleOf(o);
  if (t && t->isOn != saved) plat::PrefStore::Instance().SetInt(key, t->isOn ? 1 : 0);
}
}  // namespace

Feel_Settings::Feel_Settings() {
  On("Play_Toggle_Sound", [this](const std::string&) { Play_Toggle_Sound(); });
}

// The switches are set without their change handlers: opening the menu plays no sound.
void Feel_Settings::Start() {
  if (plat::Toggle* t = ToggleOf(screen_shake_toggle)) t->isOn = HitFeedback::ShakeOn();
  if (plat::Toggle* t = ToggleOf(hit_stop_toggle)) t->isOn = HitFeedback::HitStopOn();
}

void Feel_Settings::Update() {
  Keep(screen_shake_toggle, Prefs::kScreenShake, HitFeedback::ShakeOn());
  Keep(hit_stop_toggle, Prefs::kHitStop, HitFeedback::HitStopOn());
}

void Feel_Settings::Play_Toggle_Sound() { PlayRegisteredSound("Toggle"); }

void Feel_Settings::LoadFields(plat::Fields& f) {
  f.ObjectRef("screen_shake_toggle", screen_shake_toggle);
  f.ObjectRef("hit_stop_toggle", hit_stop_toggle);
  if (!f.Has("screen_shake_toggle")) f.Error("screen_shake_toggle", "required: the screen shake switch");
  if (!f.Has("hit_stop_toggle")) f.Error("hit_stop_toggle", "required: the hit-stop switch");
}
