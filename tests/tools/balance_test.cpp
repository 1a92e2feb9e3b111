// The balance tool end to end: the autoplayer over two seeds per character in parallel games,
// a report with its table and plot, and a level that does not exist skipped with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "../support/child_process.h"
#include "../support/game_fixture.h"

namespace {

using gloomtest::Quote;
using gloomtest::ReadFile;

class BalanceToolTest : public gloomtest::GameFixture {
 protected:
  // Runs the tool with `args`; returns its exit status, with its error output in `err`.
  // `env` goes before the command (for example "PYTHONPATH=...").
  int Tool(const std::string& args, std::string& err, const std::string& env = "") {
    const std::string tool = std::string(GLOOMRUN_SOURCE_ASSETS) + "/../tools/balance/balance.py";
    const std::string cmd = "cd " + Quote(temp.string()) + " && " + env + " HOME=" + Quote(temp.string()) +
                            " GLOOMRUN_ASSETS=" + Quote(GLOOMRUN_SOURCE_ASSETS) + " /usr/bin/python3 " + Quote(tool) +
                            " --game " + Quote(GLOOMRUN_EXE) + " " + args + " >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    err = ReadFile((temp / "err.txt").string());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(BalanceToolTest, WritesTheReportAndPlotForTwoSeedsAndSkipsAMissingLevel) {
  std::string err;
  ASSERT_EQ(Tool("--levels DarkCastle,NoSuchLevel --characters knight,wizard --seeds 2 --frames 900 --jobs 2 "
                 "--out docs/balance.md --raw raw.json",
                 err),
            0)
      << err;
  EXPECT_NE(err.find("skipping NoSuchLevel"), std::string::npos) << err;
  const std::string md = ReadFile((temp / "docs/balance.md").string());
  EXPECT_NE(md.find("| DarkCastle | knight |"), std::string::npos) << md;
  EXPECT_NE(md.find("| DarkCastle | wizard |"), std::string::npos) << md;
  EXPECT_NE(md.find("Skipped NoSuchLevel"), std::string::npos) << md;
  EXPECT_NE(md.find("![Survival, score and camera speed](balance.png)"), std::string::npos) << md;
  const std::string png = ReadFile((temp / "docs/balance.png").string());
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Two sessions per character, each a run of the 900 frames (15 s) or less.
  const auto raw = nlohmann::json::parse(ReadFile((temp / "raw.json").string()), nullptr, false);
  ASSERT_TRUE(raw.is_array());
  EXPECT_EQ(raw.size(), 4u);
  for (const auto& session : raw) {
    ASSERT_GE(session["runs"].size(), 1u);
    EXPECT_LE(session["runs"][0]["frames"].get<int>(), 900);
    EXPECT_EQ(session["errors"], 0);
  }
}

// A long run's figures must not hang on the plot: without matplotlib the report is still
// written, and the tool says so and fails.
TEST_F(BalanceToolTest, WithoutMatplotlibTheReportIsStillWritten) {
  const auto fake = temp / "nomatplotlib" / "matplotlib";
  std::filesystem::create_directories(fake);
  std::ofstream(fake / "__init__.py") << "raise ImportError('No module named matplotlib')\n";
  std::string err;
  EXPECT_EQ(Tool("--levels DarkCastle --characters knight --seeds 1 --frames 300 --out docs/balance.md", err,
                 "PYTHONPATH=" + Quote((temp / "nomatplotlib").string())),
            3)
      << err;
  EXPECT_NE(err.find("not drawn"), std::string::npos) << err;
  EXPECT_NE(err.find("matplotlib"), std::string::npos) << err;
  const std::string md = ReadFile((temp / "docs/balance.md").string());
  EXPECT_NE(md.find("| DarkCastle | knight |"), std::string::npos) << md;
  EXPECT_NE(md.find("## Pace"), std::string::npos) << md;
  EXPECT_FALSE(std::filesystem::exists(temp / "docs/balance.png"));
}

TEST_F(BalanceToolTest, NoLevelAtAllIsAnError) {
  std::string err;
  EXPECT_EQ(Tool("--levels NoSuchLevel --seeds 1 --frames 60 --out report.md", err), 1);
  EXPECT_NE(err.find("none of the levels exists"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(temp / "report.md"));
}

}  // namespace
