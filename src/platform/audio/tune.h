#pragma once
// Looping chiptune music from a small JSON tune file of our own (assets/music/<name>.json).
//
//   {
//     "version": 1,
//     "tempo": 112,              beats per minute
//     "stepsPerBeat": 4,         a step is then a sixteenth note
//     "volume": 0.8,             peak level of the rendered loop
//     "echo": {"delay": 0.4, "feedback": 0.35, "mix": 0.3},   optional; delay in seconds
//     "instruments": {
//       "lead": {"wave": "square", "duty": 0.25, "attack": 0.01, "decay": 0.2,
//                "sustain": 0.5, "release": 0.1, "volume": 0.4, "vibratoDepth": 0.2,
//                "vibratoRate": 5, "vibratoDelay": 0.2, "detune": 8, "cutoff": 3000,
//                "pitchDrop": 0, "pitchDropTime": 0.05}
//     },
//     "patterns": {"riff": "A3:2 C4 E4 | A4:4 - - . G4"},
//     "voices": [
//       {"instrument": "lead", "sequence": ["riff", "riff+3", "riff-2"], "volume": 1, "gate": 0.9,
//        "echo": 0.5},
//       {"instrument": "kick", "pitch": "C2", "notes": "x . . . x . . ."}
//     ]
//   }
//
// Waves: square, sawtooth, triangle, sine, noise (the note sets the noise colour).
// Note tokens, one step each unless ":n" gives a length in steps, "@v" a velocity 0..1:
//   C4, F#3, Eb5 a note; x the voice's "pitch"; "." a rest; "-" holds the previous note or
//   rest one more step; "|" is only a bar line for the reader.
// A voice plays its sequence of patterns (a "+n"/"-n" suffix transposes by semitones) or
// its "notes", repeated to fill the loop; the loop is as long as the longest voice. Notes
// still sounding at the end of the loop ring on into its start, so the loop is seamless.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class TuneWave { Square, Sawtooth, Triangle, Sine, Noise };

struct TuneInstrument {
  std::string name;
  TuneWave wave = TuneWave::Square;
  float duty = 0.5f;          // square only: fraction of the period that is high
  float attack = 0.005f;      // seconds
  float decay = 0.1f;         // seconds, down to the sustain level
  float sustain = 0.7f;       // level 0..1 while the note is held
  float release = 0.05f;      // seconds after the note ends
  float volume = 0.5f;
  float vibratoDepth = 0.0f;  // semitones
  float vibratoRate = 5.0f;   // Hz
  float vibratoDelay = 0.0f;  // seconds before the vibrato sets in
  float detune = 0.0f;        // cents of a second oscillator, for thickness (0 = one)
  float cutoff = 0.0f;        // Hz of a gentle low-pass (0 = open)
  float pitchDrop = 0.0f;     // semitones above the note that the pitch starts at
  float pitchDropTime = 0.05f;  // seconds for the drop to fall by about two thirds
};

struct TuneNote {
  int start_step = 0;
  int steps = 1;
  float frequency = 0.0f;  // Hz
  float velocity = 1.0f;
};

struct TuneVoice {
  int instrument = 0;  // index into Tune::instruments
  float volume = 1.0f;
  float gate = 1.0f;   // fraction of a note's steps that the note is held
  float echo = 0.0f;   // how much of the voice is sent into the tune's echo
  std::vector<TuneNote> notes;  // over the whole loop, in time order
};

struct TuneEcho {
  float delay = 0.0f;  // seconds; 0 = no echo
  float feedback = 0.0f;
  float mix = 0.0f;  // level of the echoes, fed by each voice's "echo" send
};

struct Tune {
  float tempo = 120.0f;
  int stepsPerBeat = 4;
  int loop_steps = 0;
  float volume = 0.8f;
  TuneEcho echo;
  std::vector<TuneInstrument> instruments;
  std::vector<TuneVoice> voices;
};

// Parses a tune. Text that is not JSON, or a tune with no notes, is refused (logged,
// nullopt). A bad field, instrument, pattern or note is logged naming the file and where
// in it, and is skipped or takes its default; the rest of the tune still plays.
std::optional<Tune> ParseTune(std::string_view text, const std::string& source);
std::optional<Tune> LoadTune(const std::string& path);

double TuneStepSeconds(const Tune& tune);
// Length of one loop in samples at the given rate.
std::size_t TuneLoopSamples(const Tune& tune, int sample_rate = 44100);
// Renders exactly one loop, mono float in [-1, 1]; played back to back it has no seam.
std::vector<float> RenderTune(const Tune& tune, int sample_rate = 44100);

}  // namespace plat
