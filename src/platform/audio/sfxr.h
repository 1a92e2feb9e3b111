#pragma once
// A retro sound-effect synthesiser in the manner of the classic sfxr generators.
//
// Definitions are stored as SFXJ files, the JSON format of the sfxr-qt editor, so a
// designer can open a sound there, tweak it and save it back:
//   {"version": 1, "properties": {"waveForm": "Square", "attackTime": 0, ...}}
// Every property is a slider value in [0, 1] (the "bipolar" ones in [-1, 1]) with the
// editor's meaning; see SfxrParams. The output is mono float PCM at 44100 Hz in [-1, 1],
// and the same definition always gives the very same samples (the noise is seeded).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

constexpr int kSfxrSampleRate = 44100;

// The editor's wave forms, numbered as it numbers them.
enum class SfxrWave { Square = 0, Sawtooth = 1, Sine = 2, Noise = 3, Triangle = 4 };

struct SfxrParams {
  SfxrWave waveForm = SfxrWave::Square;
  // Envelope: the times are sliders whose square sets the length (1 = about 2.3 s each).
  float attackTime = 0.0f;
  float sustainTime = 0.3f;
  float sustainPunch = 0.0f;  // extra loudness at the start of the sustain, fading out
  float decayTime = 0.4f;
  // Pitch.
  float baseFrequency = 0.3f;
  float minFrequency = 0.0f;  // a falling sound ends when it drops below this
  float slide = 0.0f;         // bipolar
  float deltaSlide = 0.0f;    // bipolar
  float vibratoDepth = 0.0f;
  float vibratoSpeed = 0.0f;
  // Pitch jump: after changeSpeed's delay the pitch is multiplied once by changeAmount's factor.
  float changeAmount = 0.0f;  // bipolar
  float changeSpeed = 0.0f;
  // Square wave duty.
  float squareDuty = 0.0f;
  float dutySweep = 0.0f;     // bipolar
  // Restarts the pitch sweep periodically (0 = never).
  float repeatSpeed = 0.0f;
  // Phaser (a short comb delay).
  float phaserOffset = 0.0f;  // bipolar
  float phaserSweep = 0.0f;   // bipolar
  // Filters.
  float lpFilterCutoff = 1.0f;
  float lpFilterCutoffSweep = 0.0f;  // bipolar
  float lpFilterResonance = 0.0f;
  float hpFilterCutoff = 0.0f;
  float hpFilterCutoffSweep = 0.0f;  // bipolar
  float volume = 0.5f;

  bool operator==(const SfxrParams&) const = default;
};

// Parses SFXJ text. `source` names the file in error messages. A document that is not
// JSON, not an object or of a newer version is refused (logged, nullopt). A bad field
// (wrong type, out of range, unknown name) is logged naming the file and the field and
// falls back to its default or to the nearest allowed value; the sound is still made.
std::optional<SfxrParams> ParseSfxj(std::string_view text, const std::string& source);
// Reads and parses an SFXJ file; a missing or unreadable file is logged and gives nullopt.
std::optional<SfxrParams> LoadSfxj(const std::string& path);
// The SFXJ text of a definition, with every property, as the editor writes it.
std::string ToSfxj(const SfxrParams& params);

// Length of the envelope in samples: attack + sustain + decay. A sound is never longer;
// it can be shorter when its pitch falls below minFrequency.
int SfxrEnvelopeSamples(const SfxrParams& params);
// Renders the sound. The seed drives the noise; the default gives every start the same clip.
std::vector<float> SynthesizeSfxr(const SfxrParams& params, uint32_t seed = 0x5f3759dfu);

}  // namespace plat
