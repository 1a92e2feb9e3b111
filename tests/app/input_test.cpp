// Headless input: recorded scripts of joystick axes and button presses, refused scripts,
// preferences given on the command line, the autoplayer's soak run, and a run lost by
// standing still behind the scrolling view.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"
#include "../support/child_process.h"
#include "../support/game_fixture.h"

using nlohmann::json;

// Notes the object name of every button press that reaches it.
class Test_Press_Recorder : public plat::Behaviour {
 public:
  // Filled in the order the presses arrive. A test reads its size after each step to see when a
  // press landed, and its contents to see which button it was.
  std::vector<std::string> pressed;
  Test_Press_Recorder() {
    // Buttons that share this handler can be told apart only by asking the UI which button is
    // being pressed, and only while the handler runs; the handler's own text argument is not used.
    // With no pressed button known, "?" is noted, so the call still counts.
    On("Ping_Button", [this](const std::string&) {
      plat::Object* b = plat::UI::PressedButtonObject();
      pressed.push_back(b ? b->name : "?");
    });
  }
};

namespace {

class HeadlessInputTest : public gloomtest::GameFixture {
 protected:
  // Scenes name their components by text, so the recorder has to be registered under that text
  // before a test body builds a scene with it. The base fixture is set up first.
  void SetUp() override {
    GameFixture::SetUp();
    plat::Registry::Get().Add<Test_Press_Recorder>("Test_Press_Recorder");
  }
  // The stream is a temporary that ends with its statement, so the text is flushed and the file
  // closed before the path is handed on to a reader. A second call with the same name replaces the
  // file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (temp / name).string();
    std::ofstream(path) << text;
    return path;
  }
  // The summary stays null when the child exits with an error, and is a discarded value when its
  // output is not JSON. Tests check is_object() before they look fields up.
  struct Outcome : gloomtest::ChildOutcome {
    json summary;
  };
  // Runs the game as a child process with its home in the test folder.
  Outcome Run(const std::vector<std::string>& args) {
    const std::string dir = temp.string();
    // The counter gives each run in a test its own store: child_1.sqlite, then child_2.sqlite.
    // What one run saves can therefore not leak into the next, which the tests that run the game
    // twice rely on.
    std::vector<std::string> all = {"--prefs", dir + "/child_" + std::to_string(++runs_) + ".sqlite"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome o{gloomtest::RunGame(dir, all, 300), {}};
    // The last argument turns parse exceptions off, so broken output becomes a discarded value
    // that the test can report together with the text, instead of an exception that ends it.
    if (o.code == 0) o.summary = json::parse(o.out, nullptr, false);
    return o;
  }
  int runs_ = 0;
};

TEST_F(HeadlessInputTest, BadScriptsAreRefusedNamingFileAndLine) {
  // Line numbers in the messages count from 1 and include blank lines: the third script starts
  // with an empty line, so its fault is reported at 2. Where a fault depends on an earlier entry,
  // as with frame 4 after frame 5, the later line is the one named.
  const struct {
    std::string text;
    std::string message;  // after "<file>:"
  } cases[] = {
      {"{\"frame\": 1, \"h\": 1}\nnot json\n", "2: not a JSON object"},
      {"[1, 2]\n", "1: not a JSON object"},
      {"\n{\"h\": 1}\n", "2: \"frame\" must be a whole number from 1"},
      {"{\"frame\": 0, \"h\": 1}\n", "1: \"frame\" must be a whole number from 1"},
      {"{\"frame\": 2.5, \"h\": 1}\n", "1: \"frame\" must be a whole number from 1"},
      {"{\"frame\": 5, \"h\": 1}\n{\"frame\": 4, \"h\": 0}\n", "2: frames must not go backwards"},
      {"{\"frame\": 1, \"h\": 1.5}\n", "1: \"h\" and \"v\" must be numbers in [-1, 1]"},
      {"{\"frame\": 1, \"v\": \"up\"}\n", "1: \"h\" and \"v\" must be numbers in [-1, 1]"},
      {"{\"frame\": 1, \"press\": 3}\n", "1: \"press\" and \"object\" must be texts"},
      {"{\"frame\": 1, \"press\": \"Attack_Button\", \"object\": 1}\n", "1: \"press\" and \"object\" must be texts"},
      {"{\"frame\": 1}\n", "1: needs \"h\"/\"v\" or \"press\""},
      {"{\"frame\": 1, \"slider\": \"Music_Slider\", \"value\": \"loud\"}\n",
       "1: a slider needs \"slider\" (a text) and \"value\" (a number)"},
      {"{\"frame\": 1, \"capture\": \"mouse\", \"code\": 3}\n",
       "1: a capture needs \"capture\" (\"key\", \"button\" or \"cancel\") and \"code\" (0 to 1023)"},
      {"{\"frame\": 1, \"capture\": \"key\", \"code\": -1}\n",
       "1: a capture needs \"capture\" (\"key\", \"button\" or \"cancel\") and \"code\" (0 to 1023)"},
  };
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = Write("bad" + std::to_string(++n) + ".jsonl", c.text);
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Load(path, error));
    // The whole text is compared, not just searched, so nothing may stand around it. The second
    // case must give exactly the path of bad2.jsonl followed by ":1: not a JSON object".
    EXPECT_EQ(error, path + ":" + c.message);
  }
  // A file that cannot be read has no line to blame, so only its path is looked for in the
  // message.
  InputScript missing;
  std::string error;
  EXPECT_FALSE(missing.Load((temp / "nowhere.jsonl").string(), error));
  EXPECT_NE(error.find((temp / "nowhere.jsonl").string()), std::string::npos) << error;

  // The game refuses to start with one, saying why.
  const std::string bad = Write("refused.jsonl", "{\"frame\": 1, \"h\": 0}\n{\"frame\": 2, \"h\": 9}\n");
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "10", "--input", bad});
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.err.find(bad + ":2: \"h\" and \"v\" must be numbers in [-1, 1]"), std::string::npos) << o.err;
  EXPECT_TRUE(o.out.empty()) << o.out;
}

