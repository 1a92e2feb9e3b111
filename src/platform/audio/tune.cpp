/*
 * Turns the JSON text of a tune into a Tune and renders that as one loop of mono samples. Parsing
 * reads the header first, then the instruments, then each voice as a Cycle of notes, which
 * FillLoop repeats over the common loop; a cost estimate then decides whether the tune is
 * accepted. RenderTune treats its buffers as circles: RenderNote adds each note to the mix and to
 * an echo send, both wrapping at the end. Echo, high-pass and peak scaling follow in that order,
 * each working on the result before it. Errors in single fields are logged and replaced, so few of
 * them stop a tune.
 */
#include "platform/audio/tune.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/diag/log.h"
#include "platform/core/json_file.h"

namespace plat {
namespace {

// Applies twice: to the file as it is read and to the text handed to the JSON parser.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;
constexpr int kMaxDepth = 16;  // the format itself nests three deep
constexpr std::size_t kMaxInstruments = 32;
constexpr std::size_t kMaxVoices = 16;
constexpr std::size_t kMaxTokens = 20000;  // per voice, over its whole sequence
// At tempo 120 with 4 steps per beat a step lasts 0.125 s, so this allows 960 steps.
constexpr double kMaxLoopSeconds = 120.0;
// Samples of note rendering a tune may ask for at start-up (the game's own need 8 to 15
// million, about 50 ms): a few long notes repeated over a long loop could ask for hours.
constexpr double kMaxRenderSamples = 100e6;
constexpr double kTwoPi = 6.283185307179586;

using json = nlohmann::json;

// `where` and `what` are joined by a space, so `what` has to read on as the rest of a sentence,
// such as "must be a number".
void Error(const std::string& source, const std::string& where, const std::string& what) {
  LogError("Tune " + source + ": " + where + " " + what);
}

// Reads an optional number field of `obj`, logging a wrong type or a value outside [lo, hi].
float Number(const json& obj, const char* key, float def, float lo, float hi, const std::string& source,
             const std::string& where) {
  auto it = obj.find(key);
  // A missing field is normal and gives the default without a log line.
  if (it == obj.end()) return def;
  const std::string field = where + " field \"" + key + "\"";
  if (!it->is_number()) {
    Error(source, field, "must be a number; using " + std::to_string(def));
    return def;
  }
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi) {
    // An out-of-range number goes to the nearer bound, so a gate of 3 becomes 1. A value that is
    // not finite has no nearer bound and takes the default.
    const float clamped = std::isfinite(v) ? static_cast<float>(std::clamp<double>(v, lo, hi)) : def;
    std::ostringstream msg;
    msg << "is out of range (" << lo << " to " << hi << "): " << it->dump() << "; using " << clamped;
    Error(source, field, msg.str());
    return clamped;
  }
  return static_cast<float>(v);
}

// "C4", "F#3", "Eb5" -> MIDI note number; nullopt if it is not a note name.
std::optional<int> ParseNoteName(std::string_view s) {
  if (s.size() < 2 || s.size() > 4) return std::nullopt;
  // Semitones above C, not above A, because octave numbers change at C: A4 lies nine semitones
  // above C4.
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int note = kSemitone[letter - 'A'];
  std::size_t i = 1;
  if (s[i] == '#') {
    ++note;
    ++i;
  } else if (s[i] == 'b') {
    --note;
    ++i;
  }
  // Catches a name with no octave, such as "C#". "Bb" also ends here, since its second letter is
  // taken as the flat sign.
  if (i >= s.size()) return std::nullopt;
  int octave = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    octave = octave * 10 + (s[i] - '0');
  }
  if (octave > 9) return std::nullopt;
  // "A4" gives 12 * 5 + 9 = 69. An accidental may cross the octave without special care: "Cb4"
  // gives 60 - 1 = 59, the same as "B3".
  return 12 * (octave + 1) + note;
}

// Equal temperament around note 69 = 440 Hz; twelve notes lower, 57 gives 220 Hz.
float MidiToHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// A voice's notes before they are repeated to fill the loop.
struct Cycle {
  // Start steps count from the beginning of the cycle and rise through the list; FillLoop relies
  // on that order when it stops at the loop's end.
  std::vector<TuneNote> notes;
  // Length so far, rests included, and therefore also the start step of the next note.
  int steps = 0;
  // Tells whether "-" has a note to lengthen. It outlives a single pattern, so a pattern that
  // opens with "-" extends the last note of the one before.
  bool last_was_note = false;
};

