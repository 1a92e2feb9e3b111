#pragma once
// The settings page: four switches of the player's choosing, kept in the preference store and
// applied at once.
//
//   sound effects   master mixer "sound": 0 dB on, -80 dB off   ("Sound_Toggle", 1 on)
//   music           master mixer "music": 0 dB on, -80 dB off   ("Music_Toggle", 1 on)
//   performance     graphics quality level 1 on, level 3 off    ("Performance_Graphics", non-zero on)
//   tutorial hints  read by the levels' hint panels             ("Tutorial_Enabled", 1 on)
//   sound volume    master mixer "sound_volume" (slider, percent) ("Sound_Volume", 100 full)
//   music volume    master mixer "music_volume" (slider, percent) ("Music_Volume", 100 full)
// A switch that is off is silent whatever its slider says: the two multiply in the mixer.
//
// Where the saved choices take effect: SettingsGUI sits on the root of the settings page's
// template, which is shown from the start, not on the page object that the menu shows and hides
// (a hidden page would not run it until first opened). So its first-frame step writes the
// first-start defaults and applies the saved choices as the menu opens, before the player can
// reach any level: a new player's first level shows its hints.
// Saved_Settings applies the saved sound, music and graphics in a scene without the page (the
// levels, and the menu before its first frame so that its music never starts loud); it reads
// the keys and never writes them.
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

namespace plat {
class Audio;
class Slider;
class Toggle;
}  // namespace plat

class SettingsGUI : public plat::Behaviour {
 public:
  SettingsGUI();

  // Stores and applies a changed graphics switch, then shows the quit page.
  void Performance_Graphics_Toggle();
  // Stores a changed tutorial switch.
  void Tutorial_Enabled_Toggle();
  void Play_Toggle_Sound();
  // The quit page's button: hides the page and quits the application.
  void Exit_Button();
  // The quit page's other button: hides the page and plays on.
  void Later_Button();

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  // The applied values, shared with Saved_Settings.
  static constexpr float kOnDb = 0.0f;
  static constexpr float kOffDb = -80.0f;
  static constexpr int kLowQualityLevel = 1;
  static constexpr int kNormalQualityLevel = 3;
  static void ApplySound(plat::Audio& mixer, bool on);
  static void ApplyMusic(plat::Audio& mixer, bool on);
  static void ApplyGraphics(bool performance);
  // A slider's percent as the mixer's decibels: twice the level halves the loudness heard
  // (40 log10 of the fraction: 50% is -12 dB, 10% is -40 dB), 0% is silence.
  static float VolumeDb(int percent);
  static void ApplySoundVolume(plat::Audio& mixer, int percent);
  static void ApplyMusicVolume(plat::Audio& mixer, int percent);

 private:
  void Sound_Toggle();
  void Music_Toggle();
  // Stores and applies a slider that moved, and shows its percent.
  void ApplyVolumeSlider(const plat::Ref<plat::Object>& slider, const plat::Ref<plat::Object>& label, const char* key,
                     void (*apply)(plat::Audio&, int));
  plat::Toggle* ToggleOf(const plat::Ref<plat::Object>& o, const char* field);

  plat::Ref<plat::Object> sound_toggle;
  plat::Ref<plat::Object> music_toggle;
  plat::Ref<plat::Object> performance_graphics_toggle;
  plat::Ref<plat::Object> tutorial_enabled_toggle;
  plat::Ref<plat::Object> exit_game_page;
  plat::Ref<plat::Object> sound_slider;
  plat::Ref<plat::Object> music_slider;
  plat::Ref<plat::Object> sound_volume_label;
  plat::Ref<plat::Object> music_volume_label;
  plat::Audio* master_mixer = nullptr;
};

// Applies the saved sound, music and graphics choices when created; a key never written reads
// as its first-start value (on, on, normal graphics).
class Saved_Settings : public plat::Behaviour {
 public:
  void Awake() override;
};
