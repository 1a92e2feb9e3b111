#include "platform/audio/sfxr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/diag/log.h"
#include "platform/core/json_file.h"

namespace plat {
namespace {

constexpr std::size_t kMaxFileBytes = 256 * 1024;
constexpr int kMaxDepth = 16;  // the format itself nests two deep
// Loudness of the output relative to the editor's own preview at the same volume.
constexpr float kOutputGain = 0.2f;

struct FieldInfo {
  const char* name;
  float SfxrParams::*member;
  bool bipolar;
};

// Every slider of the editor, in the order it lists them.
constexpr std::array<FieldInfo, 23> kFields = {{
    {"attackTime", &SfxrParams::attackTime, false},
    {"sustainTime", &SfxrParams::sustainTime, false},
    {"sustainPunch", &SfxrParams::sustainPunch, false},
    {"decayTime", &SfxrParams::decayTime, false},
    {"baseFrequency", &SfxrParams::baseFrequency, false},
    {"minFrequency", &SfxrParams::minFrequency, false},
    {"slide", &SfxrParams::slide, true},
    {"deltaSlide", &SfxrParams::deltaSlide, true},
    {"vibratoDepth", &SfxrParams::vibratoDepth, false},
    {"vibratoSpeed", &SfxrParams::vibratoSpeed, false},
    {"changeAmount", &SfxrParams::changeAmount, true},
    {"changeSpeed", &SfxrParams::changeSpeed, false},
    {"squareDuty", &SfxrParams::squareDuty, false},
    {"dutySweep", &SfxrParams::dutySweep, true},
    {"repeatSpeed", &SfxrParams::repeatSpeed, false},
    {"phaserOffset", &SfxrParams::phaserOffset, true},
    {"phaserSweep", &SfxrParams::phaserSweep, true},
    {"lpFilterCutoff", &SfxrParams::lpFilterCutoff, false},
    {"lpFilterCutoffSweep", &SfxrParams::lpFilterCutoffSweep, true},
    {"lpFilterResonance", &SfxrParams::lpFilterResonance, false},
    {"hpFilterCutoff", &SfxrParams::hpFilterCutoff, false},
    {"hpFilterCutoffSweep", &SfxrParams::hpFilterCutoffSweep, true},
    {"volume", &SfxrParams::volume, false},
}};

constexpr std::array<const char*, 5> kWaveNames = {"Square", "Sawtooth", "Sine", "Noise", "Triangle"};

void FieldError(const std::string& source, const std::string& field, const std::string& what) {
  LogError("Sound definition " + source + ": field \"" + field + "\" " + what);
}

void ParseWaveForm(const nlohmann::json& v, const std::string& source, SfxrParams& out) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    for (std::size_t i = 0; i < kWaveNames.size(); ++i) {
      if (s == kWaveNames[i]) {
        out.waveForm = static_cast<SfxrWave>(i);
        return;
      }
    }
    FieldError(source, "waveForm", "has the unknown wave form \"" + s + "\"; using Square");
    return;
  }
  if (v.is_number_integer() || v.is_number_unsigned()) {
    const long long n = v.get<long long>();
    if (n >= 0 && n < static_cast<long long>(kWaveNames.size())) {
      out.waveForm = static_cast<SfxrWave>(n);
      return;
    }
    FieldError(source, "waveForm", "is out of range (0 to 4): " + std::to_string(n) + "; using Square");
    return;
  }
  FieldError(source, "waveForm", "must be a wave form name or number; using Square");
}

