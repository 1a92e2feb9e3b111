#include "platform/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/audio/bakery.h"
#include "platform/audio/sfxr.h"
#include "platform/audio/tune.h"
#include "platform/core/json_file.h"
#include "platform/core/paths.h"
#include "platform/core/sdl_subsystems.h"
#include "platform/diag/log.h"
#include "platform/diag/trace.h"

namespace plat {
namespace {

constexpr std::size_t kMaxDefinitionBytes = 1024 * 1024;

Audio* g_current = nullptr;
bool g_said_no_device = false;

// Clips rendered in this run, shared by every audio system: a definition is synthesised
// once however many scenes (or tests) ask for it. Keyed by file and content.
std::map<std::string, std::shared_ptr<const Pcm>>& PcmCache() {
  static std::map<std::string, std::shared_ptr<const Pcm>> cache;
  return cache;
}

// A definition's clip is known by its file and its content.
std::string DefinitionKey(const std::string& path, const std::string& text) {
  return path + "#" + std::to_string(std::hash<std::string>{}(text));
}

std::shared_ptr<const Pcm> ToPcm(const std::vector<float>& samples) {
  auto pcm = std::make_shared<Pcm>(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float s = std::clamp(samples[i], -1.0f, 1.0f);
    (*pcm)[i] = static_cast<int16_t>(std::lround(s * 32767.0f));
  }
  return pcm;
}

// A clip name is a plain file name: nothing in the data may reach outside its folder.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.';
  });
}

// Samples in the format the mixer plays: its rate, sample format and channels.
using Mixed = std::vector<uint8_t>;
struct MixFormat {
  int rate = 0;
  Uint16 format = 0;
  int channels = 0;
};

// Clips longer than this (tunes, tens of seconds) are converted on the worker; a sound
// effect of a second or two costs microseconds and plays at once.
constexpr std::size_t kConvertInFrameSamples = 10 * Audio::kSampleRate;

// The clip converted as the mixer would convert it when loading a WAV of it (SDL's own
// converter), so the chunk made from it needs no work at all on the game thread.
std::shared_ptr<const Mixed> ConvertForMixer(const Pcm& pcm, const MixFormat& to) {
  SDL_AudioCVT cvt;
  const int need = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, Audio::kSampleRate, to.format, Uint8(to.channels), to.rate);
  if (need < 0) return nullptr;
  const std::size_t bytes = pcm.size() * sizeof(int16_t);
  auto out = std::make_shared<Mixed>(bytes * std::size_t(need ? cvt.len_mult : 1));
  std::memcpy(out->data(), pcm.data(), bytes);
  if (need) {
    cvt.buf = out->data();
    cvt.len = int(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) return nullptr;
    out->resize(std::size_t(cvt.len_cvt));
  }
  return out;
}

}  // namespace

struct Audio::Impl {
  struct Clip {
    std::string name;
    std::shared_ptr<const Pcm> pcm;  // empty while the worker is still making it
    Mix_Chunk* chunk = nullptr;
    std::size_t samples = 0;  // known before the samples are, so timing never waits for them
    std::string key;          // in PcmCache
    Bakery::Result pending;   // valid while the samples are being made
    Bakery::Recipe recipe;    // makes the samples; a tune nobody can hear waits until asked
    std::shared_ptr<const Mixed> mixed;  // the samples in the mixer's format; `chunk` plays them
    Bakery::Future<Mixed> mixing;        // valid while the worker converts them
    bool unmixable = false;              // the conversion or the mixer failed (reported)
  };
  struct Voice {
    std::string name;
    ClipId clip = kInvalidClip;
    float volume = 1.0f;
    bool loop = false;
    Group group = Group::Sfx;
    int channel = -1;
    bool playing = false;
    bool waiting = false;  // playing, with a device, until its clip's samples arrive
    bool fading_in = false;  // the mixer fades it in; its volume is set again when done
    double start_clock = 0.0;
  };