TEST_F(HeadlessInputTest, ScriptSetsAxesFromItsFrameOnAndTapsTheNamedButton) {
  // Every button made here calls the same handler on the same recorder, so a press by handler name
  // alone fits all of them, and only the object name or the shown state can decide between them.
  auto button = [](const std::string& name, bool shown) {
    return json{{"name", name},
                {"active", shown},
                {"components",
                 json::array({{{"type", "Button"},
                               {"onClick", json::array({{{"target", "Recorder"}, {"handler", "Ping_Button"}}})}}})}};
  };
  // Hidden stands ahead of First among the children, so a press without an object name has to pass
  // over an inactive button before it reaches First.
  Build(json::array({{{"name", "Recorder"}, {"components", json::array({{{"type", "Test_Press_Recorder"}}})}},
                     {{"name", "HUD"},
                      {"components", json::array({{{"type", "Canvas"}}})},
                      {"children",
                       json::array({{{"name", "Stick"}, {"components", json::array({{{"type", "Joystick"}}})}},
                                    button("Hidden", false), button("First", true), button("Second", true)})}}}));
  auto* recorder = plat::Eng().Find("Recorder")->GetComponent<Test_Press_Recorder>();
  plat::Joystick* stick = plat::UI::FindJoystick();
  ASSERT_TRUE(recorder && stick) << LogText();

  // The script also covers the edges of the format: a blank line between entries, two entries on
  // one frame (4 and 6), and an entry that gives only one axis. At frame 5 only v is given, so h
  // drops from 0.25 to 0 instead of holding.
  const std::string path = Write("script.jsonl",
                                 "{\"frame\": 2, \"h\": 0.25, \"v\": -0.5}\n"
                                 "\n"
                                 "{\"frame\": 4, \"press\": \"Ping_Button\"}\n"
                                 "{\"frame\": 4, \"press\": \"Ping_Button\", \"object\": \"Second\"}\n"
                                 "{\"frame\": 5, \"v\": 0.5}\n"
                                 "{\"frame\": 6, \"press\": \"Ping_Button\", \"object\": \"Hidden\"}\n"
                                 "{\"frame\": 6, \"press\": \"Nobody_Button\"}\n"
                                 "{\"frame\": 7, \"h\": 0, \"v\": 0}\n");
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(path, error)) << error;

  std::vector<std::pair<float, float>> axes;
  std::vector<size_t> presses;
  // Input is applied before the step so that the frame it is meant for already sees it, and the
  // readings after the step land at index f - 1. Both presses of frame 4 arrive within one step,
  // so the count goes from 0 to 2 at index 3. Frame 8 has no entry and shows that the last axes
  // hold.
  for (long f = 1; f <= 8; ++f) {
    script.Apply(f);
    Step();
    axes.emplace_back(stick->Horizontal(), stick->Vertical());
    presses.push_back(recorder->pressed.size());
  }
  // Axes hold from their frame until the next axes entry; a missing axis is 0.
  const std::vector<std::pair<float, float>> want_axes = {{0, 0},    {0.25f, -0.5f}, {0.25f, -0.5f}, {0.25f, -0.5f},
                                                          {0, 0.5f}, {0, 0.5f},      {0, 0},         {0, 0}};
  EXPECT_EQ(axes, want_axes);
  // Without a name the first shown button is tapped, with one the button so named.
  EXPECT_EQ(presses, (std::vector<size_t>{0, 0, 0, 2, 2, 2, 2, 2}));
  EXPECT_EQ(recorder->pressed, (std::vector<std::string>{"First", "Second"}));
  // Presses that find no shown button say so.
  EXPECT_EQ(LogCount("Input at frame 6: no shown button for Ping_Button named Hidden"), 1) << LogText();
  EXPECT_EQ(LogCount("Input at frame 6: no shown button for Nobody_Button"), 1) << LogText();
  // A press that finds no button is logged as an error, and these two must be the only ones: a
  // fault while building the scene or during the good presses would raise the count.
  EXPECT_EQ(Errors().size(), 2u) << LogText();
}

