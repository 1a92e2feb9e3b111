/*
 * Checks the path from a sound's JSON text to finished samples: text is parsed into SfxrParams,
 * the parameters are synthesised to floats, and the tests judge both ends. The parser tests create
 * an ErrorCapture before they parse or load, then compare the reported lines with the returned
 * optional, because bad input can be reported and still yield usable parameters. The synthesis
 * tests set a few fields on default parameters and look at length, loudness and repeatability. The
 * last test runs the same path on the shipped sound files.
 */
#include "platform/audio/sfxr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/diag/log.h"
#include "support/error_capture.h"

namespace plat {
namespace {

using gloomtest::ErrorCapture;

TEST(SfxrParse, FieldsLandWhereTheEditorPutsThem) {
  // Apart from minFrequency and phaserSweep, both 0.05, each number here differs, so two fields
  // read into each other's place fail the checks below.
  const char* text = R"({"version": 1, "properties": {
      "waveForm": "Noise", "attackTime": 0.1, "sustainTime": 0.2, "sustainPunch": 0.3, "decayTime": 0.4,
      "baseFrequency": 0.55, "minFrequency": 0.05, "slide": -0.25, "deltaSlide": 0.125, "vibratoDepth": 0.6,
      "vibratoSpeed": 0.7, "changeAmount": -0.5, "changeSpeed": 0.8, "squareDuty": 0.9, "dutySweep": -0.35,
      "repeatSpeed": 0.45, "phaserOffset": -0.15, "phaserSweep": 0.05, "lpFilterCutoff": 0.65,
      "lpFilterCutoffSweep": -0.75, "lpFilterResonance": 0.85, "hpFilterCutoff": 0.95,
      "hpFilterCutoffSweep": 0.0625, "volume": 0.33}})";
  ErrorCapture errors;
  std::optional<SfxrParams> p = ParseSfxj(text, "known.sfxj");
  ASSERT_TRUE(p);
  // An unknown name is reported (see "sustainTme" among the broken cases), so silence here means
  // that every name in the text was recognised.
  EXPECT_TRUE(errors.lines.empty());
  EXPECT_EQ(p->waveForm, SfxrWave::Noise);
  EXPECT_FLOAT_EQ(p->attackTime, 0.1f);
  EXPECT_FLOAT_EQ(p->sustainTime, 0.2f);
  EXPECT_FLOAT_EQ(p->sustainPunch, 0.3f);
  EXPECT_FLOAT_EQ(p->decayTime, 0.4f);
  EXPECT_FLOAT_EQ(p->baseFrequency, 0.55f);
  EXPECT_FLOAT_EQ(p->minFrequency, 0.05f);
  EXPECT_FLOAT_EQ(p->slide, -0.25f);
  EXPECT_FLOAT_EQ(p->deltaSlide, 0.125f);
  EXPECT_FLOAT_EQ(p->vibratoDepth, 0.6f);
  EXPECT_FLOAT_EQ(p->vibratoSpeed, 0.7f);
  EXPECT_FLOAT_EQ(p->changeAmount, -0.5f);
  EXPECT_FLOAT_EQ(p->changeSpeed, 0.8f);
  EXPECT_FLOAT_EQ(p->squareDuty, 0.9f);
  EXPECT_FLOAT_EQ(p->dutySweep, -0.35f);
  EXPECT_FLOAT_EQ(p->repeatSpeed, 0.45f);
  EXPECT_FLOAT_EQ(p->phaserOffset, -0.15f);
  EXPECT_FLOAT_EQ(p->phaserSweep, 0.05f);
  EXPECT_FLOAT_EQ(p->lpFilterCutoff, 0.65f);
  EXPECT_FLOAT_EQ(p->lpFilterCutoffSweep, -0.75f);
  EXPECT_FLOAT_EQ(p->lpFilterResonance, 0.85f);
  EXPECT_FLOAT_EQ(p->hpFilterCutoff, 0.95f);
  EXPECT_FLOAT_EQ(p->hpFilterCutoffSweep, 0.0625f);
  EXPECT_FLOAT_EQ(p->volume, 0.33f);
  // What we write reads back the same (the editor's own layout).
  std::optional<SfxrParams> again = ParseSfxj(ToSfxj(*p), "again.sfxj");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *p);
}

