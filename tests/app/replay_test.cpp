// Session recordings: runs recorded headless and in a window replay with the same trace and no
// divergence, on every level with every hero; an altered line is caught at the checksum after
// it; recordings that cannot be replayed are refused; a session in trouble keeps its recording.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controls.h"
#include "app/recording.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"
#include "platform/net/web.h"
#include "../support/child_process.h"
#include "../support/game_fixture.h"
#include "../support/screen_check.h"
#include "../support/web_time_server.h"

using nlohmann::json;
namespace fs = std::filesystem;

// Notes each call of its handlers with the pressed button's position among its siblings.
class Test_Replay_Target : public plat::Behaviour {
 public:
  // Calls in the order they arrived. Tests compare this list whole, so a missing, extra or swapped
  // call shows up.
  std::vector<std::string> calls;
  Test_Replay_Target() {
    // Handlers are registered by the names that the onClick, onValueChanged and onEndEdit entries
    // of the test's JSON refer to; renaming one here means renaming it there.
    On("Buy", [this](const std::string&) {
      plat::Object* b = plat::UI::PressedButtonObject();
      // The two buttons in the test share the name Card, so the x coordinate is what tells them
      // apart. "?" marks a call that came with no pressed button.
      calls.push_back("Buy@" + (b ? b->name + "/" + std::to_string(b->Position().x) : "?"));
    });
    On("Toggled", [this](const std::string& on) { calls.push_back("Toggled(" + on + ")"); });
    On("Edited", [this](const std::string& text) { calls.push_back("Edited(" + text + ")"); });
  }
};

namespace {

// A file that cannot be opened gives an empty list, and a line that is not JSON gives a discarded
// value instead of an exception, so callers check the size before they index.
std::vector<json> ReadLines(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(json::parse(line, nullptr, false));
  return out;
}

// Lines are written from their parsed form, so spacing and key order may differ from the file they
// were read from, but the values do not.
void WriteLines(const std::string& path, const std::vector<json>& lines) {
  std::ofstream out(path);
  for (const json& j : lines) out << j.dump() << "\n";
}

// The trace from the first frame on (what start-up writes before it differs with the command line).
std::vector<std::string> TraceFromFrameOne(const std::string& path) {
  // Each line is parsed and dumped again, so two traces compare by value and not by spacing or key
  // order. A line without a frame number counts as frame 0 and is dropped.
  std::vector<std::string> out;
  for (const json& j : ReadLines(path))
    if (j.value("frame", 0L) >= 1) out.push_back(j.dump());
  return out;
}

// Most tests here start the game as a child process in the fixture's temporary folder and judge it
// by its exit code, its output and the files it leaves. The widget and web answer tests drive the
// engine inside the test process instead.
class ReplayTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Must come before Build, which meets this type by name in the JSON's component list.
    plat::Registry::Get().Add<Test_Replay_Target>("Test_Replay_Target");
  }
  std::string Path(const std::string& name) const { return (temp / name).string(); }
  std::string Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // its path is returned. That lets callers write a script inside the argument list of the run
    // that reads it.
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
  // set holds environment settings for the child as NAME=value words parted by spaces.
  gloomtest::ChildOutcome Run(const std::vector<std::string>& args, const std::string& set = "") {
    return gloomtest::RunGame(temp.string(), args, 300, "", set);
  }
  // Replays headless into a store of its own; returns the summary (null when none was printed).
  json Replay(const std::string& recording, gloomtest::ChildOutcome& o, const std::string& trace = "") {
    // The counter gives each replay in a test another store name, so none starts from what the one
    // before it left behind.
    std::vector<std::string> args = {"--headless", "--replay", recording, "--prefs",
                                     Path("replay_" + std::to_string(++replays_) + ".sqlite")};
    if (!trace.empty()) args.insert(args.end(), {"--trace", trace});
    o = Run(args);
    // Takes the first line of standard output, or the whole of it when there is no newline. If
    // that is not JSON the result is a discarded value, for which is_object() is false.
    const std::string last = o.out.substr(0, o.out.find('\n'));
    return json::parse(last, nullptr, false);
  }
  int replays_ = 0;
};

// A level whose scene file is absent from the source assets is left out, so the list may be
// shorter than three or empty; the caller asserts that it is not empty.
std::vector<std::string> Levels() {
  std::vector<std::string> out;
  for (const char* level : {"DarkCastle", "WarCamp", "Hell"})
    if (fs::exists(fs::path(GLOOMRUN_SOURCE_ASSETS) / "scenes" / (std::string(level) + ".json"))) out.push_back(level);
  return out;
}