// Appends the notes of one pattern text, transposed, to `cycle`.
void ParsePattern(std::string_view text, int transpose, int default_midi, Cycle& cycle, std::size_t& tokens,
                  const std::string& source, const std::string& where) {
  // "A3:2 C4 E4 | A4:4 - - . G4" places A3 at step 0, C4 at 2, E4 at 3 and A4 at 4. The two holds
  // stretch A4 to 6 steps, the rest takes step 10, G4 starts at 11 and the cycle ends 12 steps
  // long.
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    // Only white space was left, so there is no further token.
    if (end == pos) break;
    std::string_view tok = text.substr(pos, end - pos);
    pos = end;
    // Skipped before the count, so bar lines use up none of the voice's token allowance. The bar
    // has to stand alone: "C4|" is read as a note name and fails.
    if (tok == "|") continue;
    // The counter belongs to the caller and runs on through all the patterns of a voice, so a
    // short pattern named many times meets the limit too.
    if (++tokens > kMaxTokens) {
      Error(source, where, "has more than " + std::to_string(kMaxTokens) + " notes; the rest is ignored");
      return;
    }
    // Split "NOTE[:steps][@velocity]".
    std::string_view head = tok;
    int steps = 1;
    float velocity = 1.0f;
    bool bad = false;
    if (auto at = head.find('@'); at != std::string_view::npos) {
      const std::string v(head.substr(at + 1));
      head = head.substr(0, at);
      char* endp = nullptr;
      const double d = std::strtod(v.c_str(), &endp);
      // The range test is written as a negation so that "nan", which strtod accepts, fails it as
      // well.
      if (v.empty() || *endp != '\0' || !(d >= 0.0 && d <= 1.0)) bad = true;
      else velocity = static_cast<float>(d);
    }
    if (auto colon = head.find(':'); colon != std::string_view::npos) {
      const std::string v(head.substr(colon + 1));
      head = head.substr(0, colon);
      char* endp = nullptr;
      const long n = std::strtol(v.c_str(), &endp, 10);
      // A number too large for long comes back from strtol as the largest long, so the upper limit
      // refuses it too.
      if (v.empty() || *endp != '\0' || n < 1 || n > 1024) bad = true;
      else steps = static_cast<int>(n);
    }
    std::optional<int> midi;
    const bool rest = head == ".";
    const bool hold = head == "-";
    if (!rest && !hold && !bad) {
      midi = head == "x" ? std::optional<int>(default_midi) : ParseNoteName(head);
      if (!midi) bad = true;
    }
    // A bad token still takes one step, whatever length it was written with, and ends the current
    // note so that a following "-" does not extend it.
    if (bad) {
      Error(source, where, "has the bad note \"" + std::string(tok) + "\"; it is played as a one-step rest");
      cycle.steps += 1;
      cycle.last_was_note = false;
      continue;
    }
    // After a rest there is no note to lengthen, and only the cycle grows, which makes the rest
    // longer. A length works here too: "-:3" holds for three steps.
    if (hold) {
      if (cycle.last_was_note && !cycle.notes.empty()) cycle.notes.back().steps += steps;
      cycle.steps += steps;
      continue;
    }
    if (rest) {
      cycle.steps += steps;
      cycle.last_was_note = false;
      continue;
    }
    // Clamped after transposing, to C0 (12) through C9 (120), so a large shift ends at the limit
    // and the note is kept. The voice's own pitch, "x", is transposed like a written note.
    const int m = std::clamp(*midi + transpose, 12, 120);
    cycle.notes.push_back({cycle.steps, steps, MidiToHz(m), velocity});
    cycle.steps += steps;
    cycle.last_was_note = true;
  }
}

// Matches lower-case names exactly; "saw" is a second spelling of "sawtooth".
std::optional<TuneWave> ParseWave(const std::string& s) {
  if (s == "square") return TuneWave::Square;
  if (s == "sawtooth" || s == "saw") return TuneWave::Sawtooth;
  if (s == "triangle") return TuneWave::Triangle;
  if (s == "sine") return TuneWave::Sine;
  if (s == "noise") return TuneWave::Noise;
  return std::nullopt;
}