TEST(SfxrParse, MissingFieldsTakeTheEditorsDefaultsAndWaveFormMayBeANumber) {
  ErrorCapture errors;
  std::optional<SfxrParams> p = ParseSfxj(R"({"version": 1, "properties": {"waveForm": 4}})", "t.sfxj");
  ASSERT_TRUE(p);
  EXPECT_TRUE(errors.lines.empty());
  // Default-constructed parameters stand for the defaults, with only the wave form set: number 4
  // has to give the same value as Triangle. The literal checks at the end pin some defaults
  // themselves, since changing one in the struct would move both sides of the comparison together.
  SfxrParams expected;
  expected.waveForm = SfxrWave::Triangle;
  EXPECT_EQ(*p, expected);
  EXPECT_FLOAT_EQ(expected.sustainTime, 0.3f);
  EXPECT_FLOAT_EQ(expected.decayTime, 0.4f);
  EXPECT_FLOAT_EQ(expected.lpFilterCutoff, 1.0f);
  EXPECT_FLOAT_EQ(expected.volume, 0.5f);
}

// One bad input and its outcome. When refused is false the problem is still reported, but
// parameters come back and must be playable.
struct BrokenCase {
  const char* text;
  bool refused;        // no sound at all
  const char* field;   // what the error line must name
};

TEST(SfxrParse, BrokenInputIsReportedWithFileAndFieldAndNeverCrashes) {
  // Refusal is kept for text that does not parse, a top level that is not an object, and version
  // 2. A missing or mistyped version, missing properties or a bad field is only reported. 1e400 is
  // beyond the range of a double, so it fails as JSON, while 7 for baseFrequency is a readable
  // number that is merely out of range.
  const BrokenCase cases[] = {
      {"", true, "not valid JSON"},
      {"{\"version\": 1, \"properties\": {", true, "not valid JSON"},
      {"[1, 2, 3]", true, "object"},
      {"\"just text\"", true, "object"},
      {R"({"version": 2, "properties": {}})", true, "version"},
      {R"({"version": "one", "properties": {}})", false, "version"},
      {R"({"properties": {}})", false, "version"},
      {R"({"version": 1})", false, "properties"},
      {R"({"version": 1, "properties": [1]})", false, "properties"},
      {R"({"version": 1, "properties": {"slide": "fast"}})", false, "slide"},
      {R"({"version": 1, "properties": {"volume": null}})", false, "volume"},
      {R"({"version": 1, "properties": {"baseFrequency": 7}})", false, "baseFrequency"},
      {R"({"version": 1, "properties": {"attackTime": -0.5}})", false, "attackTime"},
      {R"({"version": 1, "properties": {"slide": -3}})", false, "slide"},
      {R"({"version": 1, "properties": {"waveForm": "Banjo"}})", false, "waveForm"},
      {R"({"version": 1, "properties": {"waveForm": 9}})", false, "waveForm"},
      {R"({"version": 1, "properties": {"waveForm": {"x": 1}}})", false, "waveForm"},
      {R"({"version": 1, "properties": {"sustainTme": 0.2}})", false, "sustainTme"},
      {R"({"version": 1, "properties": {"decayTime": 1e400}})", true, "not valid JSON"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew for each case, so that a line reported for an earlier input cannot satisfy this
    // one.
    ErrorCapture errors;
    std::optional<SfxrParams> p = ParseSfxj(c.text, "broken.sfxj");
    EXPECT_EQ(!p.has_value(), c.refused);
    // The message is built exactly when no line matched, which includes no lines at all, so
    // lines[0] needs the guard.
    EXPECT_TRUE(errors.Mentions("broken.sfxj", c.field)) << (errors.lines.empty() ? "" : errors.lines[0]);
    if (p) {
      // Whatever was wrong, what is synthesised stays in range.
      for (float s : SynthesizeSfxr(*p)) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 1.0f);
    }
  }
}

