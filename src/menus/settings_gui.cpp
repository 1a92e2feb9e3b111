/*
 * Carries the player's choices between the page's widgets, the preference store, and the mixer and
 * graphics level. Start fills in missing switch keys, then sets the widgets from the store and
 * applies the values. From then on Update reads the widgets back every frame, except the tutorial
 * switch, which is stored only through its handler. Saved_Settings does the applying half alone,
 * through the same static Apply functions, so both give the same result for the same keys.
 */
#include "menus/settings_gui.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/graphics_quality.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

namespace {
plat::PrefStore& Store() { return plat::PrefStore::Instance(); }
}  // namespace

// The sound and music switches and both sliders have no handler here because Update polls them.
SettingsGUI::SettingsGUI() {
  On("Performance_Graphics_Toggle", [this](const std::string&) { Performance_Graphics_Toggle(); });
  On("Tutorial_Enabled_Toggle", [this](const std::string&) { Tutorial_Enabled_Toggle(); });
  On("Play_Toggle_Sound", [this](const std::string&) { Play_Toggle_Sound(); });
  On("Exit_Button", [this](const std::string&) { Exit_Button(); });
  On("Later_Button", [this](const std::string&) { Later_Button(); });
}

// Switch and slider drive separate mixer parameters, so turning sound off and on again leaves the
// chosen volume as it was.
void SettingsGUI::ApplySound(plat::Audio& mixer, bool on) { mixer.SetMixerParameter("sound", on ? kOnDb : kOffDb); }
void SettingsGUI::ApplyMusic(plat::Audio& mixer, bool on) { mixer.SetMixerParameter("music", on ? kOnDb : kOffDb); }
// The early return keeps zero and negatives away from log10, and the cap at 100 means a slider can
// never boost above 0 dB. At 1% the formula gives 40 * -2 = -80 dB, already the floor, so 1% is as
// silent as 0%.
float SettingsGUI::VolumeDb(int percent) {
  if (percent <= 0) return kOffDb;
  return std::max(kOffDb, 40.0f * std::log10(std::min(percent, 100) / 100.0f));
}
void SettingsGUI::ApplySoundVolume(plat::Audio& mixer, int percent) { mixer.SetMixerParameter("sound_volume", VolumeDb(percent)); }
void SettingsGUI::ApplyMusicVolume(plat::Audio& mixer, int percent) { mixer.SetMixerParameter("music_volume", VolumeDb(percent)); }
void SettingsGUI::ApplyGraphics(bool performance) {
  plat::GraphicsQuality::SetLevel(performance ? kLowQualityLevel : kNormalQualityLevel);
}

// Only Start looks switches up through here. The per-frame methods do their own silent lookup, so
// a missing switch is logged once and not on every frame.
plat::Toggle* SettingsGUI::ToggleOf(const plat::Ref<plat::Object>& o, const char* field) {
  plat::Object* obj = o.get();
  plat::Toggle* t = obj ? obj->GetComponent<plat::Toggle>() : nullptr;
  if (!t) plat::LogError("SettingsGUI on \"" + object->name + "\": field \"" + field + "\" has no toggle");
  return t;
}