TEST_F(ReplayTest, ClicksAndTogglesAreRecordedAsTakenAndReplayOnTheSameWidgets) {
  // Both cards have the same name and the same handler, so a recorded press can name the right one
  // only by its position in the order. The toggle starts on, so that switching it off is a change.
  plat::Object* root = Build(json::parse(R"({"name": "Menu", "components": [{"type": "Canvas"}], "children": [
    {"name": "Target", "components": [{"type": "Test_Replay_Target"}]},
    {"name": "Card", "position": [-100, 0, 0], "components": [{"type": "Button", "position": [-100, 0],
       "onClick": [{"target": "Target", "handler": "Buy"}]}]},
    {"name": "Card", "position": [100, 0, 0], "components": [{"type": "Button", "position": [100, 0],
       "onClick": [{"target": "Target", "handler": "Buy"}]}]},
    {"name": "Sound", "components": [{"type": "Toggle", "isOn": true, "position": [0, 60],
       "onValueChanged": [{"target": "Target", "handler": "Toggled"}]}]},
    {"name": "Code", "components": [{"type": "TextField", "position": [0, -60],
       "onEndEdit": [{"target": "Target", "handler": "Edited"}]}]}]})"));
  ASSERT_NE(root, nullptr);
  auto* target = plat::Eng().Find("Target")->GetComponent<Test_Replay_Target>();
  auto* sound = plat::Eng().Find("Sound")->GetComponent<plat::Toggle>();
  const std::string path = Path("widgets.jsonl");
  {
    // The inner block ends the recorder's life before its file is read back and before the replay
    // presses the same widgets.
    SessionRecorder rec;
    std::string why;
    ASSERT_TRUE(rec.Open(path, {{"recording", 1}}, why)) << why;
    // The frame given here is the one written on the lines recorded until Disarm: both the press
    // and the toggle below come out with frame 5.
    rec.Arm(5);
    // The index counts from zero, so 1 is the second card, and it is recorded as "nth": 1.
    ASSERT_TRUE(plat::UI::Press("Buy", "Card", 1));  // the second card
    sound->SetIsOn(false);
    rec.Disarm();
    // This also puts the toggle back on, so finding it off after the replay proves that the
    // recorded line was applied.
    sound->SetIsOn(true);                            // the game's own setting: not input
    ASSERT_TRUE(plat::UI::Press("Buy", "Card"));     // nor a click outside the input's time
    rec.End(5, "frames");
  }
  const std::vector<std::string> played = target->calls;
  // The handlers ran for two actions while armed and two after it. Four calls against two recorded
  // inputs shows that Disarm stops the recording and not the widgets.
  ASSERT_EQ(played.size(), 4u);
  const std::vector<json> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 5u);  // header, press, toggle, checksum, end
  EXPECT_EQ(lines[1], json::parse(R"({"frame": 5, "press": "Buy", "object": "Card", "nth": 1})"));
  EXPECT_EQ(lines[2], json::parse(R"({"frame": 5, "toggle": "Toggled", "object": "Sound", "on": false})"));
  EXPECT_TRUE(lines[3].contains("check"));
  EXPECT_EQ(lines[4]["end"], "frames");

  // played is a copy, so clearing the list loses nothing and leaves room for the replay's calls
  // alone.
  target->calls.clear();
  InputScript script;
  std::string why;
  ASSERT_TRUE(script.Load(path, why)) << why;
  EXPECT_EQ(script.Checks().size(), 1u);
  EXPECT_EQ(script.EndFrame(), 5);
  // One call applies both lines of frame 5, in file order. The comparison includes the x
  // coordinate, so a press landing on the first card would fail it.
  script.Apply(5);
  EXPECT_EQ(target->calls, (std::vector<std::string>{played[0], played[1]})) << "the same card, the same toggle";
  EXPECT_FALSE(sound->isOn);

  // Typing replays as the text typed so far, and its end as the edit's end.
  target->calls.clear();
  // Two states of one edit: the first line, not done, must change the text without calling the
  // handler; the second, done, must call it once with the full text "abc".
  const std::string typed = Write("typed.jsonl",
                                  "{\"frame\": 1, \"field\": \"Code\", \"text\": \"ab\", \"done\": false}\n"
                                  "{\"frame\": 2, \"field\": \"Code\", \"text\": \"abc\", \"done\": true}\n");
  InputScript typing;
  ASSERT_TRUE(typing.Load(typed, why)) << why;
  auto* code = plat::Eng().Find("Code")->GetComponent<plat::TextField>();
  typing.Apply(1);
  EXPECT_EQ(code->text, "ab");
  EXPECT_TRUE(target->calls.empty());
  typing.Apply(2);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Edited(abc)"}));
}