TEST(SfxrParse, OutOfRangeValuesAreClampedToTheNearestAllowed) {
  ErrorCapture errors;
  std::optional<SfxrParams> p =
      ParseSfxj(R"({"version": 1, "properties": {"baseFrequency": 7, "slide": -3}})", "r.sfxj");
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->baseFrequency, 1.0f);
  EXPECT_FLOAT_EQ(p->slide, -1.0f);
  // One line for each clamped field: 7 became 1 and -3 became -1.
  EXPECT_EQ(errors.lines.size(), 2u);
}

TEST(SfxrLoad, MissingFileIsReported) {
  ErrorCapture errors;
  EXPECT_FALSE(LoadSfxj("/nonexistent/dir/Nothing.sfxj"));
  EXPECT_TRUE(errors.Mentions("/nonexistent/dir/Nothing.sfxj", "Cannot open"));
}

TEST(SfxrSynth, IsDeterministicAndTheSeedDrivesTheNoise) {
  SfxrParams p;
  p.waveForm = SfxrWave::Noise;
  p.baseFrequency = 0.6f;
  // Two calls with equal parameters and the default seed must agree sample for sample, so no
  // generator state may carry over from one call to the next.
  EXPECT_EQ(SynthesizeSfxr(p), SynthesizeSfxr(p));
  EXPECT_NE(SynthesizeSfxr(p, 1), SynthesizeSfxr(p, 2));
}