// The switches are set from the store without calling their change handlers: opening the menu
// plays no toggle sound.
void SettingsGUI::Start() {
  // Must come before the Apply calls below, which dereference it; the polling methods also do
  // nothing while it is null.
  master_mixer = &AudioSystem();
  plat::PrefStore& store = Store();
  // The volume keys are left out on purpose of this list: a volume never written stays unwritten
  // and is read as full.
  const std::pair<const char*, int> defaults[] = {
      {Prefs::kSoundToggle, Prefs::kSoundToggleFirstRun},
      {Prefs::kMusicToggle, Prefs::kMusicToggleFirstRun},
      {Prefs::kPerformanceGraphics, Prefs::kPerformanceGraphicsFirstRun},
      {Prefs::kTutorialEnabled, Prefs::kTutorialEnabledFirstRun},
  };
  // Runs before the reads below, which pass no fallback of their own. A key that already exists is
  // never overwritten.
  for (const auto& [key, value] : defaults)
    if (!store.HasKey(key)) store.SetInt(key, value);

  const bool sound = store.GetInt(Prefs::kSoundToggle) == 1;
  if (plat::Toggle* t = ToggleOf(sound_toggle, "sound_toggle")) t->isOn = sound;
  ApplySound(*master_mixer, sound);

  const bool music = store.GetInt(Prefs::kMusicToggle) == 1;
  if (plat::Toggle* t = ToggleOf(music_toggle, "music_toggle")) t->isOn = music;
  ApplyMusic(*master_mixer, music);

  const bool performance = store.GetInt(Prefs::kPerformanceGraphics) != 0;
  if (plat::Toggle* t = ToggleOf(performance_graphics_toggle, "performance_graphics_toggle")) t->isOn = performance;
  ApplyGraphics(performance);

  if (plat::Toggle* t = ToggleOf(tutorial_enabled_toggle, "tutorial_enabled_toggle"))
    t->isOn = store.GetInt(Prefs::kTutorialEnabled) == 1;

  // The sliders show the saved volumes (set, not moved: no handler runs).
  const auto show = [&](const plat::Ref<plat::Object>& slider, const plat::Ref<plat::Object>& label, const char* key,
                        void (*apply)(plat::Audio&, int)) {
    // A stored 150 shows and applies as 100, and a missing key as full; neither is written back
    // here.
    const int percent = std::clamp(store.HasKey(key) ? store.GetInt(key) : Prefs::kVolumeFull, 0, 100);
    if (plat::Object* o = slider.get())
      if (auto* s = o->GetComponent<plat::Slider>()) s->value = float(percent);
    if (plat::Object* o = label.get())
      if (auto* l = o->GetComponent<plat::Label>()) l->text = std::to_string(percent) + "%";
    apply(*master_mixer, percent);
  };
  show(sound_slider, sound_volume_label, Prefs::kSoundVolume, ApplySoundVolume);
  show(music_slider, music_volume_label, Prefs::kMusicVolume, ApplyMusicVolume);
}

void SettingsGUI::Update() {
  // The switch's own state wins: these two write the key every frame, so a value put there by
  // other code lasts only until the next frame while the page runs.
  Sound_Toggle();
  Music_Toggle();
  ApplyVolumeSlider(sound_slider, sound_volume_label, Prefs::kSoundVolume, ApplySoundVolume);
  ApplyVolumeSlider(music_slider, music_volume_label, Prefs::kMusicVolume, ApplyMusicVolume);
  Performance_Graphics_Toggle();
}

void SettingsGUI::Sound_Toggle() {
  plat::Toggle* t = sound_toggle.get() ? sound_toggle.get()->GetComponent<plat::Toggle>() : nullptr;
  if (!t || !master_mixer) return;
  Store().SetInt(Prefs::kSoundToggle, t->isOn ? 1 : 0);
  ApplySound(*master_mixer, t->isOn);
}

void SettingsGUI::Music_Toggle() {
  plat::Toggle* t = music_toggle.get() ? music_toggle.get()->GetComponent<plat::Toggle>() : nullptr;
  if (!t || !master_mixer) return;
  Store().SetInt(Prefs::kMusicToggle, t->isOn ? 1 : 0);
  ApplyMusic(*master_mixer, t->isOn);
}

// Polled every frame, so it has to return early unless the rounded percent differs from the stored
// one. A slider at 49.6 rounds to 50, is stored and applied as about -12 dB, and the next frame
// finds 50 equal to 50.
void SettingsGUI::ApplyVolumeSlider(const plat::Ref<plat::Object>& slider, const plat::Ref<plat::Object>& label,
                                const char* key, void (*apply)(plat::Audio&, int)) {
  plat::Object* o = slider.get();
  auto* s = o ? o->GetComponent<plat::Slider>() : nullptr;
  if (!s || !master_mixer) return;
  const int percent = std::clamp(int(std::lround(s->value)), 0, 100);
  plat::PrefStore& store = Store();
  // With no key yet, full counts as the saved value, so an untouched slider writes nothing.
  if (store.HasKey(key) ? store.GetInt(key) == percent : percent == Prefs::kVolumeFull) return;
  store.SetInt(key, percent);
  apply(*master_mixer, percent);
  if (plat::Object* l = label.get())
    if (auto* text = l->GetComponent<plat::Label>()) text->text = std::to_string(percent) + "%";
}