  bool device = false;
  bool sdl_audio = false;
  std::string sdl_audio_error;  // why SDL's audio system did not start
  MixFormat mix_format;  // while a device is open
  std::vector<Clip> clips;
  std::unordered_map<std::string, ClipId> clip_by_name;
  std::unordered_map<VoiceId, Voice> voices;
  VoiceId next_voice = 1;
  std::vector<int> free_channels;
  int used_channels = 0;
  int allocated_channels = 0;
  float sound_db = 0.0f;
  float music_db = 0.0f;
  float sound_volume_db = 0.0f;
  float music_volume_db = 0.0f;
  float sound_level_db = 0.0f;  // the mix (mixer.json)
  float music_level_db = 0.0f;
  double music_fade_in = 0.0;   // seconds
  double music_fade_out = 0.0;
  std::vector<int> tails;     // channels fading out a stopped tune, freed once silent
  bool music_held = false;
  double clock = 0.0;

  Voice* Find(VoiceId id, const char* op) {
    auto it = voices.find(id);
    if (it == voices.end()) {
      LogError(std::string("Audio: ") + op + " of an unknown voice " + std::to_string(id));
      return nullptr;
    }
    return &it->second;
  }
  const Clip* ClipOf(ClipId id) const {
    return id >= 0 && static_cast<std::size_t>(id) < clips.size() ? &clips[static_cast<std::size_t>(id)] : nullptr;
  }
  double Seconds(const Clip& c) const { return static_cast<double>(c.samples) / kSampleRate; }

  // Takes in the samples of a clip the worker has made; with `wait`, waits for them.
  bool Settle(Clip& c, bool wait) {
    if (c.pcm) return true;
    if (!c.pending.valid() && wait && c.recipe) c.pending = Bakery::Get().Bake(c.key, c.recipe);
    if (!c.pending.valid() || (!wait && !IsReady(c.pending))) return false;
    c.pcm = IsReady(c.pending) ? c.pending.get() : Bakery::Get().Take(c.key, c.pending);
    c.pending = {};
    PcmCache()[c.key] = c.pcm;
    return true;
  }
  // Has the clip's samples converted into the mixer's format: a long clip on the worker,
  // right behind its rendering when that is still queued.
  void QueueMix(Clip& c) {
    if (!device || c.chunk || c.mixed || c.mixing.valid()) return;
    const MixFormat to = mix_format;
    if (c.pcm) {
      if (c.pcm->size() <= kConvertInFrameSamples) return;  // converted when it is asked for
      c.mixing = Bakery::Get().Run<Mixed>([pcm = c.pcm, to] { return ConvertForMixer(*pcm, to); });
    } else if (c.pending.valid()) {
      // The worker takes its jobs in order: the samples are made when this job starts.
      c.mixing = Bakery::Get().Run<Mixed>([pending = c.pending, to] {
        const std::shared_ptr<const Pcm> pcm = pending.get();
        return pcm ? ConvertForMixer(*pcm, to) : nullptr;
      });
    }
  }
  // Makes the clip's mixer chunk, which needs its samples in the mixer's format; with
  // `wait`, waits for the worker's conversion.
  bool MakeChunk(Clip& c, bool wait) {
    if (c.chunk) return true;
    if (!device || c.unmixable || !Settle(c, wait)) return false;
    if (!c.mixed) {
      QueueMix(c);
      if (c.mixing.valid()) {
        if (!wait && !IsReady(c.mixing)) return false;
        c.mixed = c.mixing.get();
        c.mixing = {};
      } else {
        c.mixed = ConvertForMixer(*c.pcm, mix_format);
      }
      if (!c.mixed) {
        LogError("Audio: the clip " + c.name + " cannot be converted for the mixer: " + SDL_GetError());
        c.unmixable = true;
        return false;
      }
    }
    // The mixer plays the bytes where they are: no copy, no conversion here.
    c.chunk = Mix_QuickLoad_RAW(const_cast<Uint8*>(c.mixed->data()), static_cast<Uint32>(c.mixed->size()));
    if (!c.chunk) {
      LogError("Audio: the mixer refused the clip " + c.name + ": " + Mix_GetError());
      c.unmixable = true;
    }
    return c.chunk != nullptr;
  }
  // Whether a voice can start the clip now: with a device its chunk, without one its samples.
  bool Playable(const Clip& c) const { return device ? c.chunk != nullptr : c.pcm != nullptr; }
  bool MakePlayable(Clip& c, bool wait) { return device ? MakeChunk(c, wait) : Settle(c, wait); }
  // Before the device closes: the next one may want another format.
  void FreeChunk(Clip& c) {
    if (c.chunk) Mix_FreeChunk(c.chunk);
    c.chunk = nullptr;
    c.mixed = nullptr;
    c.mixing = {};
    c.unmixable = false;
  }
  // Starts the voice's clip on its channel.
  void Start(Voice& v) {
    v.waiting = false;
    Clip& clip = clips[static_cast<std::size_t>(v.clip)];
    if (!MakeChunk(clip, true)) return;
    ApplyVolume(v);
    const int fade_ms = v.group == Group::Music ? int(std::lround(music_fade_in * 1000)) : 0;
    v.fading_in = fade_ms > 0;
    const int started = v.fading_in ? Mix_FadeInChannel(v.channel, clip.chunk, v.loop ? -1 : 0, fade_ms)
                                   : Mix_PlayChannel(v.channel, clip.chunk, v.loop ? -1 : 0);
    if (started < 0) {
      LogError("Audio: cannot play \"" + v.name + "\": " + Mix_GetError());
      v.playing = false;
      return;
    }
    if (music_held && v.group == Group::Music) Mix_Pause(v.channel);
  }

