/*
 * Parses short tune definitions, renders them to samples and checks both stages, then does the
 * same with four music files from the asset folder. ParseTune and LoadTune give an optional Tune:
 * empty means refused, while a filled one may still come with captured errors about parts that
 * were passed over. TuneStepSeconds and TuneLoopSamples give the timing that the parsed notes and
 * RenderTune's output are held against. The last two tests also pass their loops to
 * ExpectSeamless, which compares the jump from the last sample to the first with the movement
 * inside the loop.
 */
#include "platform/audio/tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/diag/log.h"
#include "support/error_capture.h"

namespace plat {
namespace {

using gloomtest::ErrorCapture;

// A step lasts 60 / 120 / 4 = 0.125 s. Pattern a takes 2 + 1 + 1 + 1 + 1 = 6 steps and the lead
// plays it three times, so the lead sets the loop's length and the shorter drum voice has to
// repeat.
const char* kSmall = R"({
  "version": 1, "tempo": 120, "stepsPerBeat": 4,
  "instruments": {"lead": {"wave": "square", "attack": 0.01, "release": 0.3},
                  "drum": {"wave": "noise", "decay": 0.05, "sustain": 0}},
  "patterns": {"a": "A4:2 - C5 | . E5@0.5", "b": "x:4"},
  "voices": [{"instrument": "lead", "sequence": ["a", "a+12", "a-3"]},
             {"instrument": "drum", "pitch": "C6", "sequence": ["b"]}]
})";

TEST(TuneParse, NotesRestsHoldsTranspositionAndRepeats) {
  ErrorCapture errors;
  std::optional<Tune> t = ParseTune(kSmall, "small.json");
  ASSERT_TRUE(t);
  EXPECT_TRUE(errors.lines.empty()) << errors.lines[0];
  EXPECT_EQ(t->loop_steps, 18);  // three times "A4:2 - C5 . E5" = 6 steps
  EXPECT_DOUBLE_EQ(TuneStepSeconds(*t), 0.125);
  ASSERT_EQ(t->voices.size(), 2u);
  const auto& lead = t->voices[0].notes;
  // Each pass gives three notes, since the hold and the rest make none: indexes 0, 3 and 6 are the
  // A of the three passes.
  ASSERT_EQ(lead.size(), 9u);
  EXPECT_EQ(lead[0].start_step, 0);
  EXPECT_EQ(lead[0].steps, 3);  // "A4:2 -" holds the A one step more
  EXPECT_NEAR(lead[0].frequency, 440.0f, 0.01f);
  EXPECT_EQ(lead[1].start_step, 3);
  EXPECT_NEAR(lead[1].frequency, 523.25f, 0.05f);
  EXPECT_EQ(lead[2].start_step, 5);  // after the rest
  EXPECT_FLOAT_EQ(lead[2].velocity, 0.5f);
  EXPECT_NEAR(lead[3].frequency, 880.0f, 0.01f);  // "a+12"
  EXPECT_NEAR(lead[6].frequency, 369.99f, 0.05f);  // "a-3": F#4
  // The drum's 4-step cycle repeats to fill the 18 steps: hits at 0, 4, 8, 12, 16.
  const auto& drum = t->voices[1].notes;
  // 18 / 4 leaves half a cycle, so the fifth hit has only two steps before the loop ends.
  ASSERT_EQ(drum.size(), 5u);
  EXPECT_EQ(drum[4].start_step, 16);
  EXPECT_NEAR(drum[0].frequency, 1046.5f, 0.1f);
}

TEST(TuneParse, BrokenInputIsReportedAndTheRestStillPlays) {
  struct Case {
    const char* text;
    // True when no Tune may come back; false when the faulty part is reported and the rest still
    // plays.
    bool refused;
    const char* mention;
  } cases[] = {
      {"not json", true, "not valid JSON"},
      {"[]", true, "object"},
      {R"({"version": 3, "voices": []})", true, "version"},
      {R"({"instruments": {}, "voices": "x"})", true, "voices"},
      {R"({"instruments": {"a": {}}, "voices": []})", true, "no notes"},
      {R"({"instruments": {"a": {}}, "voices": [{"instrument": "b", "notes": "C4"}]})", true, "instrument"},
      {R"({"instruments": {"a": {}}, "voices": [{"instrument": "a", "notes": "C4 H9 C4"}]})", false, "H9"},
      {R"({"instruments": {"a": {}}, "voices": [{"instrument": "a", "notes": "C4:0 C4:x C4@2"}]})", false, "C4:0"},
      {R"({"instruments": {"a": {}}, "voices": [{"instrument": "a", "sequence": ["nope"], "notes": "C4"}]})", false,
       "nope"},
      {R"({"instruments": {"a": {"wave": "banjo"}}, "voices": [{"instrument": "a", "notes": "C4"}]})", false, "wave"},
      {R"({"instruments": {"a": {"attack": "slow"}}, "voices": [{"instrument": "a", "notes": "C4"}]})", false,
       "attack"},
      {R"({"tempo": 100000, "instruments": {"a": {}}, "voices": [{"instrument": "a", "notes": "C4"}]})", false,
       "tempo"},
      {R"({"instruments": {"a": {"sustian": 1}}, "voices": [{"instrument": "a", "notes": "C4"}]})", false, "sustian"},
      {R"({"instruments": {"a": {}}, "voices": [{"instrument": "a", "pitch": 5, "notes": "x"}]})", false, "pitch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ErrorCapture errors;
    std::optional<Tune> t = ParseTune(c.text, "bad.json");
    EXPECT_EQ(!t.has_value(), c.refused);
    EXPECT_TRUE(errors.Mentions("bad.json", c.mention)) << (errors.lines.empty() ? "(no error)" : errors.lines[0]);
    if (t) {
      // A tune accepted despite its errors must still give usable samples; the ASSERT leaves at
      // the first bad one instead of reporting thousands.
      for (float s : RenderTune(*t)) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 1.0f);
    }
  }
}

