// The options a desktop player expects, as the real menu carries them: the volume sliders, the
// Display page's switches and the Controls page's bindings, each reached by a press, saved in
// the store at once and shown again after a restart (the store closed and opened again).
#include <gtest/gtest.h>

#include <SDL_scancode.h>
#include <SDL_gamecontroller.h>

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/bindings.h"
#include "run/prefs_keys.h"
#include "../support/game_fixture.h"

namespace {

// The helpers go together: OpenMenu brings the real menu to its settings page, Restart repeats
// that on the same saved store, and Named and Widget read what the screen then shows. The engine
// and the store are process-wide instances, so a test changes them through these helpers and never
// holds its own copy.
class OptionsPagesTest : public gloomtest::GameFixture {
 protected:
  plat::PrefStore& Store() { return plat::PrefStore::Instance(); }
  // Ends with the settings page pressed open and one frame run. A failed ASSERT here returns from
  // this helper only, not from the test that called it.
  void OpenMenu() {
    ASSERT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
    // Set before the first frames run, and set again on each Restart since that comes through here
    // too.
    Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);  // no intro over the pages
    Step(2);
    ASSERT_TRUE(plat::UI::Press("SettingsPage_Button"));
    Step();
  }
  // Quits and starts again on the same saved store.
  void Restart() {
    // Copied before Close, so the same file can be named to Open afterwards. The scene is reset
    // while the store is still open, and the menu is loaded only once the store is open again.
    const std::string path = Store().Path();
    plat::Eng().Reset();
    Store().Close();
    ASSERT_TRUE(Store().Open(path));
    OpenMenu();
  }
  // Scans the engine's objects and returns the first live match, or null. Inactive objects are
  // found as well, which lets a test ask a closed page for ActiveSelf. The pointer isn't owned, so
  // look it up again after a Restart.
  static plat::Object* Named(const std::string& name) {
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name && !o->IsDestroyed()) return o.get();
    return nullptr;
  }
  // Null when either the object or the component is missing; the tests mostly dereference the
  // result directly, so the name has to exist in the scene.
  template <class T>
  static T* Widget(const std::string& name) {
    plat::Object* o = Named(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
};

TEST_F(OptionsPagesTest, VolumeSlidersAreSavedAppliedAndShownAfterARestart) {
  OpenMenu();
  ASSERT_NE(Widget<plat::Slider>("Music_Slider"), nullptr);
  EXPECT_EQ(Widget<plat::Slider>("Music_Slider")->value, 100) << "full at first";
  EXPECT_FALSE(Store().HasKey(Prefs::kMusicVolume)) << "nothing written until it moves";
  ASSERT_TRUE(plat::UI::SetSlider("Music_Slider", 40));
  ASSERT_TRUE(plat::UI::SetSlider("Sound_Slider", 0));
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kMusicVolume), 40);
  EXPECT_EQ(Store().GetInt(Prefs::kSoundVolume), 0);
  // The expected value equals 40 * log10(40 / 100) = -15.92. A logarithm has no finite value at 0,
  // so the silent slider is compared with a fixed floor instead.
  EXPECT_NEAR(AudioSystem().GetMixerParameter("music_volume"), -15.92f, 0.01f);
  EXPECT_EQ(AudioSystem().GetMixerParameter("sound_volume"), -80.0f) << "0% is silence";
  EXPECT_EQ(Widget<plat::Label>("Music_Volume")->text, "40%");

  Restart();
  EXPECT_EQ(Widget<plat::Slider>("Music_Slider")->value, 40);
  EXPECT_EQ(Widget<plat::Slider>("Sound_Slider")->value, 0);
  EXPECT_EQ(Widget<plat::Label>("Music_Volume")->text, "40%");
  EXPECT_NEAR(AudioSystem().GetMixerParameter("music_volume"), -15.92f, 0.01f);
  // The music switch keeps its meaning: off is silent whatever the slider says.
  Widget<plat::Toggle>("Music_Toggle")->SetIsOn(false);
  Step();
  AudioManager* registry = AudioManager::audioManager_instance.get();
  ASSERT_NE(registry, nullptr);
  // The slider still stands at 40 here, so this zero comes from the switch.
  EXPECT_EQ(AudioSystem().EffectiveChannelVolume(registry->audios[0].source), 0);
  EXPECT_EQ(Store().GetInt(Prefs::kMusicVolume), 40) << "the slider is kept for when it is on again";
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(OptionsPagesTest, DisplaySwitchesAreSavedAndShownAfterARestart) {
  OpenMenu();
  ASSERT_TRUE(plat::UI::Press("Open_Button", "DisplayButton"));
  Step();
  ASSERT_NE(Named("Display_Page"), nullptr);
  EXPECT_TRUE(Named("Display_Page")->ActiveSelf());
  EXPECT_FALSE(Widget<plat::Toggle>("Fullscreen_Toggle")->isOn);
  EXPECT_TRUE(Widget<plat::Toggle>("Vsync_Toggle")->isOn) << "vsync is on until turned off";
  // Both switches are moved away from their starting state (off to on, on to off), so after the
  // restart a default can't pass for a saved value.
  ASSERT_TRUE(plat::UI::SetToggle("", "Fullscreen_Toggle", true));
  ASSERT_TRUE(plat::UI::SetToggle("", "Vsync_Toggle", false));
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kFullscreen), 1);
  EXPECT_EQ(Store().GetInt(Prefs::kVsync), 0);
  // F11 (the window's shortcut) writes the key; the switch follows it.
  Store().SetInt(Prefs::kFullscreen, 0);
  Step();
  EXPECT_FALSE(Widget<plat::Toggle>("Fullscreen_Toggle")->isOn);
  // Puts fullscreen back to 1, because the check after the restart expects it on.
  Store().SetInt(Prefs::kFullscreen, 1);
  Step();
  ASSERT_TRUE(plat::UI::Press("Close_Button", "BackButton"));
  Step();
  EXPECT_FALSE(Named("Display_Page")->ActiveSelf());

  Restart();
  // Restart stops at the settings page, so the Display page has to be opened again.
  ASSERT_TRUE(plat::UI::Press("Open_Button", "DisplayButton"));
  Step();
  EXPECT_TRUE(Widget<plat::Toggle>("Fullscreen_Toggle")->isOn);
  EXPECT_FALSE(Widget<plat::Toggle>("Vsync_Toggle")->isOn);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(OptionsPagesTest, ABindingWaitsForItsKeyOrButtonAndResetRestoresTheDefaults) {
  OpenMenu();
  ASSERT_TRUE(plat::UI::Press("Open_Button", "ControlsButton"));
  Step();
  // Looks the button up on every call, so it reads the current label and still works after
  // Restart.
  auto text = [](const char* name) { return Widget<plat::Button>(name)->text; };
  EXPECT_EQ(text("Key_Attack"), "Space");
  EXPECT_EQ(text("Pad_Pause"), "Start");
  // The rows run in order on the same bindings, so their order matters: Pad_Attack first takes X,
  // then Pad_Pause takes it over and Pad_Attack is left with "-".
  struct Case {
    const char* slot;
    plat::UI::Captured input;
    const char* shown;  // on the slot's button afterwards
    const char* also;   // another slot and what it shows then ("" for none)
    const char* also_shown;
  } cases[] = {
      {"Key_Attack", {plat::UI::Captured::Key, SDL_SCANCODE_J}, "J", "", ""},
      {"Key_Attack_Alt", {plat::UI::Captured::Key, SDL_SCANCODE_A}, "A", "Key_Left_Alt", "-"},  // taken from Left
      {"Key_Pause", {plat::UI::Captured::Key, SDL_SCANCODE_F12}, "Escape", "", ""},             // the game's own key
      {"Key_Up", {plat::UI::Captured::Key, SDL_SCANCODE_BACKSPACE}, "-", "", ""},                // cleared
      {"Key_Down", {plat::UI::Captured::Cancelled, 0}, "Down", "", ""},                          // a tap elsewhere
      {"Pad_Attack", {plat::UI::Captured::PadButton, SDL_CONTROLLER_BUTTON_X}, "X", "", ""},
      {"Pad_Pause", {plat::UI::Captured::PadButton, SDL_CONTROLLER_BUTTON_X}, "X", "Pad_Attack", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ASSERT_TRUE(plat::UI::Press("Bind_Button", c.slot));
    Step();
    // Capture begins with the press and ends with whatever is delivered, even the refused F12 and
    // the cancelled tap, which leave the old label in place.
    EXPECT_TRUE(plat::UI::Capturing());
    EXPECT_EQ(text(c.slot), "...") << "it shows that it waits";
    ASSERT_TRUE(plat::UI::DeliverCapture(c.input));
    Step();
    EXPECT_FALSE(plat::UI::Capturing());
    EXPECT_EQ(text(c.slot), c.shown);
    // An empty string starts with its terminator, so rows with "" skip this check.
    if (*c.also) {
      EXPECT_EQ(text(c.also), c.also_shown);
    }
  }
  EXPECT_EQ(Store().GetString(Prefs::KeyBindingKey("Attack", 0)), "J");

  Restart();
  ASSERT_TRUE(plat::UI::Press("Open_Button", "ControlsButton"));
  Step();
  EXPECT_EQ(text("Key_Attack"), "J");
  EXPECT_EQ(text("Key_Attack_Alt"), "A");
  // The emptied slot has to stay empty: its default is A, as the reset below shows, and that key
  // now belongs to Key_Attack_Alt.
  EXPECT_EQ(text("Key_Left_Alt"), "-");
  EXPECT_EQ(text("Pad_Pause"), "X");
  const Bindings saved = Bindings::Load(Store());
  EXPECT_EQ(saved.Key(Bindings::Attack, 0), SDL_SCANCODE_J);
  // Attack lost X to Pause in the last row, and that loss is saved too.
  EXPECT_EQ(saved.PadButton(Bindings::Attack), Bindings::kNoButton);

  ASSERT_TRUE(plat::UI::Press("Reset_Controls_Button"));
  Step();
  // Loaded afresh from the store, so this proves the reset was saved; the labels below prove the
  // open page followed it.
  EXPECT_EQ(Bindings::Load(Store()), Bindings::Defaults());
  EXPECT_EQ(text("Key_Attack"), "Space");
  EXPECT_EQ(text("Key_Left_Alt"), "A");
  EXPECT_TRUE(Errors().empty()) << LogText();
}

}  // namespace