TEST(SfxrSynth, LengthFollowsAttackSustainAndDecay) {
  struct Case {
    float a, s, d;
  } cases[] = {{0.0f, 0.3f, 0.4f}, {0.2f, 0.1f, 0.5f}, {0.0f, 0.05f, 0.0f}, {0.5f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SfxrParams p;
    p.attackTime = c.a;
    p.sustainTime = c.s;
    p.decayTime = c.d;
    // Each stage lasts its time squared, times 100000, cut to a whole number before adding. For
    // 0.2, 0.1 and 0.5 that is 4000 + 1000 + 25000 = 30000. The comparison below is exact, so the
    // rounding has to happen per stage.
    const int expected = static_cast<int>(c.a * c.a * 100000) + static_cast<int>(c.s * c.s * 100000) +
                         static_cast<int>(c.d * c.d * 100000);
    EXPECT_EQ(SfxrEnvelopeSamples(p), expected);
    const auto samples = SynthesizeSfxr(p);
    // One sample per envelope step, give or take the stage boundaries.
    EXPECT_NEAR(static_cast<double>(samples.size()), expected, 4.0) << c.a << " " << c.s << " " << c.d;
  }
  // The default sound (sustain 0.3, decay 0.4) lasts 25000 samples, as in the editor.
  EXPECT_NEAR(static_cast<double>(SynthesizeSfxr(SfxrParams{}).size()), 25000.0, 4.0);
}

TEST(SfxrSynth, FallingBelowTheMinimumFrequencyEndsTheSoundEarly) {
  SfxrParams p;
  // Sustain 0.6 gives 36000 samples and the default decay of 0.4 another 16000, so the sound must
  // stop before about 26000 of 52000.
  p.sustainTime = 0.6f;
  p.slide = -0.5f;
  p.minFrequency = 0.25f;
  const auto samples = SynthesizeSfxr(p);
  EXPECT_LT(static_cast<int>(samples.size()), SfxrEnvelopeSamples(p) / 2);
  // Must stop the test here, as back() on an empty vector is undefined.
  ASSERT_FALSE(samples.empty());
  EXPECT_LT(std::fabs(samples.back()), 0.01f);  // faded, no click
}

TEST(SfxrSynth, EnvelopeShapesTheLoudness) {
  SfxrParams p;
  p.waveForm = SfxrWave::Sine;
  p.attackTime = 0.3f;  // 9000 samples rising
  p.sustainTime = 0.3f;
  p.decayTime = 0.3f;
  const auto s = SynthesizeSfxr(p);
  // Root mean square over [from, to), which must not be empty. Averaging over many samples keeps
  // the result from depending on where in a cycle the window starts.
  auto rms = [&](std::size_t from, std::size_t to) {
    double a = 0;
    for (std::size_t i = from; i < to; ++i) a += s[i] * s[i];
    return std::sqrt(a / (to - from));
  };
  // Each stage is about 9000 samples, so sustain spans roughly 9000 to 18000. The middle window
  // stays 1000 inside both ends, and the others cover the quiet start of the attack and the end of
  // the decay.
  const double early = rms(0, 2000), top = rms(10000, 17000), late = rms(s.size() - 2000, s.size());
  EXPECT_LT(early, top * 0.4);
  EXPECT_LT(late, top * 0.4);
  EXPECT_GT(top, 0.1);
}

// Peak, loudness and DC of a clip: what a listener would notice first.
struct Stats {
  float peak = 0;
  double rms = 0, mean = 0;
};
// Until the division, rms holds the sum of squares and mean the plain sum. An empty clip skips the
// division and returns zeros instead of NaN.
Stats Measure(const std::vector<float>& s) {
  Stats st;
  for (float v : s) {
    st.peak = std::max(st.peak, std::fabs(v));
    st.rms += v * v;
    st.mean += v;
  }
  if (!s.empty()) {
    st.rms = std::sqrt(st.rms / s.size());
    st.mean /= s.size();
  }
  return st;
}

TEST(SfxrAssets, EveryShippedSoundLoadsCleanlyAndIsAudible) {
  const std::filesystem::path dir = std::filesystem::path(GLOOMRUN_SOURCE_ASSETS) / "sounds";
  // The list is fixed, so a new sound is checked only once its name is added here.
  const char* names[] = {"Button_1", "Button_Error", "Toggle", "Daily_Reward_Notification", "Daily_Reward",
                         "GameOver", "Coin_1", "Drinking", "Attack_knight", "Attack_lizard", "Attack_wizard",
                         "Attack_samurai", "Attack_holypig", "Pain_1", "Pain_2", "Pain_3", "Pain_4", "Pain_5",
                         "Die_1", "Die_2", "Die_3", "Chest_Enemy", "Treasure_1", "Collapse_1", "Trap_Spike",
                         "Lava", "Pit", "Gas", "Wall_Hit"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ErrorCapture errors;
    std::optional<SfxrParams> p = LoadSfxj((dir / (std::string(name) + ".sfxj")).string());
    ASSERT_TRUE(p);
    // The streamed part is evaluated only on failure, when there is at least one line, so lines[0]
    // is valid.
    EXPECT_TRUE(errors.lines.empty()) << errors.lines[0];
    const auto s = SynthesizeSfxr(*p);
    const Stats st = Measure(s);
    EXPECT_GT(s.size(), 441u);                  // at least 10 ms
    EXPECT_LT(s.size(), 3u * 44100u);           // effects are short
    EXPECT_GT(st.peak, 0.3f);                   // clearly audible
    EXPECT_LT(st.peak, 0.98f);                  // never clipped
    EXPECT_GT(st.rms, 0.03);
    EXPECT_LT(std::fabs(st.mean), 0.01);        // no DC offset
    EXPECT_LT(std::fabs(s.front()), 0.02f);     // starts and ends without a click
    EXPECT_LT(std::fabs(s.back()), 0.02f);
  }
  // The button click is short; a pain grunt is low; a coin is bright.
  auto crossings = [&](const char* name) {
    // Dereferenced unchecked because the loop above has already ended the test if one of these
    // names did not load.
    const auto s = SynthesizeSfxr(*LoadSfxj((dir / (std::string(name) + ".sfxj")).string()));
    int zc = 0;
    // Zero counts as positive, so a silent stretch adds no crossings.
    for (std::size_t i = 1; i < s.size(); ++i) zc += (s[i] >= 0) != (s[i - 1] >= 0);
    // Crossings per second at 44100 samples a second. A plain tone crosses twice per cycle, so the
    // limits of 800 and 2000 below correspond to about 400 Hz and 1000 Hz.
    return zc / (s.size() / 44100.0);
  };
  // 4410 samples, a tenth of a second.
  EXPECT_LT(SynthesizeSfxr(*LoadSfxj((dir / "Button_1.sfxj").string())).size(), 44100u / 10);
  EXPECT_LT(crossings("Pain_2"), 800.0);
  EXPECT_GT(crossings("Coin_1"), 2000.0);
}

}  // namespace
}  // namespace plat