// Called by the switch's handler and again by Update; whichever comes second finds the key already
// changed and returns.
void SettingsGUI::Performance_Graphics_Toggle() {
  plat::Object* toggle = performance_graphics_toggle.get();
  plat::Toggle* t = toggle ? toggle->GetComponent<plat::Toggle>() : nullptr;
  if (!t) return;
  const int saved = Store().GetInt(Prefs::kPerformanceGraphics);
  if (t->isOn && saved == 0) {
    Store().SetInt(Prefs::kPerformanceGraphics, 1);
    ApplyGraphics(true);
  } else if (!t->isOn && saved == 1) {
    Store().SetInt(Prefs::kPerformanceGraphics, 0);
    ApplyGraphics(false);
  } else {
    return;  // the switch and the key agree
  }
  // Reached only after a real change, so the page stays hidden once Later_Button closes it, until
  // the switch is flipped again.
  if (plat::Object* page = exit_game_page.get()) page->SetActive(true);
}

// Only stores the choice; nothing is applied here.
void SettingsGUI::Tutorial_Enabled_Toggle() {
  plat::Object* toggle = tutorial_enabled_toggle.get();
  plat::Toggle* t = toggle ? toggle->GetComponent<plat::Toggle>() : nullptr;
  if (!t) return;
  const int saved = Store().GetInt(Prefs::kTutorialEnabled);
  if (t->isOn && saved == 0)
    Store().SetInt(Prefs::kTutorialEnabled, 1);
  else if (!t->isOn && saved == 1)
    Store().SetInt(Prefs::kTutorialEnabled, 0);
}

void SettingsGUI::Play_Toggle_Sound() { PlayRegisteredSound("Toggle"); }

void SettingsGUI::Exit_Button() {
  if (plat::Object* page = exit_game_page.get()) page->SetActive(false);
  plat::Application::Quit();
}

void SettingsGUI::Later_Button() {
  if (plat::Object* page = exit_game_page.get()) page->SetActive(false);
}

// Any of these may be unset, as each use tests the reference first.
void SettingsGUI::LoadFields(plat::Fields& f) {
  f.ObjectRef("sound_toggle", sound_toggle);
  f.ObjectRef("music_toggle", music_toggle);
  f.ObjectRef("performance_graphics_toggle", performance_graphics_toggle);
  f.ObjectRef("tutorial_enabled_toggle", tutorial_enabled_toggle);
  f.ObjectRef("exit_game_page", exit_game_page);
  f.ObjectRef("sound_slider", sound_slider);
  f.ObjectRef("music_slider", music_slider);
  f.ObjectRef("sound_volume_label", sound_volume_label);
  f.ObjectRef("music_volume_label", music_volume_label);
}

void Saved_Settings::Awake() {
  const plat::PrefStore& store = Store();
  // Falls back to the first-start value itself, since this can run before Start has written the
  // defaults.
  auto saved = [&](const char* key, int first_run) { return store.HasKey(key) ? store.GetInt(key) : first_run; };
  plat::Audio& mixer = AudioSystem();
  SettingsGUI::ApplySound(mixer, saved(Prefs::kSoundToggle, Prefs::kSoundToggleFirstRun) == 1);
  SettingsGUI::ApplyMusic(mixer, saved(Prefs::kMusicToggle, Prefs::kMusicToggleFirstRun) == 1);
  SettingsGUI::ApplyGraphics(saved(Prefs::kPerformanceGraphics, Prefs::kPerformanceGraphicsFirstRun) != 0);
  // Passed on unclamped, because VolumeDb limits the range.
  SettingsGUI::ApplySoundVolume(mixer, saved(Prefs::kSoundVolume, Prefs::kVolumeFull));
  SettingsGUI::ApplyMusicVolume(mixer, saved(Prefs::kMusicVolume, Prefs::kVolumeFull));
}
