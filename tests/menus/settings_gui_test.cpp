// The settings page: first-start defaults, switches that really set the mixer and the graphics
// quality, keys holding other values than 0 and 1, the quit page, and the saved choices applied
// by a scene without the page.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/settings_gui.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/render/graphics_quality.h"
#include "platform/store/prefs.h"
#include "platform/diag/trace.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class SettingsGUITest : public gloomtest::GameFixture {
 protected:
  plat::PrefStore& Store() { return plat::PrefStore::Instance(); }

  static json Registry() {
    return {{"name", "AudioManager"},
            {"components",
             {{{"type", "AudioManager"},
               {"audios",
                {{{"name", "Theme"}, {"clip", "Theme"}, {"volume", 0.6}, {"loop", true}, {"playOnAwake", true},
                  {"audioMixerGroup", "music"}},
                 {{"name", "Toggle"}, {"clip", "Toggle"}, {"volume", 0.8}, {"audioMixerGroup", "sound"}},
                 {{"name", "Button_1"}, {"clip", "Button_1"}, {"volume", 0.8}, {"audioMixerGroup", "sound"}}}}}}}};
  }
  static json ToggleObject(const std::string& name, bool tutorial = false) {
    json on_change = json::array({{{"target", "Settings"}, {"handler", "Play_Toggle_Sound"}}});
    if (tutorial) on_change.push_back({{"target", "Settings"}, {"handler", "Tutorial_Enabled_Toggle"}});
    return {{"name", name}, {"components", {{{"type", "Toggle"}, {"onValueChanged", on_change}}}}};
  }
  // The menu's shape: the behaviour on an object shown from the start, its switches on a page
  // that starts hidden.
  void OpenMenu() {
    Build(json::array(
        {Registry(),
         {{"name", "Settings"},
          {"components",
           {{{"type", "SettingsGUI"},
             {"sound_toggle", "Page/Sound"},
             {"music_toggle", "Page/Music"},
             {"performance_graphics_toggle", "Page/Graphics"},
             {"tutorial_enabled_toggle", "Page/Tutorial"},
             {"exit_game_page", "Page/Quit_Page"}}}}},
         {{"name", "Page"},
          {"active", false},
          {"components", {{{"type", "Canvas"}}}},
          {"children",
           {ToggleObject("Sound"), ToggleObject("Music"), ToggleObject("Graphics"), ToggleObject("Tutorial", true),
            {{"name", "Quit_Page"}, {"active", false}}}}}}));
    Step();
  }
  // An object of the page by name, shown or not.
  static plat::Object* OnPage(const std::string& name) {
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name && !o->IsDestroyed()) return o.get();
    ADD_FAILURE() << "no object " << name;
    static plat::Object none("none");
    return &none;
  }
  plat::Toggle* T(const std::string& name) {
    plat::Toggle* t = OnPage(name)->GetComponent<plat::Toggle>();
    EXPECT_NE(t, nullptr) << name;
    static plat::Toggle none;
    return t ? t : &none;
  }
  bool QuitPageShown() { return OnPage("Quit_Page")->ActiveSelf(); }
  float Db(const char* p) { return AudioSystem().GetMixerParameter(p); }
  int SoundPlays(const std::vector<json>& trace, const std::string& name) {
    int n = 0;
    for (const json& l : trace)
      if (l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == name) ++n;
    return n;
  }
};

TEST_F(SettingsGUITest, FirstStartWritesTheDefaultsAndAppliesThem) {
  AudioSystem().SetMixerParameter("music", -80);  // a leftover of some earlier scene
  plat::GraphicsQuality::SetLevel(1);
  OpenMenu();
  EXPECT_EQ(Store().GetInt(Prefs::kSoundToggle), 1);
  EXPECT_EQ(Store().GetInt(Prefs::kMusicToggle), 1);
  EXPECT_TRUE(Store().HasKey(Prefs::kPerformanceGraphics));
  EXPECT_EQ(Store().GetInt(Prefs::kPerformanceGraphics), 0);
  EXPECT_EQ(Store().GetInt(Prefs::kTutorialEnabled), 1);
  EXPECT_EQ(Db("sound"), 0.0f);
  EXPECT_EQ(Db("music"), 0.0f);
  EXPECT_EQ(plat::GraphicsQuality::Level(), 3);
  EXPECT_TRUE(T("Sound")->isOn);
  EXPECT_TRUE(T("Music")->isOn);
  EXPECT_FALSE(T("Graphics")->isOn);
  EXPECT_TRUE(T("Tutorial")->isOn);
  EXPECT_FALSE(QuitPageShown());
  // Setting the switches from the store is no press: opening the menu plays no toggle sound.
  EXPECT_EQ(SoundPlays(FinishTrace(), "Toggle"), 0);
}