// What the web answered is input: a store visit recorded against the time server replays with
// the server gone, to the same reward, coins and trace.
TEST_F(ReplayTest, WebAnswersAreRecordedAndReplayedWithoutTheServer) {
  // The server's clock is frozen, so each answer carries the same time and the body can be
  // compared exactly, however long the run takes.
  gloomtest::WebTimeServer server("--now 2026-12-24/10:00:00 --freeze");
  ASSERT_TRUE(server.Running());
  const std::string rec = Path("store.jsonl"), trace = Path("store_trace.jsonl");
  // The script opens the store page at frame 3 and claims the reward at frame 5. The environment
  // settings point the game's time request at the local server.
  gloomtest::ChildOutcome o =
      Run({"--headless", "--scene", "MainMenu", "--frames", "120", "--prefs", Path("store.sqlite"), "--pref-text",
           "Opened_Game=true", "--input",
           Write("claim.jsonl", "{\"frame\": 3, \"press\": \"StorePage_Button\"}\n"
                                "{\"frame\": 5, \"press\": \"RewardClicked\"}\n"),
           "--record", rec, "--trace", trace},
          "GLOOMRUN_TIME_ENDPOINT=" + server.Url() + " GLOOMRUN_TIME_PLAUSIBLE_HOURS=0");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(json::parse(o.out.substr(0, o.out.find('\n')))["coins"], 50);
  // Counted, because the checks inside the loop would pass unnoticed on a recording that held no
  // web lines.
  int answers = 0;
  for (const json& j : ReadLines(rec))
    if (j.contains("web")) {
      ++answers;
      EXPECT_EQ(j["web"]["body"], "2026-12-24/10:00:00");
      EXPECT_EQ(j["web"]["status"], 200);
      EXPECT_TRUE(j["web"]["clock"].is_number_integer()) << "the computer's clock, for judging the answer alike";
    }
  EXPECT_GE(answers, 2) << "the time fetched at start and the claim's check";

  const std::string replay_trace = Path("store_replay_trace.jsonl");
  // The address now leads to a loopback port where nothing listens, so a request really sent would
  // fail. A claim that still succeeds has to have its answers from the recording. The store is a
  // new one, so the coins cannot be left over from the first run.
  o = Run({"--headless", "--replay", rec, "--prefs", Path("store_replay.sqlite"), "--trace", replay_trace},
          "GLOOMRUN_TIME_ENDPOINT=http://127.0.0.1:" + std::to_string(gloomtest::ClosedLoopbackPort()) +
              "/time GLOOMRUN_TIME_PLAUSIBLE_HOURS=0");
  ASSERT_EQ(o.code, 0) << o.err;
  const json s = json::parse(o.out.substr(0, o.out.find('\n')));
  EXPECT_TRUE(s["replay"]["diverged_at"].is_null()) << s["replay"];
  EXPECT_EQ(s["coins"], 50);
  EXPECT_EQ(s["errors"], 0) << o.err;
  // The same trace, but for the address asked, which the replay takes from its own settings.
  auto unaddressed = [](const std::string& path) {
    std::vector<std::string> out;
    // Copied by value, because the address is erased from the line before it is compared.
    for (json j : ReadLines(path)) {
      if (j.value("frame", 0L) < 1) continue;
      // The two runs ask different ports, so this field differs by design. Erasing a key that a
      // line does not have does nothing.
      j.erase("url");
      out.push_back(j.dump());
    }
    return out;
  };
  EXPECT_EQ(unaddressed(trace), unaddressed(replay_trace));
}

// An answer's body comes back byte for byte, whatever it holds, and also when it is replayed
// before its request has started.
TEST_F(ReplayTest, AWebAnswerReplaysByteForByte) {
  // seq numbers the requests from 1 in the order they are made. The first answer is written in
  // hexadecimal, where "00ff41" stands for the three bytes 00, ff and 41, which plain JSON text
  // could not carry as they are.
  const std::string path = Write("web.jsonl",
                                 "{\"frame\": 1, \"web\": {\"seq\": 1, \"ok\": true, \"status\": 200, \"body_hex\": \"00ff41\"}}\n"
                                 "{\"frame\": 2, \"web\": {\"seq\": 2, \"ok\": false, \"status\": 0, \"body\": \"\", "
                                 "\"error\": \"Couldn't connect\"}}\n");
  InputScript script;
  std::string why;
  ASSERT_TRUE(script.Load(path, why)) << why;
  // Switched on before the first request, so that its answer comes from the script and not from
  // the network. The switch belongs to plat::Http as a whole and not to one request, hence the
  // matching call that turns it off.
  plat::Http::SetReplaying(true);
  std::shared_ptr<plat::HttpRequest> first = plat::Http::Get("http://127.0.0.1:9/time");
  script.Apply(1);
  // Apply supplies the recorded answer and DeliverFinished hands it over; the request is checked
  // only after both.
  plat::Http::DeliverFinished();
  ASSERT_TRUE(first->Done());
  // The literal is in two pieces because an A straight after \xff would be read as part of the hex
  // escape. The length 3 is given because the first byte is zero and would otherwise end the
  // string at once.
  EXPECT_EQ(first->Response().body, std::string("\0\xff" "A", 3));
  script.Apply(2);  // request 2 is not out yet: it takes its answer as it starts
  std::shared_ptr<plat::HttpRequest> second = plat::Http::Get("http://127.0.0.1:9/time");
  plat::Http::DeliverFinished();
  plat::Http::SetReplaying(false);
  ASSERT_TRUE(second->Done());
  EXPECT_FALSE(second->Response().ok);
  EXPECT_EQ(second->Response().error, "Couldn't connect");

  // Four ways to be malformed: a seq below 1, a hex digit that is not one, no body in either form,
  // and a plain string where an object belongs. Each must be refused with the same opening words.
  for (const char* bad : {R"({"frame": 1, "web": {"seq": 0, "ok": true, "status": 200, "body": ""}})",
                          R"({"frame": 1, "web": {"seq": 1, "ok": true, "status": 200, "body_hex": "0g"}})",
                          R"({"frame": 1, "web": {"seq": 1, "ok": true, "status": 200}})",
                          R"({"frame": 1, "web": "2026-12-24/10:00:00"})"}) {
    SCOPED_TRACE(bad);
    InputScript s;
    EXPECT_FALSE(s.Parse(std::string(bad) + "\n", "bad.jsonl", why));
    EXPECT_NE(why.find("a web answer needs"), std::string::npos) << why;
  }
}

