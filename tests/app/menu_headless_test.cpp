// The menu driven from the command line as checks drive it: presses by handler and button
// name from an input script, the summary's page, labels and quit, and the run that stops on
// the frame the game asks to end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/game_fixture.h"
#include "../support/web_time_server.h"

using nlohmann::json;

namespace {

class MenuHeadlessTest : public gloomtest::GameFixture {
 protected:

  // Writes the script one entry per line, plays it on the main menu in a child process and returns
  // the summary, or null when the child printed nothing. File names are fixed, so a second call
  // within one test would go on with the store the first one left behind.
  json RunMenu(const std::vector<std::string>& script, int frames, std::vector<std::string> extra = {}) {
    const std::string input = (temp / "input.jsonl").string();
    std::ofstream out(input);
    for (const std::string& line : script) out << line << "\n";
    // The stream lives until the function returns, so without this close the child could start
    // while lines are still in the buffer and play a shortened script.
    out.close();
    std::vector<std::string> args = {"--headless", "--scene", "MainMenu", "--frames", std::to_string(frames),
                                     "--prefs", (temp / "child.sqlite").string(), "--input", input,
                                     "--trace", (temp / "child_trace.jsonl").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    gloomtest::ChildOutcome o = gloomtest::RunGame(temp.string(), args, 120);
    // An ASSERT cannot be used in a function that returns a value, so a failed run is only noted
    // here, and the callers stop on their own is_object() check.
    EXPECT_EQ(o.code, 0) << o.err;
    return o.out.empty() ? json() : json::parse(o.out);
  }
};

TEST_F(MenuHeadlessTest, AScriptBuysAndEquipsAHeroByTheButtonsName) {
  // Each press needs the page that the one before it opened, since only shown buttons can be
  // tapped, hence one press per frame in this order. The object name picks the lizard's button, as
  // the handler name alone would tap the first one shown.
  const json s = RunMenu({R"({"frame": 2, "press": "Continue_Button"})",
                          R"({"frame": 3, "press": "CharacterSelect_Button"})",
                          R"({"frame": 4, "press": "UnlockButton", "object": "lizard"})",
                          R"({"frame": 5, "press": "EquipButton", "object": "lizard"})"},
                         10, {"--pref-int", "Player_Coin=130"});
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["scene"], "MainMenu");
  EXPECT_EQ(s["menu_page"], "character_menu");
  // The unlock took 100 of the 130 coins. The label below shows the remaining 30 padded to four
  // digits.
  EXPECT_EQ(s["coins"], 30);
  EXPECT_EQ(s["labels"].value("CoinText", ""), "0030");
  // Reading with a default makes a label that is not listed compare as empty text, so the check
  // fails with a readable message.
  EXPECT_EQ(s["labels"].value("lizard_equipped_text", ""), "Equipped");
  EXPECT_FALSE(s["labels"].contains("knight_equipped_text")) << "hidden labels are not listed";
  EXPECT_FALSE(s["labels"].contains("Tagline")) << "the main page is hidden";
  EXPECT_EQ(s["quit"], false);
  EXPECT_EQ(s["frames"], 10);
  EXPECT_EQ(s["errors"], 0);
}

TEST_F(MenuHeadlessTest, BackOnTheMainPageEndsTheRunAtThatFrame) {
  // Back and quit share one handler, so the object name tells them apart. The press at frame 4
  // leaves the level page for the main page, and only the one at frame 6, made on the main page,
  // ends the game.
  const json s = RunMenu({R"({"frame": 2, "press": "Continue_Button"})",
                          R"({"frame": 3, "press": "LevelSelect_Button"})",
                          R"({"frame": 4, "press": "Exit_Return_Button", "object": "BackButton"})",
                          R"({"frame": 6, "press": "Exit_Return_Button", "object": "QuitButton"})"},
                         600);
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["quit"], true);
  // 600 frames were asked for; the run stops at 6, the frame of the quit press, and that frame is
  // counted.
  EXPECT_EQ(s["frames"], 6);
  EXPECT_EQ(s["menu_page"], "main_menu");
  EXPECT_EQ(s["labels"].value("CoinText", ""), "0000");
}

}  // namespace