TEST_F(SettingsGUITest, SoundAndMusicAreIndependent) {
  OpenMenu();
  AudioManager* registry = AudioManager::audioManager_instance.get();
  ASSERT_NE(registry, nullptr);
  const plat::VoiceId music = registry->audios[0].source, toggle = registry->audios[1].source;
  ASSERT_GT(AudioSystem().EffectiveChannelVolume(music), 0);

  T("Sound")->SetIsOn(false);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kSoundToggle), 0);
  EXPECT_EQ(Db("sound"), -80.0f);
  EXPECT_EQ(Db("music"), 0.0f);
  EXPECT_EQ(AudioSystem().EffectiveChannelVolume(toggle), 0) << "sound effects silent";
  EXPECT_EQ(AudioSystem().EffectiveChannelVolume(music),
            std::lround(0.6f * plat::Audio::DbToGain(AudioSystem().GroupLevel(plat::Group::Music)) * 128))
      << "music goes on at its level";
  EXPECT_TRUE(AudioSystem().IsPlaying(music));

  T("Sound")->SetIsOn(true);
  T("Music")->SetIsOn(false);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kSoundToggle), 1);
  EXPECT_EQ(Store().GetInt(Prefs::kMusicToggle), 0);
  EXPECT_EQ(Db("sound"), 0.0f);
  EXPECT_EQ(Db("music"), -80.0f);
  EXPECT_EQ(AudioSystem().EffectiveChannelVolume(toggle), std::lround(0.8f * 128));
  EXPECT_EQ(AudioSystem().EffectiveChannelVolume(music), 0);

  T("Music")->SetIsOn(true);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kMusicToggle), 1);
  EXPECT_EQ(Db("music"), 0.0f);
  // Each flip of a switch played the toggle sound once.
  EXPECT_EQ(SoundPlays(FinishTrace(), "Toggle"), 4);
}

// The mixer follows 10^(dB/20): the page only ever sets 0 and -80, but the mapping is the mixer's.
TEST(MixerLevels, DecibelsMapToGain) {
  struct Case {
    float db, gain;
  } cases[] = {{0, 1}, {-6.0206f, 0.5f}, {-20, 0.1f}, {-40, 0.01f}, {-80, 0}, {-120, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(plat::Audio::DbToGain(c.db), c.gain, 1e-4);
  }
}

TEST_F(SettingsGUITest, KeysOtherThanZeroOrOneReadAsTheRulesSay) {
  Store().SetInt(Prefs::kSoundToggle, 2);
  Store().SetInt(Prefs::kMusicToggle, -1);
  Store().SetInt(Prefs::kPerformanceGraphics, 7);
  Store().SetInt(Prefs::kTutorialEnabled, 5);
  OpenMenu();
  // Sound and music are on only for 1, so these read off, and the page writes 0 from then on.
  EXPECT_FALSE(T("Sound")->isOn);
  EXPECT_FALSE(T("Music")->isOn);
  EXPECT_EQ(Db("sound"), -80.0f);
  EXPECT_EQ(Db("music"), -80.0f);
  EXPECT_EQ(Store().GetInt(Prefs::kSoundToggle), 0);
  EXPECT_EQ(Store().GetInt(Prefs::kMusicToggle), 0);
  // Graphics is low for any non-zero value, and the odd value is left as it is.
  EXPECT_TRUE(T("Graphics")->isOn);
  EXPECT_EQ(plat::GraphicsQuality::Level(), 1);
  Step(5);
  EXPECT_EQ(Store().GetInt(Prefs::kPerformanceGraphics), 7);
  EXPECT_FALSE(QuitPageShown());
  // Turned off with the key at 7: neither on-with-0 nor off-with-1, so nothing happens.
  T("Graphics")->SetIsOn(false);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kPerformanceGraphics), 7);
  EXPECT_EQ(plat::GraphicsQuality::Level(), 1);
  EXPECT_FALSE(QuitPageShown());
  // Tutorial is on only for 1; turning the switch on again from 5 changes nothing either.
  EXPECT_FALSE(T("Tutorial")->isOn);
  T("Tutorial")->SetIsOn(true);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kTutorialEnabled), 5);
}