TEST_F(ReplayTest, TheAutoplayerOnEveryLevelWithEveryHeroReplaysExactly) {
  const std::vector<std::string> levels = Levels();
  ASSERT_FALSE(levels.empty());
  const char* heroes[] = {"knight", "lizard", "wizard", "samurai", "holypig"};
  for (size_t i = 0; i < std::size(heroes); ++i) {
    // Levels are dealt out in turn, one to each hero. With three levels the indices run 0, 1, 2,
    // 0, 1, so the samurai plays DarkCastle again and the holypig WarCamp.
    const std::string level = levels[i % levels.size()], hero = heroes[i];
    SCOPED_TRACE(level + " with the " + hero);
    const std::string rec = Path("rec_" + hero + ".jsonl"), trace = Path("trace_" + hero + ".jsonl");
    // Each hero gets a seed of its own, 7 to 11, and a store of its own. The hero is both selected
    // and unlocked through preferences, which the recording's header must then carry, as the
    // replay is not given them.
    gloomtest::ChildOutcome o =
        Run({"--headless", "--scene", level, "--frames", "1500", "--bot", "--seed", std::to_string(7 + i), "--prefs",
             Path("rec_" + hero + ".sqlite"), "--pref-text", "Initial=true", "--pref-text",
             "Selected_Character=" + hero, "--pref-text", hero + "_Unlocked=true", "--record", rec, "--trace", trace});
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<json> lines = ReadLines(rec);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["scene"], level);
    EXPECT_EQ(lines[0]["seed"], 7 + i);
    EXPECT_EQ(lines[0]["prefs"].value("Selected_Character", ""), hero) << "the starting preferences are recorded";

    const std::string replay_trace = Path("replay_trace_" + hero + ".jsonl");
    const json s = Replay(rec, o, replay_trace);
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_TRUE(s.is_object()) << o.out;
    EXPECT_EQ(s["frames"], 1500);
    // The count follows from a checksum each 60 frames: 1500 / 60 = 25, with the last one falling
    // on the final frame.
    EXPECT_EQ(s["replay"]["checks"], 25) << "one checksum a second, all matched";
    EXPECT_TRUE(s["replay"]["diverged_at"].is_null());
    // Matching checksums are not the whole test: the traces must agree line for line as well.
    EXPECT_EQ(TraceFromFrameOne(trace), TraceFromFrameOne(replay_trace));
  }
}

// A walk into the level, a pause and its end, then standing still: few input lines, each with
// a plain effect.
constexpr const char* kWalk =
    "{\"frame\": 1, \"h\": 1, \"v\": 0}\n"
    "{\"frame\": 70, \"h\": 0, \"v\": 0}\n"
    "{\"frame\": 130, \"h\": 1, \"v\": 0.5}\n"
    "{\"frame\": 200, \"press\": \"Pause_Button\"}\n"
    "{\"frame\": 250, \"press\": \"Pause_Continue_Button\"}\n"
    "{\"frame\": 260, \"h\": 0, \"v\": 0}\n";

