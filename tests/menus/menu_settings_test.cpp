// The settings as the real menu and levels carry them: the first-start defaults written as the
// menu opens (so a new player's first level has its hints), and a player's saved sound and
// music choices applied before any music starts, in the menu, in a level reached from it and
// in a level started on its own.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/render/graphics_quality.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"
#include "world/level_info.h"
#include "../support/child_process.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

// Opens the real menu and level on chosen preferences and checks the mixer levels, switches and
// hints that follow. Some tests run in this process: they write the shared store before Load, step
// frames and read the trace at the end. The others run the game as a child process with its own
// preference file and read the JSON summary it prints. MusicStarts links the two kinds, as it
// works on the trace of either and shows the music level at the moment a theme began, which the
// final mixer level cannot tell.
class MenuSettingsTest : public gloomtest::GameFixture {
 protected:
  plat::PrefStore& Store() { return plat::PrefStore::Instance(); }
  void Load(const std::string& scene) {
    ASSERT_TRUE(plat::Eng().LoadSceneNow(scene)) << LogText();
    Step();
  }
  // The mixer level of "music" when each music voice was started, in order.
  static std::vector<std::string> MusicStarts(const std::vector<json>& trace) {
    std::vector<std::string> out;
    // A theme that plays before any mixer line counts as 0 dB, so a saved "off" applied too late
    // shows up as "Theme at 0 dB" even when the level is right afterwards. Later mixer lines
    // replace the value, and int() cuts the fraction.
    float music_db = 0;
    for (const json& l : trace) {
      if (l.value("kind", "") == "mixer" && l.value("parameter", "") == "music") music_db = l.value("db", 0.f);
      if (l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == "Theme")
        out.push_back("Theme at " + std::to_string(int(music_db)) + " dB");
    }
    return out;
  }
};

TEST_F(MenuSettingsTest, MenuWritesTheFirstStartDefaultsBeforeTheFirstLevel) {
  Load("MainMenu");
  for (const char* key : {Prefs::kSoundToggle, Prefs::kMusicToggle, Prefs::kTutorialEnabled})
    EXPECT_EQ(Store().GetInt(key), 1) << key;
  // Tells a written 0 from a key that was never written, which the value alone might not.
  ASSERT_TRUE(Store().HasKey(Prefs::kPerformanceGraphics));
  EXPECT_EQ(Store().GetInt(Prefs::kPerformanceGraphics), 0);
  // The settings page was never opened; the first level still shows its hints.
  Load("DarkCastle");
  // About a third of a second at 60 frames a second, enough for the first hint to fade in past
  // half.
  Step(20);
  ASSERT_NE(Level_Info::level_info_instance.get(), nullptr);
  float opacity = 0;
  EXPECT_STREQ(Level_Info::level_info_instance.get()->ShownHint(opacity), "camera");
  EXPECT_GT(opacity, 0.5f);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(MenuSettingsTest, MusicSwitchedOffStaysOffInTheMenuAndTheLevel) {
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  Store().SetInt(Prefs::kMusicToggle, 0);
  Load("MainMenu");
  // Off is -80 dB, an amplitude factor of 0.0001; on is 0 dB, which leaves the sound unchanged.
  EXPECT_EQ(AudioSystem().GetMixerParameter("music"), -80.0f);
  EXPECT_EQ(AudioSystem().GetMixerParameter("sound"), 0.0f);
  Step(30);
  EXPECT_EQ(AudioSystem().GetMixerParameter("music"), -80.0f) << "the page's every-frame write agrees";
  Load("DarkCastle");
  Step(30);
  EXPECT_EQ(AudioSystem().GetMixerParameter("music"), -80.0f);
  // One start for the menu and one for the level, both already at the switched-off level.
  EXPECT_EQ(MusicStarts(FinishTrace()), (std::vector<std::string>{"Theme at -80 dB", "Theme at -80 dB"}));
}

TEST_F(MenuSettingsTest, SettingsPageOfTheMenuIsWired) {
  Store().SetString(Prefs::kOpenedGame, Prefs::kFlagValue);
  Load("MainMenu");
  ASSERT_TRUE(plat::UI::Press("SettingsPage_Button"));
  Step();
  auto toggle = [](const char* name) {
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name) return o->GetComponent<plat::Toggle>();
    // The cast is needed because a lambda's return statements must agree on one type; a bare
    // nullptr would not match the Toggle pointer above.
    return static_cast<plat::Toggle*>(nullptr);
  };
  for (const char* name : {"Sound_Toggle", "Music_Toggle", "Graphics_Toggle", "Tutorial_Toggle"})
    ASSERT_NE(toggle(name), nullptr) << name;
  EXPECT_FALSE(toggle("Graphics_Toggle")->isOn);
  toggle("Graphics_Toggle")->SetIsOn(true);
  Step();
  EXPECT_EQ(plat::GraphicsQuality::Level(), 1);
  EXPECT_TRUE(plat::Eng().Find("Exit_Game_Page") != nullptr) << "the quit page is shown";
  ASSERT_TRUE(plat::UI::Press("Later_Button"));
  Step();
  EXPECT_EQ(plat::Eng().Find("Exit_Game_Page"), nullptr);
  toggle("Music_Toggle")->SetIsOn(false);
  Step();
  EXPECT_EQ(AudioSystem().GetMixerParameter("music"), -80.0f);
  EXPECT_EQ(Store().GetInt(Prefs::kMusicToggle), 0);
  int toggle_sounds = 0;
  for (const json& l : FinishTrace())
    toggle_sounds += l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == "Toggle";
  // One for the graphics switch and one for the music switch. Opening the page, which puts the
  // switches in their saved positions, must add none.
  EXPECT_EQ(toggle_sounds, 2);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

// A level started from the command line follows the saved switches too.
TEST_F(MenuSettingsTest, LevelStartedOnItsOwnFollowsTheSavedChoices) {
  const std::string trace = (temp / "child_trace.jsonl").string();
  gloomtest::ChildOutcome o = gloomtest::RunGame(
      temp.string(),
      {"--headless", "--scene", "DarkCastle", "--frames", "30", "--prefs", (temp / "child.sqlite").string(),
       "--pref-int", "Music_Toggle=0", "--pref-int", "Sound_Toggle=1", "--pref-int", "Sound_Volume=50", "--trace", trace},
      60);
  // Stops here on a failed run, since parsing output that is not JSON would throw and hide the
  // child's error text.
  ASSERT_EQ(o.code, 0) << o.err;
  const json s = json::parse(o.out);
  EXPECT_EQ(s["volume_db"]["sound"], 0.0);
  EXPECT_EQ(s["volume_db"]["music"], -80.0);
  // The slider's half is squared before it becomes decibels: 0.5 * 0.5 = 0.25, and 20 *
  // log10(0.25) = -12.04. A plain half would give -6.02.
  EXPECT_NEAR(s["volume_db"]["sound_volume"].get<double>(), -12.04, 0.01) << "the saved slider";
  EXPECT_EQ(s["volume_db"]["music_volume"], 0.0) << "a slider never moved is full";
  EXPECT_LT(s["mix_db"]["music"].get<double>(), s["mix_db"]["sound"].get<double>()) << "the music under the effects";
  EXPECT_EQ(s["hint"], nullptr) << "no settings page ever ran: no hints";
  std::vector<json> lines;
  // The trace holds one JSON object a line; empty lines are skipped because parsing them would
  // throw.
  std::istringstream in(gloomtest::ReadFile(trace));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(json::parse(line));
  EXPECT_EQ(MusicStarts(lines), (std::vector<std::string>{"Theme at -80 dB"}));
}

}  // namespace