TEST_F(SettingsGUITest, GraphicsChangeShowsTheQuitPage) {
  OpenMenu();
  T("Graphics")->SetIsOn(true);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kPerformanceGraphics), 1);
  EXPECT_EQ(plat::GraphicsQuality::Level(), 1);
  EXPECT_TRUE(QuitPageShown());
  OnPage("Quit_Page")->SetActive(false);
  Step(3);
  EXPECT_FALSE(QuitPageShown()) << "shown once per change, not every frame";
  T("Graphics")->SetIsOn(false);
  Step();
  EXPECT_EQ(Store().GetInt(Prefs::kPerformanceGraphics), 0);
  EXPECT_EQ(plat::GraphicsQuality::Level(), 3);
  EXPECT_TRUE(QuitPageShown());
}

TEST_F(SettingsGUITest, OpeningWithTheGraphicsSwitchOnShowsNoQuitPage) {
  Store().SetInt(Prefs::kPerformanceGraphics, 1);
  OpenMenu();
  Step(10);
  EXPECT_TRUE(T("Graphics")->isOn);
  EXPECT_EQ(plat::GraphicsQuality::Level(), 1);
  EXPECT_FALSE(QuitPageShown());
}

TEST_F(SettingsGUITest, TutorialSwitchStoresItsChange) {
  OpenMenu();
  T("Tutorial")->SetIsOn(false);
  EXPECT_EQ(Store().GetInt(Prefs::kTutorialEnabled), 0) << "stored by the change handler, at once";
  T("Tutorial")->SetIsOn(true);
  EXPECT_EQ(Store().GetInt(Prefs::kTutorialEnabled), 1);
}

TEST_F(SettingsGUITest, QuitButtonHidesThePage) {
  OpenMenu();
  T("Graphics")->SetIsOn(true);
  Step();
  ASSERT_TRUE(QuitPageShown());
  ASSERT_TRUE(plat::InvokeOn(plat::Eng().Find("Settings"), "Exit_Button"));
  EXPECT_FALSE(QuitPageShown());
}

// A scene without the page (a level started on its own) still follows the saved choices: its
// music starts silent when the player switched music off.
TEST_F(SettingsGUITest, SavedChoicesApplyWithoutThePage) {
  struct Case {
    const char* name;
    int sound, music, graphics;
    bool absent;
    float sound_db, music_db;
    int level;
  } cases[] = {
      {"music off", 1, 0, 0, false, 0, -80, 3},
      {"sound off, low graphics", 0, 1, 1, false, -80, 0, 1},
      {"never set: first-start values", 0, 0, 0, true, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshPrefs();
    plat::Eng().Reset();
    AudioSystem().SetMixerParameter("sound", c.absent ? -80 : 0);
    AudioSystem().SetMixerParameter("music", c.absent ? -80 : 0);
    if (!c.absent) {
      Store().SetInt(Prefs::kSoundToggle, c.sound);
      Store().SetInt(Prefs::kMusicToggle, c.music);
      Store().SetInt(Prefs::kPerformanceGraphics, c.graphics);
    }
    Build(json::array({{{"name", "Bootstrap"}, {"components", {{{"type", "Saved_Settings"}}}}}, Registry()}));
    AudioManager* registry = AudioManager::audioManager_instance.get();
    ASSERT_NE(registry, nullptr);
    // Applied when created: before the registry's first frame starts the music.
    EXPECT_EQ(Db("sound"), c.sound_db);
    EXPECT_EQ(Db("music"), c.music_db);
    EXPECT_EQ(plat::GraphicsQuality::Level(), c.level);
    Step();
    EXPECT_TRUE(AudioSystem().IsPlaying(registry->audios[0].source));
    EXPECT_EQ(AudioSystem().EffectiveChannelVolume(registry->audios[0].source) == 0, c.music_db < 0);
    // Nothing written: a level entered before the page ever started still has no keys.
    EXPECT_EQ(Store().HasKey(Prefs::kTutorialEnabled), false);
    EXPECT_EQ(Store().HasKey(Prefs::kSoundToggle), !c.absent);
  }
}

}  // namespace