TEST_F(ReplayTest, AnInputLineAlteredIsCaughtAtTheChecksumAfterIt) {
  const std::string rec = Path("walk_rec.jsonl");
  // The unaltered walk is recorded once; each case below changes a copy of its lines, and the
  // original is replayed at the end.
  gloomtest::ChildOutcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "400", "--prefs",
                                   Path("walk.sqlite"), "--input", Write("walk.jsonl", kWalk), "--record", rec});
  ASSERT_EQ(o.code, 0) << o.err;
  const std::vector<json> recorded = ReadLines(rec);
  // frame is the first checksum at or after the altered line, with one each 60 frames: a change at
  // 70 is caught at 120, one at 200 or 201 at 240. part is a word that the reported difference
  // must contain.
  const struct {
    const char* what;
    std::function<bool(json&)> alter;  // false: drop the line
    long frame;
    const char* part;
  } cases[] = {
      {"the stick held left instead of at rest",
       [](json& j) {
         if (j.value("frame", 0L) == 70 && j.contains("h")) j["h"] = -1.0;
         return true;
       },
       120, "player"},
      {"the pause never pressed",
       [](json& j) { return !(j.value("frame", 0L) == 200 && j.contains("press")); }, 240, "time"},
      {"the pause pressed later",
       [](json& j) {
         // One frame later is the smallest possible shift. It stays ahead of the checksum at 240,
         // and the one extra frame of running time is enough to be noticed there.
         if (j.value("frame", 0L) == 200 && j.contains("press")) j["frame"] = 201;
         return true;
       },
       240, "time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<json> altered;
    int changed = 0;
    for (json j : recorded) {
      // Kept to tell whether alter changed the line; a dropped line is counted separately, since
      // it has no altered form to compare.
      const json before = j;
      if (!c.alter(j)) {
        ++changed;
        continue;
      }
      if (j != before) ++changed;
      altered.push_back(j);
    }
    // Guards the case itself: an alteration that matched no line would leave a valid recording,
    // and one that matched several would blur which line was caught.
    ASSERT_EQ(changed, 1) << "exactly one line is altered";
    const std::string path = Path("altered.jsonl");
    WriteLines(path, altered);
    const json s = Replay(path, o);
    // A divergence exits with 3, apart from the 2 used when a recording or a command line is
    // refused before it runs.
    EXPECT_EQ(o.code, 3) << o.err;
    ASSERT_TRUE(s.is_object()) << o.out;
    EXPECT_EQ(s["replay"]["diverged_at"], c.frame);
    EXPECT_NE(s["replay"]["difference"].get<std::string>().find(c.part), std::string::npos) << s["replay"];
    EXPECT_NE(o.err.find("diverged at frame " + std::to_string(c.frame)), std::string::npos) << o.err;
    EXPECT_EQ(s["frames"], c.frame) << "the replay stops where it diverged";
  }
  // Unaltered, it replays.
  const json s = Replay(rec, o);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(s["replay"]["diverged_at"].is_null());
}

