// The game's command line, run as a child process: the headless summary, repeatable traces,
// refused arguments, and window mode on a machine without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <SDL_image.h>

#include "../support/child_process.h"
#include "../support/game_fixture.h"
#include "../support/screen_check.h"
#include "app/options.h"
#include "platform/store/prefs.h"

using nlohmann::json;

namespace {

using Outcome = gloomtest::ChildOutcome;
using gloomtest::ReadFile;

// One line of a frame log: frame number, steps run, step, draw and present times in ms.
struct FrameLine {
  long frame = 0;
  int steps = 0;
  double step = -1, draw = -1, present = -1;
};

// The lines of a frame log; its "#" lines go to `notes`. A line that does not read fails the test.
std::vector<FrameLine> ReadFrameLog(const std::string& path, std::vector<std::string>& notes) {
  std::vector<FrameLine> out;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#", 0) == 0) {
      notes.push_back(line);
      continue;
    }
    std::istringstream fields(line);
    FrameLine f;
    EXPECT_TRUE(fields >> f.frame >> f.steps >> f.step >> f.draw >> f.present) << line;
    out.push_back(f);
  }
  return out;
}

class HeadlessTest : public gloomtest::GameFixture {
 protected:
  // Runs the game with `args`, with the environment less `unset` ("-u NAME" words) and plus
  // `set` ("NAME=VALUE" words). The child's home is the test folder, so nothing of the
  // player's own is read or written.
  Outcome Run(const std::vector<std::string>& args, const std::string& unset = "", const std::string& set = "") {
    return gloomtest::RunGame(temp.string(), args, 120, unset, set);
  }
  std::string Prefs() const { return (temp / "prefs_child.sqlite").string(); }
};

TEST_F(HeadlessTest, SummaryLineDescribesTheRun) {
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "600", "--prefs", Prefs()});
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_FALSE(o.out.empty());
  EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "exactly one line: " << o.out;
  const json s = json::parse(o.out);
  std::set<std::string> keys;
  for (auto& [k, v] : s.items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"scene", "frames", "seed", "state", "score", "time_scale", "camera_x",
                                         "camera_speed", "chunks_spawned", "chunks_destroyed", "objects", "errors",
                                         "ms_per_frame", "player_health", "coins", "game_overs", "live", "kills",
                                         "hint", "hint_opacity", "graphics_quality", "volume_db", "mix_db",
                                         "menu_page", "labels", "quit", "runs", "frame_ms"}));
  EXPECT_EQ(s["scene"], "DarkCastle");
  EXPECT_TRUE(s["menu_page"].is_null()) << "no menu in a level";
  EXPECT_EQ(s["quit"], false);
  EXPECT_EQ(s["frames"], 600);
  EXPECT_EQ(s["seed"], 1);
  EXPECT_EQ(s["state"], "Playing");
  EXPECT_EQ(s["score"], 0);
  EXPECT_EQ(s["time_scale"], 1.0);
  // Nobody touched the start trigger: the camera waits where the scene put it.
  EXPECT_EQ(s["camera_x"], 240.0);
  EXPECT_EQ(s["camera_speed"], 16.0);
  EXPECT_GE(s["chunks_spawned"].get<int>(), 1);
  EXPECT_EQ(s["chunks_destroyed"], 0);
  EXPECT_GT(s["objects"].get<int>(), 0);
  EXPECT_EQ(s["errors"], 0) << o.err;
  EXPECT_TRUE(s["ms_per_frame"].is_number());
  EXPECT_GE(s["ms_per_frame"].get<double>(), 0.0);
  // Frame step times: quantiles in order, the scene's first frames counted apart.
  const json& fm = s["frame_ms"];
  EXPECT_EQ(fm["frames"].get<long>() + fm["scene_frames"].get<long>(), 600) << fm;
  EXPECT_EQ(fm["scene_frames"], 1) << "only the first frame starts a scene: " << fm;
  EXPECT_LE(fm["p50"].get<double>(), fm["p99"].get<double>());
  EXPECT_LE(fm["p99"].get<double>(), fm["p999"].get<double>());
  EXPECT_LE(fm["p999"].get<double>(), fm["max"].get<double>());
  EXPECT_GT(fm["max"].get<double>(), 0.0);
  // The knight stood at its spawn point the whole time.
  EXPECT_EQ(s["player_health"], 10.0);
  EXPECT_EQ(s["coins"], 0);
  EXPECT_EQ(s["game_overs"], 0);
  // One run, still going, with one camera speed sample per ten seconds.
  ASSERT_EQ(s["runs"].size(), 1u);
  const json& run = s["runs"][0];
  EXPECT_EQ(run["frames"], 600);
  EXPECT_EQ(run["end"], "playing");
  EXPECT_EQ(run["score"], 0);
  EXPECT_EQ(run["kills"], 0);
  EXPECT_EQ(run["coins"], 0);
  EXPECT_EQ(run["hits"], 0);
  EXPECT_EQ(run["camera_speeds"], json::array({16.0}));
}