  int ChannelVolume(const Voice& v) const {
    const bool music = v.group == Group::Music;
    const float gain = std::clamp(v.volume, 0.0f, 1.0f) * DbToGain(music ? music_db : sound_db) *
                       DbToGain(music ? music_volume_db : sound_volume_db) * DbToGain(music ? music_level_db : sound_level_db);
    return static_cast<int>(std::lround(gain * MIX_MAX_VOLUME));
  }
  void ApplyVolume(const Voice& v) {
    if (device && v.channel >= 0) Mix_Volume(v.channel, ChannelVolume(v));
  }
  // Each voice owns one mixer channel while a device is open; more are added as needed.
  bool EnsureChannel(Voice& v) {
    if (!device) return false;
    if (v.channel >= 0) return true;
    if (!free_channels.empty()) {
      v.channel = free_channels.back();
      free_channels.pop_back();
      return true;
    }
    if (used_channels >= allocated_channels) {
      const int want = std::max(16, allocated_channels * 2);
      allocated_channels = Mix_AllocateChannels(want);
      if (used_channels >= allocated_channels) {
        LogError("Audio: cannot allocate more mixer channels");
        return false;
      }
    }
    v.channel = used_channels++;
    return true;
  }
  bool Sounding(const Voice& v) const {
    if (!v.playing) return false;
    const Clip* c = ClipOf(v.clip);
    if (!c) return false;
    if (v.waiting) return true;
    if (device && v.channel >= 0) return Mix_Playing(v.channel) != 0;
    return v.loop || clock - v.start_clock < Seconds(*c);
  }
  // A sounding tune is not cut: its channel fades it out on its own and is freed once
  // silent, and the voice takes a fresh channel when it plays again.
  void Halt(Voice& v) {
    if (device && v.channel >= 0) {
      const int fade_ms = int(std::lround(music_fade_out * 1000));
      if (v.group == Group::Music && fade_ms > 0 && !music_held && Mix_Playing(v.channel) && !Mix_Paused(v.channel)) {
        // The mixer fades only what it hears: a tune that has only just begun fading in
        // (still at volume 0) is simply stopped.
        if (Mix_FadeOutChannel(v.channel, fade_ms) == 1) {
          tails.push_back(v.channel);
          v.channel = -1;
        } else {
          Mix_HaltChannel(v.channel);
        }
      } else {
        Mix_HaltChannel(v.channel);
      }
    }
    v.playing = false;
    v.waiting = false;
    v.fading_in = false;
  }
  void ReapTails() {
    auto silent = [](int ch) { return Mix_Playing(ch) == 0; };
    for (int ch : tails)
      if (silent(ch)) free_channels.push_back(ch);
    tails.erase(std::remove_if(tails.begin(), tails.end(), silent), tails.end());
  }
  void HaltTails() {
    for (int ch : tails) {
      Mix_HaltChannel(ch);
      free_channels.push_back(ch);
    }
    tails.clear();
  }
};

Audio::Audio() : impl_(std::make_unique<Impl>()) {}

Audio::~Audio() {
  Shutdown();
  if (g_current == this) g_current = nullptr;
}

Audio* Audio::Current() { return g_current; }

void Audio::StartSdlAudio() {
  if (impl_->sdl_audio) return;
  impl_->sdl_audio = StartSdlSubsystem(SDL_INIT_AUDIO);
  impl_->sdl_audio_error = impl_->sdl_audio ? "" : SDL_GetError();
}