TEST(TuneParse, AHugeLoopIsCutShort) {
  ErrorCapture errors;
  std::optional<Tune> t = ParseTune(
      R"({"tempo": 20, "instruments": {"a": {}}, "voices": [{"instrument": "a", "notes": "C4:1000 C4:1000"}]})",
      "long.json");
  ASSERT_TRUE(t);
  // With four steps to a beat, 2000 steps at tempo 20 would last 2000 * 0.75 = 1500 s; the bound
  // allows 121 s at 44100 samples each.
  EXPECT_LE(TuneLoopSamples(*t), static_cast<std::size_t>(121 * 44100));
  EXPECT_TRUE(errors.Mentions("long.json", "cut short"));
}

// How far the signal jumps where the loop's end meets its start, against how far it
// moves between neighbouring samples inside the loop: a click is many times that.
void ExpectSeamless(const std::vector<float>& s) {
  ASSERT_GT(s.size(), 1000u);
  std::vector<float> steps;
  for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::fabs(s[i] - s[i - 1]));
  // Puts the 99th percentile in place without a full sort. With 44100 samples there are 44099
  // steps and the index is 43658, so the 440 largest jumps cannot raise the limit.
  std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
  const float typical = steps[steps.size() * 99 / 100];
  // The 1e-4 floor keeps a nearly still signal, whose typical step is close to zero, from failing
  // on a tiny difference.
  EXPECT_LE(std::fabs(s.front() - s.back()), std::max(1.25f * typical, 1e-4f));
}

TEST(TuneRender, ANoteRingingOverTheEndWrapsIntoTheStart) {
  // A long note starting on the last step: its sound must continue at the loop's start.
  std::optional<Tune> t = ParseTune(
      R"({"tempo": 120, "instruments": {"a": {"wave": "sine", "attack": 0.001, "sustain": 1, "release": 0.2}},
          "voices": [{"instrument": "a", "notes": ". . . . . . . A4:1"}]})",
      "wrap.json");
  ASSERT_TRUE(t);
  const auto s = RenderTune(*t);
  ASSERT_EQ(s.size(), TuneLoopSamples(*t));
  EXPECT_EQ(s.size(), 44100u);  // 8 steps of 0.125 s
  double head = 0;
  // Rests fill steps 0 to 6, so anything in these first 45 ms can only be the tail of the A4.
  for (std::size_t i = 0; i < 2000; ++i) head = std::max<double>(head, std::fabs(s[i]));
  EXPECT_GT(head, 0.2);  // the release is heard at the start
  ExpectSeamless(s);
}

TEST(TuneAssets, EveryShippedTuneLoopsSeamlesslyAndSoundsRight) {
  const std::filesystem::path dir = std::filesystem::path(GLOOMRUN_SOURCE_ASSETS) / "music";
  for (const char* name : {"Theme", "Theme_DarkCastle", "Theme_WarCamp", "Theme_Hell"}) {
    SCOPED_TRACE(name);
    ErrorCapture errors;
    std::optional<Tune> t = LoadTune((dir / (std::string(name) + ".json")).string());
    ASSERT_TRUE(t);
    EXPECT_TRUE(errors.lines.empty()) << errors.lines[0];
    const auto s = RenderTune(*t);
    const double seconds = s.size() / 44100.0;
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 40.0);
    float peak = 0;
    double mean = 0, quietest = 1e9;
    for (float v : s) {
      peak = std::max(peak, std::fabs(v));
      mean += v;
    }
    mean /= s.size();
    // Every second of the loop has something playing.
    for (std::size_t from = 0; from + 44100 <= s.size(); from += 44100) {
      double e = 0;
      for (std::size_t i = from; i < from + 44100; ++i) e += s[i] * s[i];
      quietest = std::min(quietest, std::sqrt(e / 44100));
    }
    EXPECT_LT(peak, 0.95f);
    EXPECT_GT(peak, 0.5f);
    EXPECT_LT(std::fabs(mean), 0.001);
    EXPECT_GT(quietest, 0.03);
    ExpectSeamless(s);
    EXPECT_EQ(s, RenderTune(*t));  // the same every start
  }
}

}  // namespace
}  // namespace plat