TEST_F(HeadlessTest, ARunLostToTheViewsEdgeSaysSo) {
  // Step onto the start rune, then stand: the view leaves the knight behind.
  const std::string input = (temp / "stand.jsonl").string();
  std::ofstream(input) << "{\"frame\": 1, \"h\": 1, \"v\": 0}\n{\"frame\": 50, \"h\": 0, \"v\": 0}\n";
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "1200", "--prefs", Prefs(), "--input", input});
  ASSERT_EQ(o.code, 0) << o.err;
  const json s = json::parse(o.out);
  EXPECT_EQ(s["state"], "GameOver");
  ASSERT_EQ(s["runs"].size(), 1u);
  EXPECT_EQ(s["runs"][0]["end"], "edge");
  EXPECT_LT(s["runs"][0]["frames"].get<int>(), 1200);
}

TEST_F(HeadlessTest, SameSeedGivesTheSameTrace) {
  std::vector<json> summaries;
  std::vector<std::string> traces;
  for (int run = 0; run < 2; ++run) {
    const std::string trace = (temp / ("trace" + std::to_string(run) + ".jsonl")).string();
    // Each run starts from a fresh installation, so both write the same first-run values.
    const std::string prefs = (temp / ("child_prefs" + std::to_string(run) + ".sqlite")).string();
    Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "300", "--seed", "7", "--prefs", prefs,
                     "--trace", trace});
    ASSERT_EQ(o.code, 0) << o.err;
    json s = json::parse(o.out);
    s.erase("ms_per_frame");
    s.erase("frame_ms");
    summaries.push_back(s);
    traces.push_back(ReadFile(trace));
  }
  EXPECT_EQ(summaries[0]["seed"], 7);
  EXPECT_EQ(summaries[0], summaries[1]);
  ASSERT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0], traces[1]);
  bool loaded = false;
  std::istringstream lines(traces[0]);
  for (std::string line; std::getline(lines, line);) {
    const json l = json::parse(line);  // every line is one JSON object
    ASSERT_TRUE(l.is_object());
    ASSERT_TRUE(l.contains("frame") && l.contains("kind")) << line;
    loaded = loaded || (l["kind"] == "scene" && l.value("name", "") == "DarkCastle");
  }
  EXPECT_TRUE(loaded) << traces[0];
}

