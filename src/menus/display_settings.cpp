/*
 * Keeps the fullscreen and vertical sync switches, the store and the window in step. Start copies
 * the saved choices onto the switches; from then on Update polls them, since no handler here
 * receives their new state. A fullscreen difference can come from either side and is settled with
 * shown_fullscreen_, while vertical sync goes one way, from switch to store and renderer. Unset
 * objects and a missing renderer are passed over.
 */
#include "menus/display_settings.h"

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/core/paths.h"
#include "platform/core/user_dirs.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

namespace {
plat::PrefStore& Store() { return plat::PrefStore::Instance(); }
// Null when the object is unset or has no toggle, so callers need one test.
plat::Toggle* ToggleOf(const plat::Ref<plat::Object>& o) {
  plat::Object* obj = o.get();
  return obj ? obj->GetComponent<plat::Toggle>() : nullptr;
}
void SetLabel(const plat::Ref<plat::Object>& o, const std::string& text) {
  if (plat::Object* obj = o.get())
    if (auto* l = obj->GetComponent<plat::Label>()) l->text = text;
}
}  // namespace

Display_Settings::Display_Settings() {
  On("Open_Button", [this](const std::string&) { Open_Button(); });
  On("Close_Button", [this](const std::string&) { Close_Button(); });
  On("Play_Toggle_Sound", [this](const std::string&) { Play_Toggle_Sound(); });
}

// The fallback counts only while the key is absent: a stored 0 gives false even if otherwise is
// true.
bool Display_Settings::SavedFullscreen(bool otherwise) {
  const plat::PrefStore& store = Store();
  return store.HasKey(Prefs::kFullscreen) ? store.GetInt(Prefs::kFullscreen) == 1 : otherwise;
}

bool Display_Settings::SavedVsync() {
  const plat::PrefStore& store = Store();
  return (store.HasKey(Prefs::kVsync) ? store.GetInt(Prefs::kVsync) : Prefs::kVsyncDefault) == 1;
}

void Display_Settings::Open_Button() {
  PlayRegisteredSound("Button_1");
  object->SetActive(true);
}

void Display_Settings::Close_Button() {
  PlayRegisteredSound("Button_1");
  object->SetActive(false);
}

void Display_Settings::Play_Toggle_Sound() { PlayRegisteredSound("Toggle"); }

// The switches show the saved choices; setting them is no press, so nothing sounds.
void Display_Settings::Start() {
  plat::Renderer* r = plat::CurrentRenderer();
  // Switch and shown_fullscreen_ must start equal, or the first Update would take the difference
  // for a press and write the key.
  shown_fullscreen_ = SavedFullscreen(r && r->IsFullscreen());
  if (plat::Toggle* t = ToggleOf(fullscreen_toggle)) t->isOn = shown_fullscreen_;
  if (plat::Toggle* t = ToggleOf(vsync_toggle)) t->isOn = SavedVsync();
  SetLabel(screenshot_info, "Saved in " + plat::ScreenshotDir());
  SetLabel(pads_info, "Mappings read at start from " + plat::GamepadMappingsPath());
}

void Display_Settings::Update() {
  plat::Renderer* r = plat::CurrentRenderer();
  if (plat::Toggle* t = ToggleOf(fullscreen_toggle)) {
    if (t->isOn != shown_fullscreen_) {
      // The player turned the switch.
      shown_fullscreen_ = t->isOn;
      // Must be written along with shown_fullscreen_: a key still holding the old value would turn
      // the switch back in the next frame.
      Store().SetInt(Prefs::kFullscreen, t->isOn ? 1 : 0);
      if (r) r->SetFullscreen(t->isOn);
    } else if (const bool saved = SavedFullscreen(shown_fullscreen_); saved != shown_fullscreen_) {
      // F11 or Alt+Enter changed it: the switch follows.
      shown_fullscreen_ = t->isOn = saved;
    }
  }
  // No last shown value is kept here, so the switch wins over the store: a key changed elsewhere
  // is overwritten from it.
  if (plat::Toggle* t = ToggleOf(vsync_toggle); t && t->isOn != SavedVsync()) {
    Store().SetInt(Prefs::kVsync, t->isOn ? 1 : 0);
    if (r) r->SetVsync(t->isOn);
  }
}

void Display_Settings::LoadFields(plat::Fields& f) {
  f.ObjectRef("fullscreen_toggle", fullscreen_toggle);
  f.ObjectRef("vsync_toggle", vsync_toggle);
  f.ObjectRef("screenshot_info", screenshot_info);
  f.ObjectRef("pads_info", pads_info);
}