bool Audio::Init(bool headless) {
  g_current = this;
  PrepareSoundEffects();
  LoadMix(AssetPath("mixer.json"));
  if (impl_->device) return true;
  std::string reason;
  if (headless) {
    reason = "headless mode";
  } else if (StartSdlAudio(); !impl_->sdl_audio) {
    reason = impl_->sdl_audio_error;
  } else {
    // When the mixer cannot open, SDL's audio stays initialised until Shutdown: quitting it
    // here would wait for its ALSA device thread to wake from a 100 ms sleep, on the way to
    // the first frame.
    if (Mix_OpenAudio(kSampleRate, AUDIO_S16SYS, 2, 1024) != 0)
      reason = Mix_GetError();
    else
      impl_->device = true;
  }
  if (!impl_->device) {
    if (!g_said_no_device) LogInfo("No audio device; sound is off: " + reason);
    g_said_no_device = true;
    return false;
  }
  impl_->allocated_channels = Mix_AllocateChannels(16);
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  impl_->mix_format = {rate, format, channels};
  for (Impl::Clip& c : impl_->clips) {
    if (!c.pcm && !c.pending.valid() && c.recipe) c.pending = Bakery::Get().Bake(c.key, c.recipe);
    impl_->QueueMix(c);
    if (c.pcm && !c.mixing.valid()) impl_->MakeChunk(c, false);
  }
  for (auto& [id, v] : impl_->voices) v.playing = false;  // the silent clock's plays do not carry over
  return true;
}

void Audio::Shutdown() {
  for (auto& [id, v] : impl_->voices) {
    v.playing = false;
    v.channel = -1;
  }
  impl_->free_channels.clear();
  impl_->tails.clear();
  impl_->used_channels = 0;
  impl_->allocated_channels = 0;
  if (impl_->device) {
    Mix_HaltChannel(-1);
    for (Impl::Clip& c : impl_->clips) impl_->FreeChunk(c);
    Mix_CloseAudio();
    impl_->device = false;
  }
  if (impl_->sdl_audio) StopSdlSubsystem(SDL_INIT_AUDIO);
  impl_->sdl_audio = false;
}

bool Audio::HasDevice() const { return impl_->device; }

ClipId Audio::LoadClip(const std::string& name) {
  if (auto it = impl_->clip_by_name.find(name); it != impl_->clip_by_name.end()) return it->second;
  if (!IsPlainName(name)) {
    LogError("Audio: \"" + name + "\" is not a valid sound name");
    return kInvalidClip;
  }
  namespace fs = std::filesystem;
  const std::string sfx_path = AssetPath("sounds/" + name + ".sfxj");
  const std::string tune_path = AssetPath("music/" + name + ".json");
  std::error_code ec;
  const bool is_sfx = fs::is_regular_file(sfx_path, ec);
  const bool is_tune = !is_sfx && fs::is_regular_file(tune_path, ec);
  if (!is_sfx && !is_tune) {
    LogError("Audio: no sound definition for \"" + name + "\" (looked for " + sfx_path + " and " + tune_path + ")");
    return kInvalidClip;
  }
  const std::string& path = is_sfx ? sfx_path : tune_path;
  std::string why;
  std::optional<std::string> read = ReadFileCapped(path, kMaxDefinitionBytes, why);
  if (!read) {
    LogError("Audio: cannot read the sound definition " + path + ": " + why);
    return kInvalidClip;
  }
  const std::string& text = *read;
  const std::string key = DefinitionKey(path, text);
  std::shared_ptr<const Pcm> pcm;
  Bakery::Result pending;
  Bakery::Recipe recipe;
  std::size_t samples = 0;
  if (auto it = PcmCache().find(key); it != PcmCache().end()) {
    pcm = it->second;
  } else if (auto baked = Bakery::Get().Find(key); baked && (is_sfx || IsReady(*baked))) {
    // A sound effect is short and was queued at start: take it, waiting if it must.
    pcm = Bakery::Get().Take(key, *baked);
    if (pcm && pcm->empty()) pcm = nullptr;  // made nothing: read it again below, and say so
  }
  if (!pcm) {
    if (is_sfx) {
      std::optional<SfxrParams> p = ParseSfxj(text, path);
      if (!p) return kInvalidClip;
      pcm = ToPcm(SynthesizeSfxr(*p));
    } else {
      // A tune is long: the worker renders it while the game goes on; its length is known now.
      std::optional<Tune> t = ParseTune(text, path);
      if (!t) return kInvalidClip;
      samples = TuneLoopSamples(*t, kSampleRate);
      recipe = [tune = *t] { return ToPcm(RenderTune(tune, kSampleRate)); };
      // Without a device nobody hears it: it is rendered only if its samples are asked for.
      if (samples > 0 && impl_->device) pending = Bakery::Get().Bake(key, recipe);
      if (auto baked = Bakery::Get().Find(key)) pending = *baked;
    }
    if (pcm ? pcm->empty() : samples == 0) {
      LogError("Audio: the sound definition " + path + " makes no sound");
      return kInvalidClip;
    }
    if (pcm) PcmCache()[key] = pcm;
  }
  Impl::Clip clip{name, pcm, nullptr, pcm ? pcm->size() : samples, key, pending, pcm ? nullptr : recipe, nullptr, {}, false};
  // A sound effect is ready to play at once; a tune is converted on the worker.
  impl_->QueueMix(clip);
  if (pcm && !clip.mixing.valid()) impl_->MakeChunk(clip, false);
  const ClipId id = static_cast<ClipId>(impl_->clips.size());
  impl_->clips.push_back(std::move(clip));
  impl_->clip_by_name[name] = id;
  return id;
}

