// The game run as a child process under faults: a broken scene, a trace that cannot be written
// or is killed mid-run, input that is no file, a run on a store of its own, a saved character
// that does not exist.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/game_fixture.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Outcome = gloomtest::ChildOutcome;
using gloomtest::Quote;
using gloomtest::ReadFile;

// The tests share no running game: each start is a new process that sees just its arguments, its
// environment and files under the fixture's temp folder. The helpers write those files, and the
// checks go by the exit code, the two output streams and what is left on disk.
class FaultsTest : public gloomtest::GameFixture {
 protected:
  // The unset and set texts carry environment changes: flags such as "-u DISPLAY", and NAME=value
  // pairs parted by spaces. A path inside set has to go through Quote first.
  Outcome Run(const std::vector<std::string>& args, const std::string& unset = "", const std::string& set = "") {
    return gloomtest::RunGame(temp.string(), args, 120, unset, set);
  }
  // The path is the same on each call, so runs within one test share a store.
  std::string Prefs() const { return (temp / "prefs_child.sqlite").string(); }
  // A data folder that is the game's own but for the scenes given here.
  std::string DataWithScenes(const std::vector<std::pair<std::string, std::string>>& scenes) {
    // The folder name is fixed, so this works once per test: on a second call create_symlink would
    // throw on the links already there.
    const fs::path data = temp / "data";
    // scenes is a real folder filled with one link per file, not a link itself; replacing a scene
    // here therefore leaves the game's own folder as it was.
    fs::create_directories(data / "scenes");
    for (auto& e : fs::directory_iterator(GLOOMRUN_SOURCE_ASSETS))
      if (e.path().filename() != "scenes") fs::create_symlink(e.path(), data / e.path().filename());
    for (auto& e : fs::directory_iterator(fs::path(GLOOMRUN_SOURCE_ASSETS) / "scenes"))
      fs::create_symlink(e.path(), data / "scenes" / e.path().filename());
    for (auto& [name, text] : scenes) {
      // The link has to go before the write. Opening it for output would follow it and overwrite
      // the scene in the source assets. For a new name such as "Broken" there is nothing to
      // remove, which is no error.
      fs::remove(data / "scenes" / (name + ".json"));
      // The stream is a temporary, closed at the end of the statement, so the text is on disk
      // before a child starts.
      std::ofstream(data / "scenes" / (name + ".json")) << text;
    }
    return data.string();
  }
  // A data folder that is the game's own but for one template.
  std::string DataWithTemplate(const std::string& name, const std::string& text) {
    // The folder is named after the template, so a second call with the same name needs the first
    // folder deleted beforehand.
    const fs::path data = temp / ("data_" + name);
    fs::create_directories(data / "templates");
    for (auto& e : fs::directory_iterator(GLOOMRUN_SOURCE_ASSETS))
      if (e.path().filename() != "templates") fs::create_symlink(e.path(), data / e.path().filename());
    // The replaced template is never linked, so the write below makes a new file and cannot reach
    // the source asset through a link.
    for (auto& e : fs::directory_iterator(fs::path(GLOOMRUN_SOURCE_ASSETS) / "templates"))
      if (e.path().filename() != name + ".json") fs::create_symlink(e.path(), data / "templates" / e.path().filename());
    std::ofstream(data / "templates" / (name + ".json")) << text;
    return data.string();
  }
  // One JSON object per line, keyed by frame. A second call in the same test overwrites the first
  // script.
  std::string Script(const std::string& text) {
    const std::string path = (temp / "script.jsonl").string();
    std::ofstream(path) << text;
    return path;
  }
};

// This parses as JSON; what fails is the component type, which no registry list knows. The tests
// look for that type name in the error text.
const char* kBrokenScene = R"({"objects": [{"name": "Hall", "components": [{"type": "NoSuchBehaviour"}]}]})";