TEST_F(ReplayTest, RecordingsThatCannotBeReplayedAreRefused) {
  const std::string rec = Path("short.jsonl");
  ASSERT_EQ(Run({"--headless", "--scene", "DarkCastle", "--frames", "60", "--prefs", Path("short.sqlite"), "--record",
                 rec})
                .code,
            0);
  std::string header = gloomtest::ReadFile(rec);
  // The real header is kept on its own, so that the cases built on it get past the header checks
  // and are refused for their second line.
  header = header.substr(0, header.find('\n'));
  // The Write calls run while the table is built, so the files exist before the first run. Each
  // row pairs arguments with a fragment of the message. The ok answer with status 500 contradicts
  // itself, and the body of 5000 bytes is over the limit of 4096.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--headless", "--replay", Write("plain.jsonl", "{\"frame\": 1, \"h\": 1}\n")}, "not a session recording"},
      {{"--headless", "--replay", Write("noseed.jsonl", "{\"recording\": 1, \"scene\": \"DarkCastle\"}\n")},
       "no \"seed\""},
      {{"--headless", "--replay", Write("long.jsonl", header + "\n{\"frame\": 1000000000000, \"end\": \"frames\"}\n")},
       "past the most a run may have (100000000)"},
      {{"--headless", "--replay",
        Write("web500.jsonl", header + "\n{\"frame\": 3, \"web\": {\"seq\": 1, \"ok\": true, \"status\": 500, "
                                       "\"body\": \"2026-12-24/10:00:00\"}}\n")},
       "marked ok needs an HTTP status from 200 to 299"},
      {{"--headless", "--replay",
        Write("web5k.jsonl", header + "\n{\"frame\": 3, \"web\": {\"seq\": 1, \"ok\": true, \"status\": 200, "
                                      "\"body\": \"" + std::string(5000, '7') + "\"}}\n")},
       "body is at most 4096 bytes"},
      {{"--headless", "--replay", rec, "--seed", "99"}, "recorded with seed 1"},
      {{"--headless", "--replay", rec, "--scene", "MainMenu"}, "starts in the scene DarkCastle"},
      {{"--headless", "--replay", rec, "--prefs", (temp / "share/Gloomrun/gloomrun/prefs.sqlite").string()},
       "never writes into the player's own preferences"},
      {{"--headless", "--replay", rec, "--bot"}, "cannot be used with --bot"},
      {{"--headless", "--scene", "DarkCastle", "--frames", "5", "--speed", "2"}, "--speed needs --replay"},
      {{"--headless", "--replay", rec, "--speed", "100"}, "--speed needs a number from 0.25 to 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    gloomtest::ChildOutcome o = Run(c.args);
    EXPECT_EQ(o.code, 2) << o.out;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  // Without --prefs the replay uses a store of its own, gone afterwards.
  gloomtest::ChildOutcome o = Run({"--headless", "--replay", rec});
  EXPECT_EQ(o.code, 0) << o.err;
  // This is the same path that a case above names outright and is refused for; here it must not
  // even come into being.
  EXPECT_FALSE(fs::exists(temp / "share/Gloomrun/gloomrun/prefs.sqlite")) << "the player's own store is untouched";
  // A store named for a replay starts as the recorded one, whatever it held.
  o = Run({"--headless", "--scene", "DarkCastle", "--frames", "5", "--prefs", Path("used.sqlite"), "--pref-int",
           "Player_Coin=999"});
  ASSERT_EQ(o.code, 0) << o.err;
  // The store now holds 999 coins from the run just above, while the recorded session began with a
  // new store.
  o = Run({"--headless", "--replay", rec, "--prefs", Path("used.sqlite")});
  EXPECT_EQ(o.code, 0) << o.err;
  // The fallback of -1 keeps a summary without coins from passing as the expected 0.
  EXPECT_EQ(json::parse(o.out.substr(0, o.out.find('\n')), nullptr, false).value("coins", -1), 0);
}

// Only an absent path, an empty file or one of our own stores is started afresh for a replay;
// whatever else --prefs names is refused with a non-zero exit and left exactly as it was.
TEST_F(ReplayTest, AReplayStartsAfreshOnlyAnAbsentPathOrOneOfOurStores) {
  const std::string rec = Path("short.jsonl");
  ASSERT_EQ(Run({"--headless", "--scene", "DarkCastle", "--frames", "30", "--prefs", Path("short.sqlite"), "--record",
                 rec})
                .code,
            0);
  // Runs SQL on the file directly through the library, without the game, to make a foreign
  // database or to add something to one of the game's stores.
  auto sqlite_db = [](const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  // The game itself makes the store, so it has the real tables. The 999 coins are there to show up
  // later if the replay fails to start afresh. ASSERT needs a function returning void, and on
  // failure it leaves only this lambda.
  auto our_store = [&](const std::string& path) {
    ASSERT_EQ(Run({"--headless", "--scene", "DarkCastle", "--frames", "2", "--prefs", path, "--pref-int",
                   "Player_Coin=999"})
                  .code,
              0);
  };
  // Every entry of a folder: its name, its kind and its bytes.
  auto listing = [](const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      // symlink_status does not follow links, so a link is listed as a link with its target and
      // not as the file behind it.
      const auto st = fs::symlink_status(e.path());
      // Only regular files are read: opening a FIFO for reading would block until something wrote
      // to it.
      std::string kind = fs::is_regular_file(st) ? "file " + std::to_string(std::hash<std::string>()(
                                                                  gloomtest::ReadFile(e.path().string())))
                         : fs::is_symlink(st)   ? "link " + fs::read_symlink(e.path()).string()
                                                : "other";
      out.push_back(e.path().filename().string() + ": " + kind);
    }
    // Directory iteration has no set order, so two listings can be compared only once sorted.
    std::sort(out.begin(), out.end());
    return out;
  };
  const struct {
    const char* what;
    // Receives the path that --prefs will name and puts there, or beside it, whatever the case
    // needs; the absent path case does nothing.
    std::function<void(const std::string&)> make;
    bool refused;
  } cases[] = {
      {"a text file and its -wal sibling",
       [](const std::string& p) {
         // Both files must survive: the -wal name is one that SQLite uses for its own log, so
         // clearing a store's companions could take the second file too.
         std::ofstream(p) << "my notes\n";
         std::ofstream(p + "-wal") << "more notes\n";
       },
       true},
      {"another program's SQLite database",
       [&](const std::string& p) { sqlite_db(p, "CREATE TABLE accounts(id, balance); INSERT INTO accounts VALUES(1, 5)"); },
       true},
      {"a store of ours with a trigger",
       [&](const std::string& p) {
         our_store(p);
         // The tables are still the game's own, but the trigger would empty prefs at the first
         // update, so being made by the game is not enough to be accepted.
         sqlite_db(p, "CREATE TRIGGER t AFTER UPDATE ON prefs BEGIN DELETE FROM prefs; END");
       },
       true},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, true},
      {"a device node", [](const std::string& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
       true},
      {"a link to a store of ours",
       [&](const std::string& p) {
         // The link is refused although the store behind it would be accepted under its own name.
         // That store lies in the same folder, so the listing covers it too.
         our_store(p + ".real");
         fs::create_symlink(p + ".real", p);
       },
       true},
      {"a -wal without a store", [](const std::string& p) { std::ofstream(p + "-wal") << "x"; }, true},
      {"an absent path", [](const std::string&) {}, false},
      {"an empty file", [](const std::string& p) { std::ofstream{p}; }, false},
      {"a store of ours", [&](const std::string& p) { our_store(p); }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, so that the listing holds this case's files alone and would show a
    // stray one left beside the store.
    const fs::path dir = temp / ("place" + std::to_string(++n));
    fs::create_directories(dir);
    const std::string store = (dir / "prefs.sqlite").string();
    c.make(store);
    // Taken after make and before the run, so a difference can come only from the replay.
    const std::vector<std::string> before = listing(dir);
    const gloomtest::ChildOutcome o = Run({"--headless", "--replay", rec, "--prefs", store});
    if (c.refused) {
      EXPECT_EQ(o.code, 2) << o.err;
      // The message must name the refused path, so the player can see which file was meant.
      EXPECT_NE(o.err.find(store + " cannot take the replay's preferences"), std::string::npos) << o.err;
      EXPECT_EQ(listing(dir), before);
    } else {
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(json::parse(o.out.substr(0, o.out.find('\n')), nullptr, false).value("coins", -1), 0)
          << "the recorded coins, not the store's old ones";
    }
  }
}

TEST_F(ReplayTest, ASessionThatLogsAnErrorKeepsItsRecordingBesideTheLog) {
  const fs::path data = temp / "data";
  fs::create_directories(data);
  // No button has this name, so the press logs an error while the session still runs to its last
  // frame and exits with 0.
  const std::string script = Write("bad_press.jsonl", "{\"frame\": 10, \"press\": \"No_Such_Button\"}\n");
  gloomtest::ChildOutcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "90", "--prefs",
                                   (data / "prefs.sqlite").string(), "--input", script, "--record", Path("bad.jsonl")});
  ASSERT_EQ(o.code, 0) << o.err;
  // The kept recording is looked for in the folder of the store given to --prefs, not where
  // --record writes. rfind with position 0 tests whether the name starts with "replay-".
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().rfind("replay-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u) << o.err;
  // The kept file is a byte for byte copy of the one named by --record, which stays in place.
  EXPECT_EQ(gloomtest::ReadFile(kept[0].string()), gloomtest::ReadFile(Path("bad.jsonl")));
  EXPECT_NE(o.err.find("attach it with gloomrun.log to a bug report"), std::string::npos) << o.err;
  // The kept recording replays the session (the press that found no button never reached the
  // game, so it is not in the recording).
  gloomtest::ChildOutcome r;
  const json s = Replay(kept[0].string(), r);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(s.value("frames", 0), 90);

  // A clean session keeps nothing.
  fs::remove(kept[0]);
  // The earlier recording was removed just above, so one found after this run would be its own.
  o = Run({"--headless", "--scene", "DarkCastle", "--frames", "90", "--prefs", (data / "prefs.sqlite").string(),
           "--record", Path("good.jsonl")});
  ASSERT_EQ(o.code, 0) << o.err;
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_NE(e.path().filename().string().rfind("replay-", 0), 0u) << e.path();
}

// The whole of a player's visit, scripted: the intro, the level select, a run with attacks and a
// pause, the run lost, back to the menu past the advert, and a hero bought and equipped.
constexpr const char* kVisit =
    "{\"frame\": 2, \"press\": \"Continue_Button\"}\n"
    "{\"frame\": 4, \"press\": \"LevelSelect_Button\"}\n"
    "{\"frame\": 6, \"press\": \"Start_Button\", \"object\": \"DarkCastle\"}\n"
    "{\"frame\": 120, \"h\": 1, \"v\": 0}\n"
    "{\"frame\": 150, \"press\": \"Attack_Button\"}\n"
    "{\"frame\": 200, \"h\": 1, \"v\": 0.3}\n"
    "{\"frame\": 230, \"press\": \"Attack_Button\"}\n"
    "{\"frame\": 260, \"press\": \"Pause_Button\"}\n"
    "{\"frame\": 320, \"press\": \"Pause_Continue_Button\"}\n"
    "{\"frame\": 330, \"press\": \"Attack_Button\"}\n"
    "{\"frame\": 360, \"h\": 0, \"v\": 0}\n"
    "{\"frame\": 1100, \"press\": \"GameOver_Exit_Button\"}\n"
    "{\"frame\": 1450, \"press\": \"Close_Button\"}\n"
    "{\"frame\": 1500, \"press\": \"CharacterSelect_Button\"}\n"
    "{\"frame\": 1510, \"press\": \"UnlockButton\", \"object\": \"lizard\"}\n"
    "{\"frame\": 1520, \"press\": \"EquipButton\", \"object\": \"lizard\"}\n";

TEST_F(ReplayTest, AWindowSessionAtAnUnevenFrameRateReplaysHeadlessWithTheSameTrace) {
  const char* display = std::getenv("DISPLAY");
  // An unset and an empty DISPLAY both mean that no window can be opened, so the test is skipped
  // and not failed.
  if (!display || !*display) GTEST_SKIP() << "no $DISPLAY";
  // Taken only once a display is known to be named, and held until the test returns, over both
  // window runs.
  gloomtest::DisplayLock lock;
  const std::string rec = Path("window.jsonl"), trace = Path("window_trace.jsonl");
  // SDL's dummy audio driver lets the window run without a sound device. The starting coins are
  // given as a preference, since the visit ends with a purchase.
  gloomtest::ChildOutcome o =
      Run({"--scene", "MainMenu", "--frames", "1600", "--prefs", Path("window.sqlite"), "--pref-int",
           "Player_Coin=130", "--input", Write("visit.jsonl", kVisit), "--record", rec, "--trace", trace},
          "SDL_AUDIODRIVER=dummy GLOOMRUN_UNEVEN_FRAMES=1");
  ASSERT_EQ(o.code, 0) << o.err;
  const std::vector<json> lines = ReadLines(rec);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines.back()["end"], "frames");
  int presses = 0;
  // Each true counts as 1. The script holds 13 presses and three stick lines, and only the presses
  // are counted.
  for (const json& j : lines) presses += j.contains("press");
  EXPECT_EQ(presses, 13) << "every press the window took is recorded";

  const std::string replay_trace = Path("window_replay_trace.jsonl");
  const json s = Replay(rec, o, replay_trace);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(s["frames"], 1600);
  // 1600 frames hold 26 full stretches of 60, the last ending at 1560, and the end of the run adds
  // one more checksum at 1600, which makes 27.
  EXPECT_EQ(s["replay"]["checks"], 27);
  EXPECT_EQ(s["menu_page"], "character_menu");
  // The web time's answer landed when the network gave it; the replay hands it over in the same frame.
  const std::vector<std::string> window = TraceFromFrameOne(trace), headless = TraceFromFrameOne(replay_trace);
  EXPECT_EQ(window, headless);
  // Equal traces alone would not show that a web answer was part of the session, so one must be
  // found in them.
  EXPECT_TRUE(std::any_of(headless.begin(), headless.end(),
                          [](const std::string& l) { return l.find("\"kind\":\"http\"") != std::string::npos; }));
  // Likewise, the two traces could agree on a visit that went nowhere; these flags prove that the
  // run was lost and the hero bought.
  bool lost = false, bought = false;
  for (const std::string& line : headless) {
    lost |= line.find("level_lost") != std::string::npos;
    bought |= line.find("character_purchased: lizard") != std::string::npos;
  }
  EXPECT_TRUE(lost && bought) << "the session went through a lost run and a purchase";

  // And it replays in a window too, four times as fast.
  o = Run({"--replay", rec, "--speed", "4", "--prefs", Path("window_replay.sqlite")}, "SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(o.code, 0) << o.err;
  // The verdict is read from standard error here, with the same 27 checksums: the speed changes
  // how fast frames pass, not how many there are.
  EXPECT_NE(o.err.find("matched: 27 of 27 checksums over 1600 frames"), std::string::npos) << o.err;
}

TEST_F(ReplayTest, AWindowSessionThatCrashesKeepsItsRecording) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no $DISPLAY";
  // A sanitizer that catches the signal first would keep the game's own handling of the crash from
  // running.
  if (gloomtest::kLeakChecked) GTEST_SKIP() << "the sanitizer handles the crash signal itself";
  gloomtest::DisplayLock lock;
  const fs::path data = temp / "crash";
  fs::create_directories(data);
  // Built by hand and not through Run, because the game has to be killed from outside: timeout
  // sends it SIGSEGV after 4 seconds. With no --frames there is no set last frame, and Quote keeps
  // paths whole in the shell.
  const std::string cmd = "cd " + gloomtest::Quote(temp.string()) + " && HOME=" + gloomtest::Quote(temp.string()) +
                          " SDL_AUDIODRIVER=dummy GLOOMRUN_ASSETS=" + gloomtest::Quote(GLOOMRUN_SOURCE_ASSETS) +
                          " timeout -s SEGV 4 " + gloomtest::Quote(GLOOMRUN_EXE) + " --scene DarkCastle --bot --prefs " +
                          gloomtest::Quote((data / "prefs.sqlite").string()) + " --record " +
                          gloomtest::Quote(Path("crash.jsonl")) + " >/dev/null 2>" + gloomtest::Quote(Path("crash_err.txt"));
  const int status = std::system(cmd.c_str());
  EXPECT_NE(status, 0);
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().rfind("replay-", 0) == 0) kept.push_back(e.path());
  // If the count is wrong, the game's error output is printed, since the shell command sent it to
  // a file.
  ASSERT_EQ(kept.size(), 1u) << gloomtest::ReadFile(Path("crash_err.txt"));
  const std::vector<json> lines = ReadLines(kept[0].string());
  // More than two lines means that the recording holds some of the session beyond its header,
  // written before the signal came.
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0]["recording"], 1);
  // Shows that the game itself noticed the crash and reported it, and was not merely ended by the
  // signal.
  EXPECT_NE(gloomtest::ReadFile(Path("crash_err.txt")).find("stopped abnormally"), std::string::npos);
}

}  // namespace