namespace {

// The run summary names the hint on screen at the end of a run, its opacity and its texts.
TEST_F(MenuSettingsTest, SummaryTellsTheHintShown) {
  // Frames count at 60 a second, so 8 * 60 falls in the second hint and 17 * 60 after the last.
  // Hint and opacity are json values so that a row can expect null, and a null title means no hint
  // title may appear.
  struct Case {
    const char* tutorial;  // "" for a key never written
    int frames;
    json hint;
    json opacity;
    const char* title;
  } cases[] = {
      {"1", 60, "camera", 0.94, "The chase begins"},
      {"1", 5 * 60 + 18, "camera", 0.25, "The chase begins"},  // 5.3 s: the second fading step
      {"1", 8 * 60, "arrow", 0.94, "Move and fight"},
      {"1", 14 * 60, "general", 0.94, "Loot and hazards"},
      {"1", 17 * 60, nullptr, nullptr, nullptr},
      {"0", 60, nullptr, nullptr, nullptr},
      {"", 60, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("tutorial ") + c.tutorial + " after " + std::to_string(c.frames) + " frames");
    // Three rows run 60 frames, so the tutorial value is part of the name too. A shared file would
    // carry Tutorial_Enabled from one row into the row that needs it unwritten.
    const std::string prefs = (temp / ("hint" + std::to_string(c.frames) + c.tutorial + ".sqlite")).string();
    std::vector<std::string> args = {"--headless", "--scene", "DarkCastle", "--frames", std::to_string(c.frames),
                                     "--prefs", prefs};
    // An empty string adds no argument, so the key stays absent; the game must then show no hint,
    // as with 0.
    if (*c.tutorial) args.insert(args.end(), {"--pref-int", std::string("Tutorial_Enabled=") + c.tutorial});
    gloomtest::ChildOutcome o = gloomtest::RunGame(temp.string(), args, 60);
    ASSERT_EQ(o.code, 0) << o.err;
    const json s = json::parse(o.out);
    EXPECT_EQ(s["hint"], c.hint);
    // Reading a number from a JSON null throws, so the null case is checked apart.
    if (c.opacity.is_null())
      EXPECT_TRUE(s["hint_opacity"].is_null());
    else
      EXPECT_NEAR(s["hint_opacity"].get<double>(), c.opacity.get<double>(), 1e-4);
    // Looks through all labels for any of the three titles, so a row without a hint also catches a
    // title left on a label of another hint.
    bool title_shown = false;
    for (auto& [name, text] : s["labels"].items())
      title_shown |= text == "Move and fight" || text == "The chase begins" || text == "Loot and hazards";
    if (c.title) {
      const std::string key = c.hint.get<std::string>() == "arrow" ? "Arrow_Info_Title"
                              : c.hint.get<std::string>() == "camera" ? "Camera_Info_Title"
                                                                      : "General_Info_Title";
      // A missing label reads as empty text and fails the comparison instead of throwing.
      EXPECT_EQ(s["labels"].value(key, ""), c.title);
    } else {
      EXPECT_FALSE(title_shown);
    }
  }
}

}  // namespace