// Each read passes the member's present value as the default, so the defaults live only in
// TuneInstrument's declaration.
TuneInstrument ParseInstrument(const std::string& name, const json& j, const std::string& source) {
  TuneInstrument in;
  in.name = name;
  const std::string where = "instrument \"" + name + "\"";
  if (auto w = j.find("wave"); w != j.end()) {
    std::optional<TuneWave> wave = w->is_string() ? ParseWave(w->get<std::string>()) : std::nullopt;
    if (wave) in.wave = *wave;
    else Error(source, where + " field \"wave\"", "must be square, sawtooth, triangle, sine or noise; using square");
  }
  // The limits keep both halves of the square wave from vanishing.
  in.duty = Number(j, "duty", in.duty, 0.01f, 0.99f, source, where);
  in.attack = Number(j, "attack", in.attack, 0.0f, 10.0f, source, where);
  in.decay = Number(j, "decay", in.decay, 0.0f, 10.0f, source, where);
  in.sustain = Number(j, "sustain", in.sustain, 0.0f, 1.0f, source, where);
  in.release = Number(j, "release", in.release, 0.0f, 10.0f, source, where);
  in.volume = Number(j, "volume", in.volume, 0.0f, 1.0f, source, where);
  in.vibratoDepth = Number(j, "vibratoDepth", in.vibratoDepth, 0.0f, 12.0f, source, where);
  in.vibratoRate = Number(j, "vibratoRate", in.vibratoRate, 0.0f, 50.0f, source, where);
  in.vibratoDelay = Number(j, "vibratoDelay", in.vibratoDelay, 0.0f, 10.0f, source, where);
  in.detune = Number(j, "detune", in.detune, -100.0f, 100.0f, source, where);
  in.cutoff = Number(j, "cutoff", in.cutoff, 0.0f, 20000.0f, source, where);
  in.pitchDrop = Number(j, "pitchDrop", in.pitchDrop, 0.0f, 60.0f, source, where);
  // The lower limit stays above zero because RenderNote divides by this time.
  in.pitchDropTime = Number(j, "pitchDropTime", in.pitchDropTime, 0.001f, 5.0f, source, where);
  // A setting added above must be listed here as well, or it would be applied and yet logged as
  // ignored.
  static const char* kKnown[] = {"wave", "duty", "attack", "decay", "sustain", "release", "volume",
                                 "vibratoDepth", "vibratoRate", "vibratoDelay", "detune", "cutoff",
                                 "pitchDrop", "pitchDropTime"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return it.key() == k; }))
      Error(source, where + " field \"" + it.key() + "\"", "is not an instrument setting; ignored");
  }
  return in;
}

// Splits "riff+3" / "riff-2" into the pattern name and a transposition.
std::pair<std::string, int> SplitTranspose(const std::string& item) {
  // The last sign is the one that counts, so names may hold a hyphen: "bass-line+5" is "bass-line"
  // up 5, while "bass-line" stays whole because "line" is not a number. A pattern actually named
  // "riff-2" cannot be reached by that name, since it is read as "riff" down 2.
  const std::size_t sign = item.find_last_of("+-");
  if (sign == std::string::npos || sign == 0 || sign + 1 >= item.size()) return {item, 0};
  const std::string digits = item.substr(sign + 1);
  // At most two digits, which also keeps stoi below from overflowing.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
      digits.size() > 2)
    return {item, 0};
  const int n = std::stoi(digits);
  return {item.substr(0, sign), item[sign] == '-' ? -n : n};
}