std::string Audio::ClipName(ClipId clip) const {
  const Impl::Clip* c = impl_->ClipOf(clip);
  return c ? c->name : std::string();
}

double Audio::ClipSeconds(ClipId clip) const {
  const Impl::Clip* c = impl_->ClipOf(clip);
  return c ? impl_->Seconds(*c) : 0.0;
}

const std::vector<int16_t>* Audio::ClipSamples(ClipId clip) const {
  if (!impl_->ClipOf(clip)) return nullptr;
  Impl::Clip& c = impl_->clips[static_cast<std::size_t>(clip)];
  impl_->Settle(c, true);
  return c.pcm.get();
}

namespace {
// The keys of the sound effects queued at start, for SettleSoundEffects.
std::vector<std::string>& QueuedEffects() {
  static std::vector<std::string> keys;
  return keys;
}
}  // namespace

void Audio::SettleSoundEffects() {
  for (const std::string& key : QueuedEffects())
    if (auto baked = Bakery::Get().Find(key)) Bakery::Get().Take(key, *baked);
}

void Audio::PrepareSoundEffects() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(AssetPath("sounds"), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".sfxj") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // Keyed as LoadClip keys it, so the clip is found by whichever name reaches it.
    const std::string path = AssetPath("sounds/" + file.filename().string());
    std::string why;
    const std::optional<std::string> read = ReadFileCapped(path, kMaxDefinitionBytes, why);
    if (!read) continue;  // reported when it is loaded
    const std::string& text = *read;
    const std::string key = DefinitionKey(path, text);
    if (PcmCache().count(key)) continue;
    std::optional<SfxrParams> p;
    {
      QuietLog quiet;  // a broken definition is reported when it is loaded, as ever
      p = ParseSfxj(text, path);
    }
    if (!p) continue;
    Bakery::Get().Bake(key, [params = *p] { return ToPcm(SynthesizeSfxr(params)); });
    if (std::find(QueuedEffects().begin(), QueuedEffects().end(), key) == QueuedEffects().end())
      QueuedEffects().push_back(key);
  }
}

VoiceId Audio::CreateVoice(const std::string& name) {
  const VoiceId id = impl_->next_voice++;
  impl_->voices[id].name = name;
  return id;
}

void Audio::DestroyVoice(VoiceId voice) {
  Impl::Voice* v = impl_->Find(voice, "destroy");
  if (!v) return;
  impl_->Halt(*v);
  if (v->channel >= 0) impl_->free_channels.push_back(v->channel);
  impl_->voices.erase(voice);
}

void Audio::SetName(VoiceId voice, const std::string& name) {
  if (Impl::Voice* v = impl_->Find(voice, "naming")) v->name = name;
}

void Audio::SetClip(VoiceId voice, ClipId clip) {
  Impl::Voice* v = impl_->Find(voice, "setting the clip");
  if (!v) return;
  if (clip != kInvalidClip && !impl_->ClipOf(clip)) {
    LogError("Audio: voice \"" + v->name + "\" was given an unknown clip " + std::to_string(clip));
    clip = kInvalidClip;
  }
  if (v->clip != clip) impl_->Halt(*v);
  v->clip = clip;
}