TEST_F(HeadlessTest, BadArgumentsAreRefusedWithAClearMessage) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"--headless", "--scene", "DarkCastle", "--frames", "abc"}, "--frames needs a whole number"},
      {{"--headless", "--scene", "DarkCastle", "--frames", "0"}, "--frames needs a whole number"},
      {{"--headless", "--scene", "DarkCastle", "--frames"}, "--frames needs a value"},
      {{"--headless", "--scene", "DarkCastle"}, "--headless needs --frames"},
      {{"--headless", "--frames", "10"}, "--headless needs --scene"},
      {{"--headless", "--scene", "Nowhere", "--frames", "10"}, "unknown scene \"Nowhere\""},
      {{"--headless", "--scene", "../scenes/DarkCastle", "--frames", "10"}, "unknown scene"},
  };
  for (auto& c : cases) {
    std::string line;
    for (auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--prefs", Prefs()});
    if (c.args.back() == "--frames") args = c.args;  // the flag must stay last to miss its value
    Outcome o = Run(args);
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
}

// A mistyped option gets one line naming it and where help is; asking for help is answered
// whatever else the line holds, and the help tells where the game keeps its files.
TEST_F(HeadlessTest, UsageErrorsAreOneLineAndHelpWins) {
  Outcome o = Run({"--headless", "--scene=DarkCastle", "--frames=ten"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "gloomrun: --frames needs a whole number of frames from 1, not \"ten\" (try gloomrun --help)\n");
  EXPECT_TRUE(o.out.empty()) << o.out;

  o = Run({"--frames", "0", "--bogus", "--help"});
  EXPECT_EQ(o.code, 0) << o.err;
  for (const char* part : {"usage: gloomrun", "GLOOMRUN_TIME_ENDPOINT", "GLOOMRUN_ASSETS", "XDG_STATE_HOME",
                           "prefs.sqlite", "~/.local/state/gloomrun/", "~/.config/gloomrun/window.json"})
    EXPECT_NE(o.out.find(part), std::string::npos) << part;
  o = Run({"--replay", "missing.jsonl", "--bot", "--version"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, VersionText());
}

// A headless run without a store of its own plays in a temporary one: the player's saved
// progress is neither created nor changed, and a level started alone still plays the knight.
TEST_F(HeadlessTest, HeadlessRunsWithoutAStoreLeaveThePlayersAlone) {
  const std::filesystem::path own = temp / "share" / "Gloomrun" / "gloomrun" / "prefs.sqlite";
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "60"});
  ASSERT_EQ(o.code, 0) << o.err;
  const json summary = json::parse(o.out);
  EXPECT_EQ(summary["errors"], 0) << o.err;
  EXPECT_EQ(summary["player_health"], 10.0) << "the knight stands in for the unequipped character";
  EXPECT_FALSE(std::filesystem::exists(own)) << "a headless run wrote into the player's own store";

  // With a store of the player's own in place, nothing in it changes, nothing is added.
  plat::PrefStore store;
  std::filesystem::create_directories(own.parent_path());
  ASSERT_TRUE(store.Open(own.string()));
  store.SetInt("Player_Coin", 12);
  store.Close();
  o = Run({"--headless", "--scene", "WarCamp", "--frames", "60", "--pref-int", "Player_Coin=99"});
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_TRUE(store.Open(own.string()));
  const auto entries = store.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "Player_Coin");
  EXPECT_EQ(entries[0].number, 12);
  store.Close();
}

TEST_F(HeadlessTest, WindowModeWithoutADisplayPointsToHeadless) {
  for (const std::string driver : {"", "SDL_VIDEODRIVER=x11"}) {
    SCOPED_TRACE(driver.empty() ? "no video driver chosen" : driver);
    Outcome o = Run({"--scene", "DarkCastle", "--frames", "5", "--prefs", Prefs()},
                    "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy " + driver);
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find("--headless"), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
}

}  // namespace

namespace {

// What a player sees: the level in a real window (on the test run's virtual display), saved
// by --screenshot. The picture must be the logical screen with the dungeon and the HUD on it.
TEST_F(HeadlessTest, WindowScreenshotShowsTheLevelAndItsHud) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no $DISPLAY";
  gloomtest::DisplayLock display_lock;
  const std::string shot = (temp / "shot.png").string();
  const std::string input = (temp / "walk.jsonl").string();
  std::ofstream(input) << "{\"frame\": 1, \"h\": 1, \"v\": 0}\n{\"frame\": 40, \"press\": \"Attack_Button\"}\n";
  Outcome o = Run({"--scene", "DarkCastle", "--frames", "45", "--prefs", Prefs(), "--input", input,
                   "--screenshot", shot},
                  "", "SDL_AUDIODRIVER=dummy");
  ASSERT_EQ(o.code, 0) << o.err;
  SDL_Surface* loaded = IMG_Load(shot.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w, 480);
  EXPECT_EQ(img->h, 270);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(img->pixels) + y * img->pitch + x * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  // Pixel art, not flat fills: the dungeon shows many colours.
  std::set<uint32_t> colours;
  for (int y = 40; y < 230; y += 3)
    for (int x = 0; x < 480; x += 3) colours.insert(pixel(x, y));
  EXPECT_GT(colours.size(), 40u);
  // The heart of the health label stands at the top left: something reddish there.
  bool red = false;
  for (int y = 6; y < 20; ++y)
    for (int x = 6; x < 20; ++x) {
      const uint32_t c = pixel(x, y);
      red = red || (((c >> 16) & 0xff) > 140 && ((c >> 8) & 0xff) < 90);
    }
  EXPECT_TRUE(red) << "no heart icon at the top left";
  SDL_FreeSurface(img);
}