// PolyBLEP correction that rounds off the step of a square or saw wave (less aliasing).
inline float Blep(double t, double dt) {
  // `t` is the phase since the step and `dt` the phase advance per sample; only the samples within
  // one advance of the step change. Just after it the correction runs from -1 up to 0, just before
  // it from 0 up to 1, so a rise from -1 to 1 passes through 0 at the step itself. An advance of
  // at most 0.5 keeps the two zones apart.
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

// Phase counts cycles and stays in [0, 1) between calls; `inc` is cycles per sample. The random
// state and the held noise value belong to the caller, so the generator can run on from note to
// note.
struct Oscillator {
  double phase = 0.0;
  float Next(TuneWave wave, double inc, float duty, uint32_t& noise, float& held) {
    float s = 0.0f;
    switch (wave) {
      case TuneWave::Square: {
        s = phase < duty ? 1.0f : -1.0f;
        s += Blep(phase, inc);
        // Moves the falling edge at `duty` to phase 0 so that the same correction fits it: with
        // duty 0.25, phase 0.25 becomes 1.0 and wraps to 0. It is subtracted because this step
        // goes down.
        double t2 = phase + 1.0 - duty;
        if (t2 >= 1.0) t2 -= 1.0;
        s -= Blep(t2, inc);
        break;
      }
      case TuneWave::Sawtooth: s = static_cast<float>(2.0 * phase - 1.0) - Blep(phase, inc); break;
      // Runs from -1 at phase 0 to 1 at phase 0.5 and back. It has no jump, so it needs no
      // correction.
      case TuneWave::Triangle: s = static_cast<float>(1.0 - 4.0 * std::fabs(phase - 0.5)); break;
      case TuneWave::Sine: s = static_cast<float>(std::sin(phase * kTwoPi)); break;
      // Noise repeats one random value until the phase wraps, so a higher frequency changes the
      // value more often and sounds brighter. The first cycle plays the caller's starting value.
      case TuneWave::Noise: s = held; break;
    }
    phase += inc;
    if (phase >= 1.0) {
      phase -= std::floor(phase);
      if (wave == TuneWave::Noise) {
        // A xorshift generator: a state of zero would stay zero for good, so the seed must not be
        // zero. The top 24 bits fit a float exactly and map to [-1, 1).
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        held = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
      }
    }
    return s;
  }
};

// Level while the note is held; RenderNote adds the release. A time of zero fails its `<` test, so
// there is no division by zero. With sustain 0.7, halfway through the decay the level is 0.85.
float EnvelopeAt(const TuneInstrument& in, double t) {
  if (t < in.attack) return static_cast<float>(t / in.attack);
  t -= in.attack;
  if (t < in.decay) return static_cast<float>(1.0 - (1.0 - in.sustain) * (t / in.decay));
  return in.sustain;
}

void RenderNote(const TuneInstrument& in, const TuneVoice& voice, const TuneNote& note, double step_samples,
                int rate, uint32_t& noise, std::vector<float>& buf, std::vector<float>& send) {
  const std::size_t loop = buf.size();
  // Held length in samples, still fractional: at 5512.5 samples per step, two steps with gate 0.9
  // give 9922.5.
  const double held = note.steps * step_samples * voice.gate;
  // Cut to one loop so that a note cannot overlap its own start; the single subtraction that wraps
  // `at` below depends on this too.
  const double total = std::min<double>(held + in.release * rate, static_cast<double>(loop));
  // Rounded from the exact product for each note, so rounding errors do not add up along the loop.
  // The modulo covers a start that rounds up to the loop length; `loop` must not be zero.
  const std::size_t start = static_cast<std::size_t>(std::llround(note.start_step * step_samples)) % loop;
  // The release falls from the level actually reached, so a note let go during its attack does not
  // jump to the sustain level.
  const float release_level = EnvelopeAt(in, held / rate);
  const float gain = in.volume * voice.volume * note.velocity;
  // Noise notes clock their random values at a multiple of the note, so pitch sets the colour.
  const double base_inc = (in.wave == TuneWave::Noise ? note.frequency * 32.0 : note.frequency) / rate;
  // Cents to a ratio: 8 cents give about 1.0046, which puts the second oscillator at about 442 Hz
  // beside a 440 Hz note.
  const double detune_ratio = std::pow(2.0, in.detune / 1200.0);
  const double drop_decay = std::exp(-1.0 / (in.pitchDropTime * rate));
  // Coefficient of a one-pole low-pass. With 1.0 the filter simply returns its input, which is how
  // a cutoff of 0 leaves it open.
  const double lowpass = in.cutoff > 0.0f ? 1.0 - std::exp(-kTwoPi * in.cutoff / rate) : 1.0;
  Oscillator a, b;
  // Starts the second oscillator a quarter cycle away from the first, so the pair is not in step
  // at the attack.
  b.phase = 0.25;
  float held_a = 0.0f, held_b = 0.0f, filtered = 0.0f;
  double drop = in.pitchDrop;
  // The per-sample factor to the 16th power, because the drop is updated once per block of 16.
  const double drop_block = std::pow(drop_decay, 16.0);
  const std::size_t count = static_cast<std::size_t>(total);
  auto envelope = [&](std::size_t i) {
    if (static_cast<double>(i) < held) return EnvelopeAt(in, static_cast<double>(i) / rate);
    // With no release the note falls to zero at once instead of dividing by zero.
    const double r = in.release > 0.0f ? (i - held) / (in.release * rate) : 1.0;
    return release_level * static_cast<float>(std::max(0.0, 1.0 - r));
  };
  // Pitch and envelope move in blocks of 16 samples (0.4 ms): the envelope is interpolated
  // within a block, the pitch held, which is inaudible and keeps start-up rendering cheap.
  float env_now = 0.0f;
  // The envelope enters the first block at 0, so even an instrument without attack rises over 16
  // samples and does not click. The last block may be shorter.
  for (std::size_t block = 0; block < count; block += 16) {
    const std::size_t n = std::min<std::size_t>(16, count - block);
    const double t = static_cast<double>(block) / rate;
    double semis = drop;
    if (in.vibratoDepth > 0.0f && t > in.vibratoDelay) {
      // Fades the vibrato in over 0.15 s. Its sine is timed from the end of the delay and so
      // starts at 0, without a jump in pitch.
      const double ramp = std::min(1.0, (t - in.vibratoDelay) / 0.15);
      semis += in.vibratoDepth * ramp * std::sin(kTwoPi * in.vibratoRate * (t - in.vibratoDelay));
    }
    drop *= drop_block;
    // Half a cycle per sample is the highest pitch the rate can carry, and Blep counts on that
    // limit. Noise, clocked at 32 times the note, reaches it at about 689 Hz at 44100, so higher
    // notes share one colour.
    const double inc = std::min(0.5, base_inc * (semis != 0.0 ? std::exp2(semis / 12.0) : 1.0));
    const double inc2 = std::min(0.5, inc * detune_ratio);
    const float env_next = envelope(block + n);
    const float env_step = (env_next - env_now) / static_cast<float>(n);
    std::size_t at = start + block;
    if (at >= loop) at -= loop;
    for (std::size_t k = 0; k < n; ++k) {
      float s = a.Next(in.wave, inc, in.duty, noise, held_a);
      // Averaged, so a detuned pair is no louder at its peak than one oscillator.
      if (in.detune != 0.0f) s = 0.5f * (s + b.Next(in.wave, inc2, in.duty, noise, held_b));
      filtered += static_cast<float>(lowpass) * (s - filtered);
      const float out = filtered * env_now * gain;
      env_now += env_step;
      buf[at] += out;
      // The send gets the same sample after filter, envelope and gain, on top of the dry signal.
      if (voice.echo > 0.0f) send[at] += out * voice.echo;
      if (++at == loop) at = 0;
    }
  }
}

// Samples RenderNote will produce for the whole tune.
double RenderCost(const Tune& tune) {
  // Uses the same length rule as RenderNote, at a fixed 44100 Hz. At 5512.5 samples per step, a
  // two-step note with full gate and 0.05 s release costs 11025 + 2205 = 13230, twice that if
  // detuned. The loop length and the voices' notes must be filled in first.
  const double step_samples = TuneStepSeconds(tune) * 44100.0;
  const double loop = static_cast<double>(TuneLoopSamples(tune, 44100));
  double cost = 0.0;
  for (const TuneVoice& voice : tune.voices) {
    const TuneInstrument& in = tune.instruments[static_cast<std::size_t>(voice.instrument)];
    const double oscillators = in.detune != 0.0f ? 2.0 : 1.0;
    for (const TuneNote& n : voice.notes)
      cost += oscillators * std::min(n.steps * step_samples * voice.gate + in.release * 44100.0, loop);
  }
  return cost;
}

// Version, tempo, volume and echo. False when the version is one we cannot read.
bool ParseTuneHeader(const json& doc, const std::string& source, Tune& tune) {
  // A missing version is accepted; one that is present must be a number equal to 1.
  if (auto v = doc.find("version"); v != doc.end() && !(v->is_number() && v->get<double>() == 1.0)) {
    Error(source, "field \"version\"", "must be 1; the tune is refused");
    return false;
  }
  tune.tempo = Number(doc, "tempo", tune.tempo, 20.0f, 400.0f, source, "the");
  // Fractions are cut off, so 4.9 counts as 4. The minimum of 1, like that of the tempo, keeps
  // TuneStepSeconds from dividing by zero.
  tune.stepsPerBeat = static_cast<int>(Number(doc, "stepsPerBeat", 4.0f, 1.0f, 16.0f, source, "the"));
  tune.volume = Number(doc, "volume", tune.volume, 0.0f, 1.0f, source, "the");
  if (auto e = doc.find("echo"); e != doc.end()) {
    if (!e->is_object()) {
      Error(source, "field \"echo\"", "must be an object; no echo");
    } else {
      tune.echo.delay = Number(*e, "delay", 0.0f, 0.0f, 2.0f, source, "echo");
      // Kept below 1 so that each echo is weaker than the one before.
      tune.echo.feedback = Number(*e, "feedback", 0.0f, 0.0f, 0.9f, source, "echo");
      tune.echo.mix = Number(*e, "mix", 0.0f, 0.0f, 1.0f, source, "echo");
    }
  }
  return true;
}

// The named instruments, into the tune; returns each name's index.
std::map<std::string, int> ParseInstruments(const json& doc, const std::string& source, Tune& tune) {
  std::map<std::string, int> index;
  auto ins = doc.find("instruments");
  // With no instruments, each voice then fails its lookup and FillLoop refuses the tune.
  if (ins == doc.end() || !ins->is_object()) {
    Error(source, "field \"instruments\"", "must be an object of named instruments");
    return index;
  }
  for (auto it = ins->begin(); it != ins->end(); ++it) {
    if (tune.instruments.size() >= kMaxInstruments) {
      Error(source, "field \"instruments\"", "has more than " + std::to_string(kMaxInstruments) + "; the rest is ignored");
      break;
    }
    if (!it->is_object()) {
      Error(source, "instrument \"" + it.key() + "\"", "must be an object; ignored");
      continue;
    }
    // Taken before the push, so it is the position the instrument is about to get. Skipped entries
    // leave no gap.
    index[it.key()] = static_cast<int>(tune.instruments.size());
    tune.instruments.push_back(ParseInstrument(it.key(), *it, source));
  }
  return index;
}

// A voice's "sequence": named patterns, each perhaps transposed ("bass+5"), played one after another.
void ParseSequence(const json& seq, const json* patterns, int default_midi, Cycle& cycle, std::size_t& tokens,
                   const std::string& source, const std::string& where) {
  if (!seq.is_array()) {
    Error(source, where + " field \"sequence\"", "must be an array of pattern names");
    return;
  }
  // All items append to the same cycle: a 12-step "riff" named three times makes 36 steps. A
  // skipped item adds no steps, so what follows it moves earlier.
  for (const json& item : seq) {
    if (!item.is_string()) {
      Error(source, where + " field \"sequence\"", "holds a non-text item; ignored");
      continue;
    }
    auto [name, transpose] = SplitTranspose(item.get<std::string>());
    const json* pat = nullptr;
    if (patterns) {
      auto it = patterns->find(name);
      if (it != patterns->end() && it->is_string()) pat = &*it;
    }
    if (!pat) {
      Error(source, where + " field \"sequence\"", "names the unknown pattern \"" + name + "\"; skipped");
      continue;
    }
    ParsePattern(pat->get<std::string>(), transpose, default_midi, cycle, tokens, source,
                 where + " pattern \"" + name + "\"");
  }
}

// One voice with the cycle of notes it repeats; nothing when it is ignored (the reason is logged).
std::optional<std::pair<TuneVoice, Cycle>> ParseVoice(const json& v, const std::map<std::string, int>& instruments,
                                                      const json* patterns, const std::string& source,
                                                      const std::string& where) {
  if (!v.is_object()) {
    Error(source, where, "must be an object; ignored");
    return std::nullopt;
  }
  auto inst = v.find("instrument");
  // A missing, non-text or unknown name all end up as end(), so one test covers the three.
  auto named = inst != v.end() && inst->is_string() ? instruments.find(inst->get<std::string>()) : instruments.end();
  if (named == instruments.end()) {
    Error(source, where + " field \"instrument\"", "must name one of the instruments; the voice is ignored");
    return std::nullopt;
  }
  TuneVoice voice;
  voice.instrument = named->second;
  // May exceed 1 to lift a voice above the others; the final scaling in RenderTune still sets the
  // peak.
  voice.volume = Number(v, "volume", 1.0f, 0.0f, 4.0f, source, where);
  voice.gate = Number(v, "gate", 1.0f, 0.05f, 1.0f, source, where);
  voice.echo = Number(v, "echo", 0.0f, 0.0f, 1.0f, source, where);
  int default_midi = 60;
  if (auto p = v.find("pitch"); p != v.end()) {
    std::optional<int> m = p->is_string() ? ParseNoteName(p->get<std::string>()) : std::nullopt;
    if (m) default_midi = *m;
    else Error(source, where + " field \"pitch\"", "must be a note name such as \"C2\"; using C4");
  }
  Cycle cycle;
  std::size_t tokens = 0;
  if (auto n = v.find("notes"); n != v.end()) {
    if (n->is_string()) ParsePattern(n->get<std::string>(), 0, default_midi, cycle, tokens, source, where);
    else Error(source, where + " field \"notes\"", "must be a text of notes");
  }
  // Not an alternative to "notes": when both are present the sequence continues the same cycle
  // after them.
  if (auto seq = v.find("sequence"); seq != v.end())
    ParseSequence(*seq, patterns, default_midi, cycle, tokens, source, where);
  // FillLoop advances by this length, so a zero here would keep it looping forever. A voice of
  // rests alone has steps and is kept.
  if (cycle.steps == 0) {
    Error(source, where, "has no notes; ignored");
    return std::nullopt;
  }
  return std::make_pair(std::move(voice), std::move(cycle));
}

// The loop is as long as the longest cycle (within the cap); each voice repeats its own cycle until
// the loop is full. False when no voice has a note.
bool FillLoop(std::vector<std::pair<TuneVoice, Cycle>>& voices, const std::string& source, Tune& tune) {
  for (const auto& [voice, cycle] : voices) tune.loop_steps = std::max(tune.loop_steps, cycle.steps);
  // Needs the tempo and steps per beat already read from the header.
  const int max_steps = static_cast<int>(kMaxLoopSeconds / TuneStepSeconds(tune));
  if (tune.loop_steps > max_steps) {
    Error(source, "loop", "is longer than " + std::to_string(static_cast<int>(kMaxLoopSeconds)) + " s; cut short");
    tune.loop_steps = max_steps;
  }
  if (tune.loop_steps == 0) {
    LogError("Tune " + source + " has no notes to play");
    return false;
  }
  for (auto& [voice, cycle] : voices) {
    // With a loop of 16 steps and a cycle of 6, the copies start at 0, 6 and 12, and the last
    // keeps only notes that start before its step 4. Such a note keeps its full length and rings
    // on into the loop's start.
    for (int offset = 0; offset < tune.loop_steps; offset += cycle.steps) {
      for (const TuneNote& n : cycle.notes) {
        if (offset + n.start_step >= tune.loop_steps) break;
        TuneNote copy = n;
        copy.start_step += offset;
        voice.notes.push_back(copy);
      }
    }
    tune.voices.push_back(std::move(voice));
  }
  return true;
}

}  // namespace