TEST_F(HeadlessInputTest, PreferencesFromTheCommandLineAreInPlaceForTheFirstScene) {
  // An equipped character unknown to the spawner: the first scene's spawner already sees it.
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "30", "--pref-text", "Initial=true",
                   "--pref-text", "Selected_Character=nobody", "--pref-int", "Player_Coin=41", "--pref-int",
                   "Player_Coin=42"});
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_TRUE(o.summary.is_object()) << o.out;
  // With no character of that name nothing is spawned, and the summary gives null, not 0, which
  // would mean a dead player. The run itself still ends with code 0.
  EXPECT_TRUE(o.summary["player_health"].is_null()) << o.out;
  EXPECT_EQ(o.summary["coins"], 42) << "the last of repeated keys wins";
  // The one error is the spawner's message searched for below.
  EXPECT_EQ(o.summary["errors"], 1);
  EXPECT_NE(o.err.find("Cannot find player with name: nobody"), std::string::npos) << o.err;

  // A known one plays.
  o = Run({"--headless", "--scene", "DarkCastle", "--frames", "30", "--pref-text", "Initial=true", "--pref-text",
           "Selected_Character=knight"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.summary["player_health"], 10.0);
  EXPECT_EQ(o.summary["errors"], 0) << o.err;
}

TEST_F(HeadlessInputTest, TheAutoplayerSoaksTenMinutesWithoutErrors) {
  // At 60 frames a second, 36000 frames make the ten minutes.
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "36000", "--bot"});
  ASSERT_EQ(o.code, 0) << o.err;
  // Without this stop, output that did not parse would make the lookups below throw.
  ASSERT_TRUE(o.summary.is_object()) << o.out;
  EXPECT_EQ(o.summary["frames"], 36000);
  EXPECT_EQ(o.summary["errors"], 0) << o.err;
  // It kept up with the view, which scrolled on: chunks passed behind it. (The summary's camera
  // is the last run's, which may have only just begun after a restart.)
  EXPECT_GT(o.summary["chunks_destroyed"].get<int>(), 0);
}

TEST_F(HeadlessInputTest, WalkingIntoTheStartTriggerAndStandingStillLosesTheRun) {
  // An axis holds until the next axes entry, so the knight walks right for frames 1 to 60 and
  // stands from 61 on. That is long enough to reach the trigger that sets the view scrolling.
  const std::string walk = Write("walk.jsonl", "{\"frame\": 1, \"h\": 1, \"v\": 0}\n{\"frame\": 61, \"h\": 0, \"v\": 0}\n");
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "1800", "--input", walk});
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_TRUE(o.summary.is_object()) << o.out;
  EXPECT_EQ(o.summary["state"], "GameOver");
  EXPECT_GE(o.summary["game_overs"].get<int>(), 1);
  EXPECT_EQ(o.summary["player_health"], 0.0);
  // 240 is where the camera waits in this scene until the trigger is touched, so a larger value
  // shows that it moved.
  EXPECT_GT(o.summary["camera_x"].get<double>(), 240.0) << "the view scrolled away";
  EXPECT_EQ(o.summary["errors"], 0) << o.err;

  // Without the walk the view waits and the run goes on.
  o = Run({"--headless", "--scene", "DarkCastle", "--frames", "1800"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.summary["state"], "Playing");
  EXPECT_EQ(o.summary["game_overs"], 0);
}

}  // namespace
