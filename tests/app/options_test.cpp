// The command line: every option a player or a script may give, and a clear error for each
// malformed or clashing one (the game prints it on one line and exits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Splits at single spaces, with no quoting, so an argument here cannot hold a space. "--frames 5"
// gives {"--frames", "5"}; an empty line gives no words, a trailing space adds none, and two
// spaces in a row would add an empty word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t space = line.find(' ', at);
    out.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return out;
}

TEST(OptionsTest, EveryOptionIsRead) {
  std::string error;
  auto o = ParseOptions(Words("--headless --scene WarCamp --frames 600 --seed 7 --prefs p.db --trace t.jsonl "
                              "--input in.jsonl --pref-int Coins=40 --pref-text Selected_Character=samurai"),
                        error);
  // ASSERT rather than EXPECT, because the lines below dereference the result and a refused
  // command line leaves it empty.
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->scene, "WarCamp");
  EXPECT_EQ(o->frames, 600);
  EXPECT_EQ(o->seed, 7u);
  // Checked apart from the number, since a seed value alone cannot tell a seed that was given from
  // an equal default.
  EXPECT_TRUE(o->seed_given);
  EXPECT_EQ(o->prefs, "p.db");
  EXPECT_EQ(o->trace, "t.jsonl");
  EXPECT_EQ(o->input, "in.jsonl");
  ASSERT_EQ(o->pref_ints.size(), 1u);
  EXPECT_EQ(o->pref_ints[0], (std::pair<std::string, int>{"Coins", 40}));
  ASSERT_EQ(o->pref_texts.size(), 1u);
  EXPECT_EQ(o->pref_texts[0], (std::pair<std::string, std::string>{"Selected_Character", "samurai"}));

  // The new result replaces the old one whole, so these checks rest on this command line alone.
  // The one word 1920x1080 has to come back as two numbers, split at the x.
  o = ParseOptions(Words("--window 1920x1080 --window-shot w.png --screenshot s.png --frames 5 --frame-log f.txt"),
                   error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->window_w, 1920);
  EXPECT_EQ(o->window_h, 1080);
  EXPECT_EQ(o->window_shot, "w.png");
  EXPECT_EQ(o->screenshot, "s.png");
  EXPECT_EQ(o->frame_log, "f.txt");

  // The joined form, --name=value. --pref-int=Coins=5 is split twice: first into the option and
  // "Coins=5", then into the key Coins and the number 5.
  o = ParseOptions(Words("--headless --scene=Hell --frames=30 --pref-int=Coins=5 --prefs=p=q.db"), error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->scene, "Hell");
  EXPECT_EQ(o->frames, 30);
  EXPECT_EQ(o->pref_ints[0], (std::pair<std::string, int>{"Coins", 5}));
  EXPECT_EQ(o->prefs, "p=q.db") << "only the first = parts the name from the value";

  o = ParseOptions(Words("--replay r.jsonl --speed 4 --record x"), error);
  EXPECT_FALSE(o);  // a replay records nothing of its own
  o = ParseOptions(Words("--replay r.jsonl --speed 4"), error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->replay, "r.jsonl");
  EXPECT_DOUBLE_EQ(o->speed, 4);
  o = ParseOptions(Words("-h"), error);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->help);
  o = ParseOptions(Words("--bot"), error);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->bot);
  // --pace is given with --headless, --scene and --frames because a headless run without a scene
  // or a frame count is refused, as the table in the next test shows.
  o = ParseOptions(Words("--headless --scene A --frames 1 --pace"), error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->pace);
}

TEST(OptionsTest, MalformedAndClashingOptionsSayWhy) {
  struct Case {
    const char* args;
    const char* error;
  };
  // Each row breaks one rule and holds the whole message expected for it. A following option is
  // not taken as a value ("--scene --headless" lacks one), yet "-1" after --seed is, and then
  // fails the range check. The joined form must give the same message as the spaced one: compare
  // "--frames=ten" with "--frames ten".
  const Case cases[] = {
      {"--bogus", "unknown argument \"--bogus\""},
      {"--scene", "--scene needs a value"},
      {"--scene --headless", "--scene needs a value"},
      {"--frames 0", "--frames needs a whole number of frames from 1, not \"0\""},
      {"--frames ten", "--frames needs a whole number of frames from 1, not \"ten\""},
      {"--seed -1", "--seed needs a whole number from 0, not \"-1\""},
      {"--window 1280", "--window needs a size such as 1280x720, not \"1280\""},
      {"--window 100x720", "--window needs a size such as 1280x720, not \"100x720\""},
      {"--replay r --speed 100", "--speed needs a number from 0.25 to 64, not \"100\""},
      {"--pref-int =3", "--pref-int needs KEY=VALUE, not \"=3\""},
      {"--pref-int Coins=many", "--pref-int needs a whole number for Coins, not \"many\""},
      {"--replay r --pref-text A=b", "--replay plays the recording's own input and preferences: it cannot be used "
                                     "with --bot, --input, --record, --pref-int or --pref-text"},
      {"--speed 2", "--speed needs --replay"},
      {"--headless --scene DarkCastle", "--headless needs --frames N"},
      {"--headless --frames 10", "--headless needs --scene NAME"},
      {"--headless --scene A --frames 1 --screenshot s.png",
       "--screenshot needs a window; it cannot be used with --headless"},
      {"--bot --input in.jsonl", "--bot and --input cannot be used together"},
      {"--pace --scene DarkCastle --frames 10", "--pace needs --headless (a window always keeps real time)"},
      {"--headless --scene A --frames 1 --window 1280x720",
       "--window and --window-shot need a window; they cannot be used with --headless"},
      {"--window-shot w.png", "--window-shot needs --frames N"},
      {"--screenshot s.png", "--screenshot needs --frames N"},
      {"--scene=", "--scene needs a value"},
      {"--frames=ten", "--frames needs a whole number of frames from 1, not \"ten\""},
      {"--bot=1", "--bot takes no value"},
      {"--bogus=3", "unknown argument \"--bogus=3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Fresh for each row, so a message left by an earlier row cannot satisfy the comparison below.
    std::string error;
    EXPECT_FALSE(ParseOptions(Words(c.args), error));
    EXPECT_EQ(error, c.error);
  }
}

// Asking for help or the version is answered whatever else the line holds, even a fault.
TEST(OptionsTest, HelpAndVersionWinOverEveryOtherCheck) {
  // The faults stand before the flag in the first rows, so parsing must not give up at the first
  // one. In "--scene --version" the flag counts although --scene lacks its value, and the last row
  // shows that neither flag clears the other.
  const struct {
    const char* args;
    bool help, version;
  } cases[] = {
      {"--bogus --help", true, false},
      {"--frames 0 -h", true, false},
      {"--replay r --bot --help", true, false},
      {"--headless --version", false, true},
      {"--scene --version", false, true},
      {"--version --help", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string error;
    auto o = ParseOptions(Words(c.args), error);
    // The result must be present even for a line with a fault in it; the error text is printed
    // only if it is not.
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->help, c.help);
    EXPECT_EQ(o->version, c.version);
  }
}

}  // namespace