// Integer-valued noise generator of our own; the same seed always gives the same stream.
struct NoiseSource {
  uint32_t state;
  explicit NoiseSource(uint32_t seed) : state(seed ? seed : 1u) {}
  float Next() {  // uniform in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

// The running state of one rendering; the numbers follow the editor's slider scales so a
// sound made there sounds the same here.
class SfxrVoice {
 public:
  SfxrVoice(const SfxrParams& p, uint32_t seed) : p_(p), noise_(seed) {
    ResetPitch();
    // Envelope stage lengths in samples.
    stage_length_[0] = EnvSamples(p.attackTime);
    stage_length_[1] = EnvSamples(p.sustainTime);
    stage_length_[2] = EnvSamples(p.decayTime);
    // Filters: cutoff and damping as one-pole/two-pole coefficients per oversampled step.
    lp_coeff_ = std::pow(p.lpFilterCutoff, 3.0f) * 0.1f;
    lp_sweep_ = 1.0f + p.lpFilterCutoffSweep * 0.0001f;
    lp_damping_ = std::min(0.8f, 5.0f / (1.0f + p.lpFilterResonance * p.lpFilterResonance * 20.0f) * (0.01f + lp_coeff_));
    lp_bypass_ = p.lpFilterCutoff >= 1.0f;
    hp_coeff_ = p.hpFilterCutoff * p.hpFilterCutoff * 0.1f;
    hp_sweep_ = 1.0f + p.hpFilterCutoffSweep * 0.0003f;
    // Phaser offset and sweep, in samples of delay.
    phaser_delay_ = SignedSquare(p.phaserOffset) * 1020.0f;
    phaser_step_ = SignedSquare(p.phaserSweep);
    // Vibrato.
    vibrato_step_ = p.vibratoSpeed * p.vibratoSpeed * 0.01f;
    vibrato_amount_ = p.vibratoDepth * 0.5f;
    // Repeat.
    repeat_limit_ = p.repeatSpeed > 0.0f ? Curve(p.repeatSpeed) : 0;
    RefillNoise();
  }

  // Renders one output sample; returns false once the sound is over.
  bool Step(float& out) {
    if (finished_) return false;
    int period = 0;
    float env = 1.0f;
    if (!StepPitch(period) || !StepEnvelope(env)) {
      finished_ = true;
      return false;
    }
    phaser_delay_ += phaser_step_;
    const int phaser_tap = std::min(1023, std::abs(static_cast<int>(phaser_delay_)));
    hp_coeff_ = std::clamp(hp_coeff_ * hp_sweep_, 0.00001f, 0.1f);

    // Eight oversampled steps per output sample keep high pitches from aliasing too badly.
    float acc = 0.0f;
    for (int i = 0; i < 8; ++i) acc += Filter(Wave(period), phaser_tap) * env;
    out = std::clamp(acc / 8.0f * kOutputGain * 2.0f * p_.volume, -1.0f, 1.0f);
    return true;
  }

 private:
  // Repeat, pitch jump, slide, vibrato and duty sweep: the wave's period in oversampled steps.
  // False when the slide has taken the pitch below its floor, which ends the sound.
  bool StepPitch(int& period) {
    if (repeat_limit_ != 0 && ++repeat_time_ >= repeat_limit_) {
      repeat_time_ = 0;
      ResetPitch();
    }
    if (jump_limit_ != 0 && ++jump_time_ >= jump_limit_) {
      jump_limit_ = 0;
      period_ *= jump_factor_;
    }
    slide_factor_ += slide_accel_;
    period_ *= slide_factor_;
    if (period_ > max_period_) {
      period_ = max_period_;
      if (p_.minFrequency > 0.0f) return false;
    }
    double wave_period = period_;
    if (vibrato_amount_ > 0.0f) {
      vibrato_phase_ += vibrato_step_;
      wave_period *= 1.0 + std::sin(vibrato_phase_) * vibrato_amount_;
    }
    period = std::max(8, static_cast<int>(wave_period));
    duty_ = std::clamp(duty_ + duty_step_, 0.0f, 0.5f);
    return true;
  }

  // Attack, sustain (with its punch) and decay: the loudness of this sample. False once the
  // decay is over.
  bool StepEnvelope(float& env) {
    if (++env_time_ > stage_length_[stage_]) {
      env_time_ = 0;
      // Skip empty stages so a zero attack starts at full loudness.
      do {
        ++stage_;
      } while (stage_ < 3 && stage_length_[stage_] == 0);
      if (stage_ >= 3) return false;
    }
    const float t = stage_length_[stage_] > 0 ? static_cast<float>(env_time_) / stage_length_[stage_] : 1.0f;
    if (stage_ == 0) env = t;
    if (stage_ == 1) env = 1.0f + (1.0f - t) * 2.0f * p_.sustainPunch;
    if (stage_ == 2) env = 1.0f - t;
    return true;
  }

  // The wave form at its next oversampled step.
  float Wave(int period) {
    if (++phase_ >= period) {
      phase_ %= period;
      if (p_.waveForm == SfxrWave::Noise) RefillNoise();
    }
    const float f = static_cast<float>(phase_) / period;
    float s = 0.0f;
    switch (p_.waveForm) {
      case SfxrWave::Square: s = f < duty_ ? 0.5f : -0.5f; break;
      case SfxrWave::Sawtooth: s = 1.0f - 2.0f * f; break;
      case SfxrWave::Sine: s = static_cast<float>(std::sin(f * 6.283185307179586)); break;
      case SfxrWave::Noise: s = noise_table_[static_cast<std::size_t>(phase_ * 32 / period) & 31]; break;
      case SfxrWave::Triangle: s = 4.0f * std::fabs(f - 0.5f) - 1.0f; break;
    }
    return s;
  }

  // Low-pass (resonant) then high-pass, then the phaser's delayed copy mixed in.
  float Filter(float s, int phaser_tap) {
    const float before = lp_out_;
    lp_coeff_ = std::clamp(lp_coeff_ * lp_sweep_, 0.0f, 0.1f);
    if (lp_bypass_) {
      lp_out_ = s;
      lp_vel_ = 0.0f;
    } else {
      lp_vel_ += (s - lp_out_) * lp_coeff_;
      lp_vel_ -= lp_vel_ * lp_damping_;
      lp_out_ += lp_vel_;
    }
    hp_out_ += lp_out_ - before;
    hp_out_ -= hp_out_ * hp_coeff_;
    s = hp_out_;
    phaser_buf_[phaser_pos_ & 1023] = s;
    s += phaser_buf_[(phaser_pos_ - phaser_tap + 1024) & 1023];
    ++phaser_pos_;
    return s;
  }

  static int EnvSamples(float slider) { return static_cast<int>(slider * slider * 100000.0f); }
  static float SignedSquare(float v) { return v < 0 ? -v * v : v * v; }
  static int Curve(float speed) { return static_cast<int>((1.0f - speed) * (1.0f - speed) * 20000.0f + 32.0f); }

  // Pitch, duty and pitch jump start again here, at the start and at every repeat.
  void ResetPitch() {
    period_ = 100.0 / (p_.baseFrequency * p_.baseFrequency + 0.001);
    max_period_ = 100.0 / (p_.minFrequency * p_.minFrequency + 0.001);
    slide_factor_ = 1.0 - std::pow(static_cast<double>(p_.slide), 3.0) * 0.01;
    slide_accel_ = -std::pow(static_cast<double>(p_.deltaSlide), 3.0) * 0.000001;
    duty_ = 0.5f - p_.squareDuty * 0.5f;
    duty_step_ = -p_.dutySweep * 0.00005f;
    const float a = p_.changeAmount;
    jump_factor_ = a >= 0.0f ? 1.0 - a * a * 0.9 : 1.0 + a * a * 10.0;
    jump_time_ = 0;
    jump_limit_ = p_.changeSpeed >= 1.0f ? 0 : Curve(p_.changeSpeed);
  }
  void RefillNoise() {
    for (float& v : noise_table_) v = noise_.Next();
  }

  const SfxrParams& p_;
  NoiseSource noise_;
  bool finished_ = false;
  double period_ = 0, max_period_ = 0, slide_factor_ = 1, slide_accel_ = 0;
  float duty_ = 0.5f, duty_step_ = 0;
  double jump_factor_ = 1;
  int jump_time_ = 0, jump_limit_ = 0;
  int repeat_time_ = 0, repeat_limit_ = 0;
  double vibrato_phase_ = 0;
  float vibrato_step_ = 0, vibrato_amount_ = 0;
  std::array<int, 3> stage_length_{};
  int stage_ = 0, env_time_ = 0;
  int phase_ = 0;
  std::array<float, 32> noise_table_{};
  float lp_out_ = 0, lp_vel_ = 0, lp_coeff_ = 0, lp_sweep_ = 1, lp_damping_ = 0;
  bool lp_bypass_ = true;
  float hp_out_ = 0, hp_coeff_ = 0, hp_sweep_ = 1;
  float phaser_delay_ = 0, phaser_step_ = 0;
  std::array<float, 1024> phaser_buf_{};
  int phaser_pos_ = 0;
};

}  // namespace

std::optional<SfxrParams> ParseSfxj(std::string_view text, const std::string& source) {
  std::optional<nlohmann::json> parsed =
      ParseJsonObject(text, "Sound definition", source, {kMaxFileBytes, kMaxDepth});
  if (!parsed) return std::nullopt;
  const nlohmann::json& doc = *parsed;
  SfxrParams out;
  auto version = doc.find("version");
  if (version == doc.end()) {
    FieldError(source, "version", "is missing; reading it as version 1");
  } else if (!version->is_number()) {
    FieldError(source, "version", "must be a number; reading it as version 1");
  } else if (version->get<double>() > 1.0) {
    FieldError(source, "version", "is " + version->dump() + ", newer than the supported version 1");
    return std::nullopt;
  }
  auto props = doc.find("properties");
  if (props == doc.end()) {
    FieldError(source, "properties", "is missing; every property takes its default");
    return out;
  }
  if (!props->is_object()) {
    FieldError(source, "properties", "must be an object; every property takes its default");
    return out;
  }
  for (auto it = props->begin(); it != props->end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& v = it.value();
    if (key == "waveForm") {
      ParseWaveForm(v, source, out);
      continue;
    }
    auto field = std::find_if(kFields.begin(), kFields.end(), [&](const FieldInfo& f) { return key == f.name; });
    if (field == kFields.end()) {
      FieldError(source, key, "is not a sound property; ignored");
      continue;
    }
    if (!v.is_number()) {
      FieldError(source, key, "must be a number; using the default");
      continue;
    }
    const double d = v.get<double>();
    const double lo = field->bipolar ? -1.0 : 0.0;
    if (!std::isfinite(d) || d < lo || d > 1.0) {
      const double clamped = std::isfinite(d) ? std::clamp(d, lo, 1.0) : out.*(field->member);
      std::ostringstream msg;
      msg << "is out of range (" << lo << " to 1): " << v.dump() << "; using " << clamped;
      FieldError(source, key, msg.str());
      out.*(field->member) = static_cast<float>(clamped);
      continue;
    }
    out.*(field->member) = static_cast<float>(d);
  }
  return out;
}

std::optional<SfxrParams> LoadSfxj(const std::string& path) {
  std::optional<std::string> text = ReadCapped(path, kMaxFileBytes, "the sound definition");
  if (!text) return std::nullopt;
  return ParseSfxj(*text, path);
}

std::string ToSfxj(const SfxrParams& params) {
  nlohmann::json props = nlohmann::json::object();
  for (const FieldInfo& f : kFields) props[f.name] = params.*(f.member);
  const auto wave = static_cast<std::size_t>(params.waveForm);
  props["waveForm"] = wave < kWaveNames.size() ? kWaveNames[wave] : "Square";
  nlohmann::json doc = {{"version", 1}, {"properties", props}};
  return doc.dump(4) + "\n";
}

int SfxrEnvelopeSamples(const SfxrParams& p) {
  auto len = [](float s) { return static_cast<int>(s * s * 100000.0f); };
  return len(p.attackTime) + len(p.sustainTime) + len(p.decayTime);
}

std::vector<float> SynthesizeSfxr(const SfxrParams& params, uint32_t seed) {
  // Out-of-range values never reach the synthesiser, whoever built the parameters.
  SfxrParams p = params;
  for (const FieldInfo& f : kFields) {
    float& v = p.*(f.member);
    v = std::isfinite(v) ? std::clamp(v, f.bipolar ? -1.0f : 0.0f, 1.0f) : 0.0f;
  }
  if (static_cast<int>(p.waveForm) < 0 || static_cast<int>(p.waveForm) > 4) p.waveForm = SfxrWave::Square;

  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(SfxrEnvelopeSamples(p)) + 1);
  SfxrVoice voice(p, seed);
  float s = 0.0f;
  const std::size_t cap = static_cast<std::size_t>(SfxrEnvelopeSamples(p)) + 3;
  // A gentle DC blocker (about 30 Hz) keeps uneven square duties from pushing the mix off centre.
  float last_in = 0.0f, last_out = 0.0f;
  while (out.size() < cap && voice.Step(s)) {
    last_out = s - last_in + 0.9957f * last_out;
    last_in = s;
    out.push_back(std::clamp(last_out, -1.0f, 1.0f));
  }
  // A one-millisecond fade at each end: a zero attack or a cut-off end (minimum frequency)
  // would otherwise start or stop on a click.
  const std::size_t fade = std::min<std::size_t>(out.size() / 2, 44);
  for (std::size_t i = 0; i < fade; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(fade);
    out[i] *= g;
    out[out.size() - 1 - i] *= g;
  }
  return out;
}

}  // namespace plat