// The frame log has one line per drawn frame with its step, draw and present times; a screenshot
// run draws once per stepped frame.
TEST_F(HeadlessTest, WindowFrameLogHasALinePerDrawnFrame) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no $DISPLAY";
  gloomtest::DisplayLock display_lock;
  const std::string log = (temp / "frames.txt").string();
  Outcome o = Run({"--scene", "DarkCastle", "--frames", "30", "--prefs", Prefs(), "--frame-log", log,
                   "--screenshot", (temp / "shot.png").string()},
                  "", "SDL_AUDIODRIVER=dummy");
  ASSERT_EQ(o.code, 0) << o.err;
  std::vector<std::string> notes;
  const std::vector<FrameLine> frames = ReadFrameLog(log, notes);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], "# frame steps step_ms draw_ms present_ms");
  EXPECT_EQ(notes[1].rfind("# first frame drawn ", 0), 0u) << "the start-up time: " << notes[1];
  // The start-up's steps, each with the time it was through: all of them, in the order they
  // run, none after the first frame was shown.
  const std::string steps_head = "# start-up steps, ms after start:";
  ASSERT_EQ(notes[2].rfind(steps_head, 0), 0u) << notes[2];
  std::istringstream steps(notes[2].substr(steps_head.size()));
  std::vector<std::string> names;
  std::string name;
  double at = 0, before = 0;
  while (steps >> name >> at) {
    SCOPED_TRACE(name);
    names.push_back(name);
    EXPECT_GE(at, before) << "a step through before the one ahead of it";
    before = at;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"data", "store", "audio", "sheets", "scene", "window", "drawn"}));
  EXPECT_LE(before, std::stod(notes[1].substr(std::string("# first frame drawn ").size())));
  ASSERT_EQ(frames.size(), 30u) << "30 drawn frames";
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].frame, long(i) + 1);
    EXPECT_EQ(frames[i].steps, 1);
    EXPECT_GE(frames[i].step, 0.0);
    EXPECT_GT(frames[i].draw, 0.0);
    EXPECT_GE(frames[i].present, 0.0);
  }
}

// Headless, the frame log has a line per stepped frame with nothing drawn or presented, and the
// summary names the slowest frames of play, slowest first, by frames that exist in the log.
TEST_F(HeadlessTest, HeadlessFrameLogAndTheSlowestFrames) {
  const std::string log = (temp / "frames.txt").string();
  Outcome o = Run({"--headless", "--scene", "DarkCastle", "--frames", "120", "--bot", "--prefs", Prefs(),
                   "--frame-log", log});
  ASSERT_EQ(o.code, 0) << o.err;
  const json s = json::parse(o.out);
  std::vector<std::string> notes;
  const std::vector<FrameLine> frames = ReadFrameLog(log, notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "# frame steps step_ms draw_ms present_ms");
  ASSERT_EQ(frames.size(), 120u) << "120 stepped frames";
  std::vector<double> step_of(121, -1);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(frames[i].frame, long(i) + 1);
    EXPECT_EQ(frames[i].steps, 1);
    EXPECT_GE(frames[i].step, 0.0);
    EXPECT_EQ(frames[i].draw, 0.0);
    EXPECT_EQ(frames[i].present, 0.0);
    step_of[i + 1] = frames[i].step;
  }

  const json& slowest = s["frame_ms"]["slowest"];
  ASSERT_TRUE(slowest.is_array());
  ASSERT_FALSE(slowest.empty());
  EXPECT_LE(slowest.size(), 8u);
  double before = 1e9;
  for (const json& pair : slowest) {
    SCOPED_TRACE(pair.dump());
    const long frame = pair[0].get<long>();
    const double ms = pair[1].get<double>();
    ASSERT_GE(frame, 2) << "the first frame of the scene is counted apart";
    ASSERT_LE(frame, 120);
    EXPECT_LE(ms, before);
    before = ms;
    EXPECT_NEAR(ms, step_of[size_t(frame)], 0.001) << "the frame log's time of that frame";
  }
  EXPECT_NEAR(slowest[0][1].get<double>(), s["frame_ms"]["max"].get<double>(), 0.001);
}

}  // namespace