TEST_F(FaultsTest, ABrokenSceneStopsTheGameNamingItsFile) {
  // MainMenu is broken as well because the third case starts in a sound level and meets the bad
  // scene only on leaving it.
  const std::string data = DataWithScenes({{"Broken", kBrokenScene}, {"MainMenu", kBrokenScene}});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string unset, set;
  };
  // The pause comes at frame 10 and the exit at frame 20, well inside that case's 60 frames.
  const std::string pause_and_leave =
      Script("{\"frame\": 10, \"press\": \"Pause_Button\"}\n{\"frame\": 20, \"press\": \"Pause_Exit_Button\"}\n");
  const Case cases[] = {
      {"headless, at the start", {"--headless", "--scene", "Broken", "--frames", "10"}, "", ""},
      // Window mode on a display that shows nothing: the message box cannot open, the words stay.
      {"window, at the start", {"--scene", "Broken", "--frames", "10"}, "-u DISPLAY -u WAYLAND_DISPLAY",
       "SDL_VIDEODRIVER=offscreen"},
      {"headless, leaving a level for a broken menu",
       {"--headless", "--scene", "DarkCastle", "--frames", "60", "--input", pause_and_leave}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--prefs", Prefs()});
    Outcome o = Run(args, c.unset, "SDL_AUDIODRIVER=dummy GLOOMRUN_ASSETS=" + Quote(data) + " " + c.set);
    EXPECT_NE(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("could not be loaded"), std::string::npos) << o.err;
    // Just the extension is checked, since the file at fault is Broken.json in two cases and
    // MainMenu.json in the third.
    EXPECT_NE(o.err.find(".json"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("NoSuchBehaviour"), std::string::npos) << o.err;
  }
}

// A template that is valid JSON but no object stops the level with its file named, whichever
// template it is (the HUD, a wall, the first chunk): no abort, and an empty list is no template.
TEST_F(FaultsTest, ATemplateThatIsNoObjectStopsTheLevelNamingItsFile) {
  // Three templates by four texts make twelve runs, each with a data folder of its own.
  for (const char* name : {"Level_HUD", "Breakable_Wall", "Tileset_Chunk_Start"})
    for (const char* text : {"[1]", "\"text\"", "0", "[]"}) {
      SCOPED_TRACE(std::string(name) + " = " + text);
      const std::string data = DataWithTemplate(name, text);
      Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "120", "--prefs", Prefs()}, "",
                      "SDL_AUDIODRIVER=dummy GLOOMRUN_ASSETS=" + Quote(data));
      EXPECT_EQ(o.code, 1) << o.err;
      EXPECT_NE(o.err.find("templates/" + std::string(name) + ".json holds"), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("not a template object"), std::string::npos) << o.err;
      // The next text builds a folder of the same name, and its links would collide with these.
      // remove_all deletes the links themselves, not the assets they point to.
      fs::remove_all(data);
    }
}

TEST_F(FaultsTest, ATraceThatCannotBeWrittenFailsTheRun) {
  // /dev/full opens normally and refuses each write with "no space left", so the fault shows up
  // only once data is flushed.
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "60", "--prefs", Prefs(), "--trace",
                   "/dev/full"});
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.err.find("Cannot write the trace file /dev/full"), std::string::npos) << o.err;
  size_t count = 0;
  // Searching on from at + 1 steps past the hit just counted; starting at the same place again
  // would never end.
  for (size_t at = o.err.find("Cannot write the trace"); at != std::string::npos;
       at = o.err.find("Cannot write the trace", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << "said once: " << o.err;
  // Here the opening itself must fail, since the path is a directory.
  Outcome folder = Run({"--headless", "--scene", "DarkCastle", "--frames", "60", "--prefs", Prefs(), "--trace",
                        temp.string()});
  EXPECT_NE(folder.code, 0);
  EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
}

TEST_F(FaultsTest, ATraceKilledMidRunHoldsOnlyWholeLines) {
  const std::string trace = (temp / "killed.jsonl").string();
  // The command is put together by hand because timeout has to stand directly before the
  // executable. The frame count is far too high to be reached in the 4 seconds before the kill.
  const std::string cmd = "cd " + Quote(temp.string()) + " && HOME=" + Quote(temp.string()) +
                          " SDL_AUDIODRIVER=dummy GLOOMRUN_ASSETS=" + Quote(GLOOMRUN_SOURCE_ASSETS) +
                          " timeout -s KILL 4 " + Quote(GLOOMRUN_EXE) +
                          " --headless --scene DarkCastle --frames 100000000 --bot --prefs " + Quote(Prefs()) +
                          " --trace " + Quote(trace) + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  // With KILL, timeout reports 128 + 9 = 137 instead of its usual 124. A game that ended by itself
  // would give another code and stop the test here.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + 9) << status;
  const std::string text = ReadFile(trace);
  ASSERT_FALSE(text.empty());
  // getline also returns a last piece that has no newline, so the loop below could not tell a
  // cut-off end by itself.
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    json l = json::parse(line, nullptr, false);
    ASSERT_FALSE(l.is_discarded()) << "line " << n + 1 << ": " << line;
  }
  EXPECT_GT(n, 0);
}