void Audio::SetVolume(VoiceId voice, float volume) {
  Impl::Voice* v = impl_->Find(voice, "setting the volume");
  if (!v) return;
  v->volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  impl_->ApplyVolume(*v);
}

void Audio::SetLoop(VoiceId voice, bool loop) {
  if (Impl::Voice* v = impl_->Find(voice, "setting the loop")) v->loop = loop;
}

void Audio::SetGroup(VoiceId voice, Group group) {
  Impl::Voice* v = impl_->Find(voice, "setting the group");
  if (!v) return;
  v->group = group;
  impl_->ApplyVolume(*v);
}

void Audio::Play(VoiceId voice) {
  Impl::Voice* v = impl_->Find(voice, "play");
  if (!v) return;
  Trace::Emit("sound", {{"op", "play"}, {"name", v->name}});
  impl_->Halt(*v);
  const Impl::Clip* c = impl_->ClipOf(v->clip);
  if (!c) return;  // nothing to sound; the missing clip was reported when it was loaded
  v->playing = true;
  v->start_clock = impl_->clock;
  if (!impl_->EnsureChannel(*v)) return;
  if (!impl_->MakePlayable(impl_->clips[static_cast<std::size_t>(v->clip)], false)) {
    v->waiting = true;  // starts when the worker has made the clip (Advance)
    impl_->ApplyVolume(*v);
    return;
  }
  impl_->Start(*v);
}

void Audio::Stop(VoiceId voice) {
  Impl::Voice* v = impl_->Find(voice, "stop");
  if (!v) return;
  Trace::Emit("sound", {{"op", "stop"}, {"name", v->name}});
  impl_->Halt(*v);
}

bool Audio::IsPlaying(VoiceId voice) const {
  auto it = impl_->voices.find(voice);
  return it != impl_->voices.end() && impl_->Sounding(it->second);
}

int Audio::VoiceCount() const { return static_cast<int>(impl_->voices.size()); }

void Audio::Advance(double seconds) {
  if (!impl_->device && std::isfinite(seconds) && seconds > 0.0) impl_->clock += seconds;
  if (impl_->device) {
    impl_->ReapTails();
    // The mixer ends a fade-in at the volume the voice had when it started: a change made
    // meanwhile (a slider, a switch) is applied now.
    for (auto& [id, v] : impl_->voices)
      if (v.fading_in && v.channel >= 0 && Mix_FadingChannel(v.channel) == MIX_NO_FADING) {
        v.fading_in = false;
        impl_->ApplyVolume(v);
      }
  }
  bool arrived = false;
  for (Impl::Clip& c : impl_->clips)
    if (!impl_->Playable(c) && impl_->MakePlayable(c, false)) arrived = true;
  if (!arrived) return;
  for (auto& [id, v] : impl_->voices)
    if (v.waiting && impl_->Playable(impl_->clips[static_cast<std::size_t>(v.clip)])) impl_->Start(v);
}

void Audio::HoldMusic(bool held) {
  if (held == impl_->music_held) return;
  impl_->music_held = held;
  if (!impl_->device) return;
  if (held) impl_->HaltTails();
  for (auto& [id, v] : impl_->voices) {
    if (v.group != Group::Music || v.channel < 0) continue;
    if (held)
      Mix_Pause(v.channel);
    else
      Mix_Resume(v.channel);
  }
}

bool Audio::MusicHeld() const { return impl_->music_held; }

namespace {
constexpr const char* kParameterNames = "it has \"sound\", \"music\", \"sound_volume\" and \"music_volume\"";
}  // namespace

void Audio::SetMixerParameter(const std::string& name, float db) {
  float* target = name == "sound"          ? &impl_->sound_db
                  : name == "music"        ? &impl_->music_db
                  : name == "sound_volume" ? &impl_->sound_volume_db
                  : name == "music_volume" ? &impl_->music_volume_db
                                           : nullptr;
  if (!target) {
    LogError("Audio: the mixer has no parameter \"" + name + "\" (" + kParameterNames + ")");
    return;
  }
  if (std::isnan(db)) {
    LogError("Audio: mixer parameter \"" + name + "\" was set to a value that is not a number; ignored");
    return;
  }
  const float value = std::clamp(db, kSilentDb, 0.0f);
  if (value == *target) return;  // set every frame by the settings page: only changes count
  *target = value;
  Trace::Emit("mixer", {{"parameter", name}, {"db", value}, {"gain", DbToGain(value)}});
  const Group group = name.rfind("sound", 0) == 0 ? Group::Sfx : Group::Music;
  for (auto& [id, v] : impl_->voices) {
    if (v.group == group) impl_->ApplyVolume(v);
  }
}