namespace {

TEST_F(MenuHeadlessTest, TheStoreCaptionsAndTheWebTimeRequestsShowInTheSummaryAndTrace) {
  // A frozen clock at a fixed time makes the server's answers the same whenever the test is run.
  gloomtest::WebTimeServer server("--now 2026-12-24/10:00:00 --freeze");
  ASSERT_TRUE(server.Running());
  const std::string input = (temp / "store_input.jsonl").string();
  // The line end is a separate ordinary literal because a raw string would write the backslash and
  // the n as they stand.
  std::ofstream(input) << R"({"frame": 3, "press": "StorePage_Button"})" "\n"
                       << R"({"frame": 5, "press": "RewardClicked"})" "\n";
  const std::string trace = (temp / "store_trace.jsonl").string();
  gloomtest::ChildOutcome o = gloomtest::RunGame(
      temp.string(),
      {"--headless", "--scene", "MainMenu", "--frames", "20", "--prefs", (temp / "store.sqlite").string(), "--input",
       input, "--trace", trace, "--pref-text", "Opened_Game=true"},
      120, "", "GLOOMRUN_TIME_ENDPOINT=" + server.Url() + " GLOOMRUN_TIME_PLAUSIBLE_HOURS=0");
  ASSERT_EQ(o.code, 0) << o.err;
  const json s = json::parse(o.out);
  EXPECT_EQ(s["menu_page"], "store_page");
  // The store is new and no coins are given on the command line, so all 50 come from the claim.
  EXPECT_EQ(s["coins"], 50);
  EXPECT_EQ(s["labels"].value("DailyRewardText", ""), "Daily Reward in: 03:00:00");
  EXPECT_EQ(s["labels"].value("RewardedAdButton", ""), "PRESS here to watch video AD to EARN coins!");
  EXPECT_EQ(s["errors"], 0) << o.err;
  int requests = 0;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const json l = json::parse(line);
    // Trace lines of other kinds are passed over; the default keeps a line without a kind from
    // throwing.
    if (l.value("kind", "") != "http") continue;
    ++requests;
    EXPECT_EQ(l["url"], server.Url());
    EXPECT_EQ(l["status"], 200);
    // 19 is the length of a time written as 2026-12-24/10:00:00: ten characters of date, the slash
    // and eight of time.
    EXPECT_EQ(l["bytes"], 19);
  }
  EXPECT_EQ(requests, 2) << "the web time's own fetch at start, and the claim's check";
}

}  // namespace

namespace {

// Installed and started from the desktop, no one starts a time endpoint: when the endpoint in
// use is the data's own loopback default, the game serves it itself and ends it on leaving.
TEST_F(MenuHeadlessTest, TheDailyRewardWorksWithNoEndpointStartedByHand) {
  namespace fs = std::filesystem;
  // The shipped data, but for its default endpoint on a port of this test's own.
  const fs::path data = temp / "data";
  fs::create_directories(data);
  // Everything at the top of the data folder is linked, not copied, except settings.json. If that
  // were a link too, writing the changed settings below would go through it into the source
  // assets.
  for (const auto& entry : fs::directory_iterator(GLOOMRUN_SOURCE_ASSETS))
    if (entry.path().filename() != "settings.json") fs::create_directory_symlink(entry.path(), data / entry.path().filename());
  json settings;
  std::ifstream(fs::path(GLOOMRUN_SOURCE_ASSETS) / "settings.json") >> settings;
  // Nothing may be listening on this port, because the game has to start its own endpoint there.
  const int port = gloomtest::ClosedLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/time";
  settings["time_endpoint"] = url;
  std::ofstream(data / "settings.json") << settings.dump();

  const std::string input = (temp / "claim.jsonl").string();
  std::ofstream(input) << R"({"frame": 3, "press": "StorePage_Button"})" "\n"
                       << R"({"frame": 5, "press": "RewardClicked"})" "\n";
  const std::string trace = (temp / "claim_trace.jsonl").string();
  // The endpoint variable is removed from the child's environment, since a value set there would
  // take the place of the default in the data. The folder's path is quoted because the variables
  // are passed as a list of words.
  gloomtest::ChildOutcome o = gloomtest::RunGame(
      temp.string(),
      {"--headless", "--scene", "MainMenu", "--frames", "20", "--input", input, "--trace", trace, "--pref-text",
       "Opened_Game=true"},
      120, "-u GLOOMRUN_TIME_ENDPOINT", "GLOOMRUN_ASSETS=" + gloomtest::Quote(data.string()));
  ASSERT_EQ(o.code, 0) << o.err;
  const json s = json::parse(o.out);
  EXPECT_EQ(s["coins"], 50) << o.err;
  EXPECT_EQ(s["labels"].value("DailyRewardText", ""), "Daily Reward in: 03:00:00");
  EXPECT_EQ(s["errors"], 0) << o.err;
  // The message carries the full address, so it proves that the game served the address from the
  // changed settings and not some other default.
  EXPECT_NE(o.err.find("Started the local endpoint " + url), std::string::npos) << o.err;
  // Gone with the game: nothing listens there any more.
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  // The child has already exited when RunGame returns, so a connection that succeeds now would
  // mean its endpoint is still running. Port and address go in network byte order, as the socket
  // calls expect.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "the endpoint outlived the game";
  close(sock);
}

}  // namespace