TEST_F(FaultsTest, InputThatIsNoFileIsRefused) {
  // /dev/zero has no end, so a game that tried to read it whole would never get as far as an
  // error.
  for (const std::string& input : {temp.string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(input);
    Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "10", "--prefs", Prefs(), "--input", input});
    // A refused argument exits with 2, unlike the 1 of a template that fails to load.
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("cannot read the input script " + input + ": is not a regular file"), std::string::npos)
        << o.err;
  }
}

TEST_F(FaultsTest, ARunOnItsOwnStoreKeepsItsFilesBesideItAndNoIdInTheTrace) {
  // The test does not create the "own" folder; that is left to the run.
  const std::string own = (temp / "own" / "prefs.sqlite").string();
  const std::string trace = (temp / "trace.jsonl").string();
  // Walk onto the start trigger, then stand: the view leaves the knight behind, a run is lost.
  const std::string input = Script("{\"frame\": 1, \"h\": 1, \"v\": 0}\n{\"frame\": 150, \"h\": 0, \"v\": 0}\n");
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "1200", "--prefs", own, "--input", input,
                   "--trace", trace},
                  "", "SDL_AUDIODRIVER=dummy GLOOMRUN_ADS_PLAY_GAME_ID=9876543 GLOOMRUN_ADS_APP_GAME_ID=1234567");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_GE(json::parse(o.out)["game_overs"].get<int>(), 1);
  EXPECT_NE(ReadFile((temp / "own" / "gloomrun.log").string()).find("Scene loaded: DarkCastle"), std::string::npos);
  EXPECT_NE(ReadFile((temp / "own" / "analytics.jsonl").string()).find("level_lost"), std::string::npos);
  // The player's own folder is never touched.
  std::vector<std::string> theirs;
  // With an error code the iterator becomes the end iterator if the folder does not exist, so a
  // missing folder counts as untouched instead of throwing.
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(temp / "share", ec))
    if (e.is_regular_file()) theirs.push_back(e.path().string());
  EXPECT_TRUE(theirs.empty()) << ::testing::PrintToString(theirs);
  const std::string t = ReadFile(trace);
  // The init entry must be present, or the two searches for the ids would pass on a trace that
  // never reached that step.
  EXPECT_NE(t.find("\"op\":\"init\""), std::string::npos);
  EXPECT_EQ(t.find("9876543"), std::string::npos);
  EXPECT_EQ(t.find("1234567"), std::string::npos);
}

TEST_F(FaultsTest, AnUnknownSavedCharacterStillLeadsBackToTheMenu) {
  const std::string trace = (temp / "trace.jsonl").string();
  const std::string input =
      Script("{\"frame\": 10, \"press\": \"Pause_Button\"}\n{\"frame\": 20, \"press\": \"Pause_Exit_Button\"}\n");
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "60", "--prefs", Prefs(), "--pref-text",
                   "Selected_Character=nobody", "--input", input, "--trace", trace});
  // A missing hero is reported in the trace but does not end the run: the exit code stays 0 and
  // the pause buttons still work.
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(json::parse(o.out)["scene"], "MainMenu");
  EXPECT_NE(ReadFile(trace).find("Cannot find player with name: nobody"), std::string::npos);
}

}  // namespace