float Audio::GetMixerParameter(const std::string& name) const {
  if (name == "sound") return impl_->sound_db;
  if (name == "music") return impl_->music_db;
  if (name == "sound_volume") return impl_->sound_volume_db;
  if (name == "music_volume") return impl_->music_volume_db;
  LogError("Audio: the mixer has no parameter \"" + name + "\" (" + kParameterNames + ")");
  return 0.0f;
}

bool Audio::LoadMix(const std::string& path) {
  SetGroupLevel(Group::Sfx, 0.0f);
  SetGroupLevel(Group::Music, 0.0f);
  SetMusicFades(0.0, 0.0);
  nlohmann::json data;
  std::string why;
  if (!ReadJsonFile(path, data, &why) || !data.is_object()) {
    LogError("Audio: the mix " + path + " is unreadable (" + (why.empty() ? "not an object" : why) +
             "); every group plays at 0 dB and tunes change without fades");
    return false;
  }
  auto number = [&](const nlohmann::json& j, const std::string& field, double lo, double hi, double& out) {
    if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < lo || j.get<double>() > hi) {
      LogError("Audio: the mix " + path + ": \"" + field + "\" must be a number from " + std::to_string(int(lo)) +
               " to " + std::to_string(int(hi)) + "; it is ignored");
      return false;
    }
    out = j.get<double>();
    return true;
  };
  bool ok = true;
  const nlohmann::json levels = data.value("levels_db", nlohmann::json::object());
  if (!levels.is_object()) {
    LogError("Audio: the mix " + path + ": \"levels_db\" must be an object of group levels");
    ok = false;
  } else {
    for (const auto& [group, value] : levels.items()) {
      double db = 0;
      if (group != "sound" && group != "music") {
        LogError("Audio: the mix " + path + " names a group \"" + group + "\" (the groups are \"sound\" and \"music\")");
        ok = false;
      } else if (number(value, "levels_db." + group, kSilentDb, 0, db)) {
        SetGroupLevel(group == "sound" ? Group::Sfx : Group::Music, float(db));
      } else {
        ok = false;
      }
    }
  }
  double fade_in = 0, fade_out = 0;
  if (data.contains("music_fade_in_seconds") && !number(data["music_fade_in_seconds"], "music_fade_in_seconds", 0, 10, fade_in)) ok = false;
  if (data.contains("music_fade_out_seconds") && !number(data["music_fade_out_seconds"], "music_fade_out_seconds", 0, 10, fade_out)) ok = false;
  SetMusicFades(fade_in, fade_out);
  return ok;
}

float Audio::GroupLevel(Group group) const { return group == Group::Music ? impl_->music_level_db : impl_->sound_level_db; }

void Audio::SetGroupLevel(Group group, float db) {
  if (std::isnan(db)) return;
  (group == Group::Music ? impl_->music_level_db : impl_->sound_level_db) = std::clamp(db, kSilentDb, 0.0f);
  for (auto& [id, v] : impl_->voices)
    if (v.group == group) impl_->ApplyVolume(v);
}

void Audio::SetMusicFades(double in_seconds, double out_seconds) {
  auto clean = [](double s) { return std::isfinite(s) ? std::clamp(s, 0.0, 10.0) : 0.0; };
  impl_->music_fade_in = clean(in_seconds);
  impl_->music_fade_out = clean(out_seconds);
}

double Audio::MusicFadeInSeconds() const { return impl_->music_fade_in; }
double Audio::MusicFadeOutSeconds() const { return impl_->music_fade_out; }
int Audio::MusicTails() const { return int(impl_->tails.size()); }

float Audio::DbToGain(float db) {
  if (std::isnan(db) || db <= kSilentDb) return 0.0f;
  return std::min(1.0f, std::pow(10.0f, db / 20.0f));
}

int Audio::EffectiveChannelVolume(VoiceId voice) const {
  auto it = impl_->voices.find(voice);
  return it == impl_->voices.end() ? 0 : impl_->ChannelVolume(it->second);
}

}  // namespace plat