std::optional<Tune> ParseTune(std::string_view text, const std::string& source) {
  std::optional<json> doc = ParseJsonObject(text, "Tune", source, {kMaxFileBytes, kMaxDepth});
  if (!doc) return std::nullopt;
  Tune tune;
  if (!ParseTuneHeader(*doc, source, tune)) return std::nullopt;
  const std::map<std::string, int> instruments = ParseInstruments(*doc, source, tune);

  // Points into `doc`, which must outlive the voice parsing. Patterns are optional, so null is
  // allowed and makes each sequence name unknown.
  const json* patterns = nullptr;
  if (auto p = doc->find("patterns"); p != doc->end()) {
    if (p->is_object()) patterns = &*p;
    else Error(source, "field \"patterns\"", "must be an object of named note texts");
  }
  auto vs = doc->find("voices");
  if (vs == doc->end() || !vs->is_array()) {
    Error(source, "field \"voices\"", "must be an array");
    return std::nullopt;
  }
  std::vector<std::pair<TuneVoice, Cycle>> voices;
  for (std::size_t vi = 0; vi < vs->size(); ++vi) {
    if (voices.size() >= kMaxVoices) {
      Error(source, "field \"voices\"", "has more than " + std::to_string(kMaxVoices) + "; the rest is ignored");
      break;
    }
    // The label is the zero-based position in the file, counting ignored voices, so a message
    // leads to the right entry.
    auto voice = ParseVoice((*vs)[vi], instruments, patterns, source, "voice " + std::to_string(vi));
    if (voice) voices.push_back(std::move(*voice));
  }
  if (!FillLoop(voices, source, tune)) return std::nullopt;

  // Has to come after FillLoop, because repeating a short cycle over a long loop is what
  // multiplies the cost.
  const double cost = RenderCost(tune);
  if (cost > kMaxRenderSamples) {
    std::ostringstream msg;
    msg << "Tune " << source << " would take " << cost / 1e6 << " million samples of notes to render, more than "
        << kMaxRenderSamples / 1e6 << " million; it is refused (fewer, shorter notes or a shorter loop)";
    LogError(msg.str());
    return std::nullopt;
  }
  return tune;
}

std::optional<Tune> LoadTune(const std::string& path) {
  std::optional<std::string> text = ReadCapped(path, kMaxFileBytes, "the tune");
  if (!text) return std::nullopt;
  return ParseTune(*text, path);
}

// Tempo 120 with 4 steps per beat gives 60 / 480 = 0.125 s.
double TuneStepSeconds(const Tune& tune) { return 60.0 / (tune.tempo * tune.stepsPerBeat); }

std::size_t TuneLoopSamples(const Tune& tune, int sample_rate) {
  // Rounded once for the whole loop, not per step: 16 steps of 0.125 s make 88200 samples at 44100
  // Hz.
  return static_cast<std::size_t>(std::llround(tune.loop_steps * TuneStepSeconds(tune) * sample_rate));
}

std::vector<float> RenderTune(const Tune& tune, int sample_rate) {
  const std::size_t loop = TuneLoopSamples(tune, sample_rate);
  std::vector<float> buf(loop, 0.0f);
  // RenderNote's modulo and the high-pass's look at the last sample both need a loop that is not
  // empty.
  if (loop == 0) return buf;
  std::vector<float> send(loop, 0.0f);
  const double step_samples = TuneStepSeconds(tune) * sample_rate;
  // A fixed seed makes repeated renders of a tune alike. The state runs on through all the notes,
  // so two equal drum hits differ, and reordering voices changes the noise.
  uint32_t noise = 0x9e3779b9u;
  for (const TuneVoice& voice : tune.voices) {
    if (voice.instrument < 0 || static_cast<std::size_t>(voice.instrument) >= tune.instruments.size()) continue;
    const TuneInstrument& in = tune.instruments[static_cast<std::size_t>(voice.instrument)];
    for (const TuneNote& note : voice.notes) RenderNote(in, voice, note, step_samples, sample_rate, noise, buf, send);
  }

  // Echo: a feedback delay on the voices' sends, run around the loop until it settles so
  // that its tail wraps into the start like everything else.
  const std::size_t delay = static_cast<std::size_t>(std::llround(tune.echo.delay * sample_rate));
  // The delay must be shorter than the loop, because the wrapped index below goes back past the
  // start only once.
  if (delay > 0 && delay < loop && tune.echo.mix > 0.0f) {
    std::vector<float> line = send;
    const float fb = tune.echo.feedback;
    for (int pass = 0; pass < 3; ++pass) {
      // The first `delay` samples take their feedback from the end of the loop as the previous
      // pass left it, the others from this pass. Repeating the pass carries the tail across the
      // seam.
      for (std::size_t i = 0; i < delay; ++i) line[i] = send[i] + fb * line[i + loop - delay];
      for (std::size_t i = delay; i < loop; ++i) line[i] = send[i] + fb * line[i - delay];
    }
    // Reads the line one delay back, so the mix gains only the echoes and not a second copy of the
    // direct sound.
    for (std::size_t i = 0; i < delay; ++i) buf[i] += tune.echo.mix * line[i + loop - delay];
    for (std::size_t i = delay; i < loop; ++i) buf[i] += tune.echo.mix * line[i - delay];
  }

  // Remove any DC (pulse waves carry some) with a high-pass that also runs around the loop.
  double mean = 0.0;
  for (float s : buf) mean += s;
  mean /= static_cast<double>(loop);
  for (float& s : buf) s -= static_cast<float>(mean);
  // Per-sample decay for a corner near 20 Hz, about 0.997 at 44100 Hz.
  const float r = static_cast<float>(std::exp(-kTwoPi * 20.0 / sample_rate));
  // The sample before the first is the last one of the loop, which keeps the filter continuous
  // over the seam.
  float prev_in = buf[loop - 1], prev_out = 0.0f;
  std::vector<float> hp(loop);
  // The first pass only brings the filter's state to what the loop's end leaves behind; the second
  // starts from it and overwrites the output.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < loop; ++i) {
      const float x = buf[i];
      prev_out = x - prev_in + r * prev_out;
      prev_in = x;
      hp[i] = prev_out;
    }
  }
  buf.swap(hp);

  // Comes last because echo and filter both change the peak. Instrument and voice volumes
  // therefore set only the balance, and the tune's volume sets the level. A silent loop is left
  // alone to avoid dividing by zero.
  float peak = 0.0f;
  for (float s : buf) peak = std::max(peak, std::fabs(s));
  if (peak > 0.0f) {
    const float scale = tune.volume / peak;
    for (float& s : buf) s *= scale;
  }
  return buf;
}

}  // namespace plat
