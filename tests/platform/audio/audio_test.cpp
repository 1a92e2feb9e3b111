#include "platform/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/diag/log.h"
#include "platform/diag/trace.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

struct LogCapture {
  std::vector<std::pair<LogLevel, std::string>> lines;
  LogCapture() {
    SetLogToStderr(false);
    SetLogListener([this](LogLevel level, std::string_view msg) { lines.emplace_back(level, std::string(msg)); });
  }
  ~LogCapture() {
    SetLogListener(nullptr);
    SetLogToStderr(true);
  }
  int Count(LogLevel level, const std::string& part) const {
    int n = 0;
    for (const auto& [l, m] : lines) n += l == level && m.find(part) != std::string::npos;
    return n;
  }
};

// Points the data folder at `dir` while it lives.
struct AssetsAt {
  std::string old;
  bool had;
  explicit AssetsAt(const std::string& dir) {
    const char* o = std::getenv("GLOOMRUN_ASSETS");
    had = o != nullptr;
    if (o) old = o;
    setenv("GLOOMRUN_ASSETS", dir.c_str(), 1);
  }
  ~AssetsAt() {
    if (had) setenv("GLOOMRUN_ASSETS", old.c_str(), 1);
    else unsetenv("GLOOMRUN_ASSETS");
  }
};

std::vector<nlohmann::json> SoundTrace(const std::string& path) {
  std::vector<nlohmann::json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line);
    if (j["kind"] == "sound") out.push_back({{"op", j["op"]}, {"name", j["name"]}});
  }
  return out;
}

TEST(AudioMixer, DecibelsMapToGain) {
  struct Case {
    float db, gain;
  } cases[] = {{0.0f, 1.0f}, {-6.0206f, 0.5f}, {-20.0f, 0.1f}, {-40.0f, 0.01f},
               {-80.0f, 0.0f}, {-120.0f, 0.0f}, {NAN, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(Audio::DbToGain(c.db), c.gain, 1e-4) << c.db;
  EXPECT_GT(Audio::DbToGain(-79.0f), 0.0f);  // only -80 and below is silence
}

TEST(AudioMixer, GroupParametersSetTheChannelVolumesOfTheirGroupOnly) {
  Audio audio;
  LogCapture log;
  audio.Init(true);
  audio.SetGroupLevel(Group::Sfx, 0.0f);  // a flat mix: the parameters alone
  audio.SetGroupLevel(Group::Music, 0.0f);
  const VoiceId sfx = audio.CreateVoice("Coin_1");
  const VoiceId music = audio.CreateVoice("Theme");
  audio.SetGroup(music, Group::Music);
  audio.SetVolume(sfx, 0.5f);
  EXPECT_EQ(audio.EffectiveChannelVolume(sfx), 64);
  EXPECT_EQ(audio.EffectiveChannelVolume(music), 128);

  audio.SetMixerParameter("sound", -80.0f);
  EXPECT_EQ(audio.EffectiveChannelVolume(sfx), 0);
  EXPECT_EQ(audio.EffectiveChannelVolume(music), 128);
  EXPECT_FLOAT_EQ(audio.GetMixerParameter("sound"), -80.0f);

  audio.SetMixerParameter("music", -6.0206f);
  EXPECT_EQ(audio.EffectiveChannelVolume(music), 64);
  audio.SetMixerParameter("sound", 0.0f);
  EXPECT_EQ(audio.EffectiveChannelVolume(sfx), 64);
  // Moving a voice to the other group takes that group's level.
  audio.SetGroup(sfx, Group::Music);
  EXPECT_EQ(audio.EffectiveChannelVolume(sfx), 32);

  // Out of range is kept in range; an unknown name is reported and changes nothing.
  audio.SetMixerParameter("music", 12.0f);
  EXPECT_FLOAT_EQ(audio.GetMixerParameter("music"), 0.0f);
  audio.SetMixerParameter("music", -300.0f);
  EXPECT_FLOAT_EQ(audio.GetMixerParameter("music"), -80.0f);
  const int before = log.Count(LogLevel::Error, "Music");
  audio.SetMixerParameter("Music", -10.0f);
  EXPECT_EQ(log.Count(LogLevel::Error, "Music"), before + 1);
  EXPECT_FLOAT_EQ(audio.GetMixerParameter("music"), -80.0f);
  const int unknown = log.Count(LogLevel::Error, "no parameter");
  audio.GetMixerParameter("volume");
  EXPECT_EQ(log.Count(LogLevel::Error, "no parameter"), unknown + 1);
}

// A group's gain is its switch, its slider and its level in the mix, one on top of the other;
// a switch that is off silences the group whatever the slider and the level say.
TEST(AudioMixer, SwitchSliderAndMixLevelMultiply) {
  Audio audio;
  audio.Init(true);
  const VoiceId sfx = audio.CreateVoice("sfx");
  const VoiceId music = audio.CreateVoice("music");
  audio.SetGroup(music, Group::Music);
  struct Case {
    const char* what;
    float sound, sound_volume, sound_level, music, music_volume, music_level;
    int sfx_volume, music_volume_out;
  } cases[] = {
      {"flat", 0, 0, 0, 0, 0, 0, 128, 128},
      {"music under the effects", 0, 0, 0, 0, 0, -6.0206f, 128, 64},
      {"sliders at half", 0, -6.0206f, 0, 0, -6.0206f, -6.0206f, 64, 32},
      {"switch off, slider full", -80, 0, 0, -80, 0, -6.0206f, 0, 0},
      {"switch on, slider silent", 0, -80, 0, 0, -80, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    audio.SetMixerParameter("sound", c.sound);
    audio.SetMixerParameter("sound_volume", c.sound_volume);
    audio.SetGroupLevel(Group::Sfx, c.sound_level);
    audio.SetMixerParameter("music", c.music);
    audio.SetMixerParameter("music_volume", c.music_volume);
    audio.SetGroupLevel(Group::Music, c.music_level);
    EXPECT_EQ(audio.EffectiveChannelVolume(sfx), c.sfx_volume);
    EXPECT_EQ(audio.EffectiveChannelVolume(music), c.music_volume_out);
  }
}

// The mix comes from data; a damaged file is reported, named, and leaves the mix flat.
TEST(AudioMixer, TheMixIsReadFromDataAndADamagedOneIsReported) {
  const fs::path dir = fs::temp_directory_path() / ("gloomrun-mix-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    float music_db;
    double fade_in;
  } cases[] = {
      {"levels and fades", R"({"levels_db": {"sound": -2, "music": -9}, "music_fade_in_seconds": 1.5})", true, -9, 1.5},
      {"not json", "{levels", false, 0, 0},
      {"a level out of range", R"({"levels_db": {"music": 6}})", false, 0, 0},
      {"an unknown group", R"({"levels_db": {"voices": -3, "music": -4}})", false, -4, 0},
      {"a fade that is no number", R"({"levels_db": {"music": -4}, "music_fade_in_seconds": "slow"})", false, -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "mixer.json").string();
    { std::ofstream(path) << c.text; }
    Audio audio;
    LogCapture log;
    EXPECT_EQ(audio.LoadMix(path), c.ok);
    EXPECT_FLOAT_EQ(audio.GroupLevel(Group::Music), c.music_db);
    EXPECT_DOUBLE_EQ(audio.MusicFadeInSeconds(), c.fade_in);
    EXPECT_EQ(log.Count(LogLevel::Error, path) > 0, !c.ok);
  }
  Audio audio;
  LogCapture log;
  EXPECT_FALSE(audio.LoadMix((dir / "absent.json").string()));
  EXPECT_EQ(log.Count(LogLevel::Error, "absent.json"), 1);
  fs::remove_all(dir);
}

TEST(AudioClips, LoadByNameOnceAndReportWhatIsMissingOrBroken) {
  AssetsAt assets(GLOOMRUN_SOURCE_ASSETS);
  Audio audio;
  LogCapture log;
  audio.Init(true);
  const ClipId coin = audio.LoadClip("Coin_1");
  ASSERT_NE(coin, kInvalidClip);
  EXPECT_EQ(audio.LoadClip("Coin_1"), coin);  // cached
  EXPECT_EQ(audio.ClipName(coin), "Coin_1");
  EXPECT_NEAR(audio.ClipSeconds(coin), audio.ClipSamples(coin)->size() / 44100.0, 1e-9);
  const ClipId theme = audio.LoadClip("Theme");  // a tune from music/
  ASSERT_NE(theme, kInvalidClip);
  EXPECT_GT(audio.ClipSeconds(theme), 20.0);
  // A tune is rendered off the frame: its length is known at once, and its samples, once
  // asked for, are the whole loop.
  const double theme_seconds = audio.ClipSeconds(theme);
  ASSERT_NE(audio.ClipSamples(theme), nullptr);
  EXPECT_NEAR(audio.ClipSamples(theme)->size() / 44100.0, theme_seconds, 1e-9);
  EXPECT_GT(*std::max_element(audio.ClipSamples(theme)->begin(), audio.ClipSamples(theme)->end()), 1000)
      << "the loop sounds";

  EXPECT_EQ(audio.LoadClip("No_Such_Sound"), kInvalidClip);
  EXPECT_EQ(log.Count(LogLevel::Error, "No_Such_Sound.sfxj"), 1);
  for (const char* bad : {"../sounds/Coin_1", "/etc/passwd", "", "a/b"}) {
    EXPECT_EQ(audio.LoadClip(bad), kInvalidClip) << bad;
  }
  EXPECT_EQ(log.Count(LogLevel::Error, "not a valid sound name"), 4);
}

TEST(AudioClips, ABrokenDefinitionIsReportedByFile) {
  const fs::path dir = fs::temp_directory_path() / ("gloomrun_audio_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sounds");
  fs::create_directories(dir / "music");
  std::ofstream(dir / "sounds" / "Bad.sfxj") << "{\"version\": 1, \"properties\": {";
  std::ofstream(dir / "music" / "Silent.json") << "{\"instruments\": {}, \"voices\": []}";
  {
    AssetsAt assets(dir.string());
    Audio audio;
    LogCapture log;
    audio.Init(true);
    EXPECT_EQ(audio.LoadClip("Bad"), kInvalidClip);
    EXPECT_EQ(log.Count(LogLevel::Error, "Bad.sfxj"), 1);
    EXPECT_EQ(audio.LoadClip("Silent"), kInvalidClip);
    EXPECT_GE(log.Count(LogLevel::Error, "Silent.json"), 1);
    // A voice with no clip can still be played and stopped: it just makes no sound.
    const VoiceId v = audio.CreateVoice("Bad");
    audio.SetClip(v, kInvalidClip);
    audio.Play(v);
    EXPECT_FALSE(audio.IsPlaying(v));
    audio.Stop(v);
  }
  fs::remove_all(dir);
}

TEST(AudioVoices, WithoutADeviceVoicesKeepTheirStateAndTheTraceRecordsPlaysAndStops) {
  AssetsAt assets(GLOOMRUN_SOURCE_ASSETS);
  const std::string trace_path = (fs::temp_directory_path() / ("gloomrun_audio_trace_" + std::to_string(::getpid()))).string();
  ASSERT_TRUE(Trace::Open(trace_path));
  {
    Audio audio;
    LogCapture log;
    EXPECT_FALSE(audio.Init(true));
    EXPECT_FALSE(audio.HasDevice());
    EXPECT_EQ(Audio::Current(), &audio);
    EXPECT_FALSE(audio.Init(true));
    EXPECT_LE(log.Count(LogLevel::Info, "No audio device"), 1);  // said once at most

    const VoiceId coin = audio.CreateVoice("Coin_1");
    const ClipId coin_clip = audio.LoadClip("Coin_1");
    audio.SetClip(coin, coin_clip);
    const VoiceId theme = audio.CreateVoice();
    audio.SetName(theme, "Theme");
    audio.SetClip(theme, audio.LoadClip("Theme"));
    audio.SetLoop(theme, true);
    audio.SetGroup(theme, Group::Music);

    EXPECT_FALSE(audio.IsPlaying(coin));
    audio.Stop(coin);  // not playing: no effect
    EXPECT_FALSE(audio.IsPlaying(coin));

    audio.Play(theme);
    audio.Play(coin);
    EXPECT_TRUE(audio.IsPlaying(coin));
    const double length = audio.ClipSeconds(coin_clip);
    ASSERT_GT(length, 0.05);
    audio.Advance(length * 0.75);
    audio.Play(coin);  // restarts: sounds a full length from now
    audio.Advance(length * 0.75);
    EXPECT_TRUE(audio.IsPlaying(coin));
    audio.Advance(length * 0.5);
    EXPECT_FALSE(audio.IsPlaying(coin));  // over
    audio.Advance(100.0);
    EXPECT_TRUE(audio.IsPlaying(theme));  // loops until stopped
    audio.Stop(theme);
    EXPECT_FALSE(audio.IsPlaying(theme));

    audio.DestroyVoice(coin);
    EXPECT_FALSE(audio.IsPlaying(coin));
    audio.Play(coin);  // a destroyed voice is reported, not played
    EXPECT_EQ(log.Count(LogLevel::Error, "unknown voice"), 1);
    EXPECT_EQ(audio.VoiceCount(), 1);
  }
  EXPECT_EQ(Audio::Current(), nullptr);
  Trace::Close();
  const std::vector<nlohmann::json> expected = {
      {{"op", "stop"}, {"name", "Coin_1"}}, {{"op", "play"}, {"name", "Theme"}}, {{"op", "play"}, {"name", "Coin_1"}},
      {{"op", "play"}, {"name", "Coin_1"}}, {{"op", "stop"}, {"name", "Theme"}}};
  EXPECT_EQ(SoundTrace(trace_path), expected);
  fs::remove(trace_path);
}

// Runs with the dummy audio driver, which mixes in real time without a sound card.
class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!audio_.Init(false)) GTEST_SKIP() << "the dummy audio driver is not available";
    // The mixer marks a paused channel with the time of the pause: in SDL's first millisecond
    // that is 0, which reads as not paused.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
  }
  AssetsAt assets_{GLOOMRUN_SOURCE_ASSETS};
  Audio audio_;
};

TEST_F(AudioDevice, AVoiceNeverSoundsTwiceAndStopsWhenAsked) {
  ASSERT_TRUE(audio_.HasDevice());
  const VoiceId coin = audio_.CreateVoice("Coin_1");
  audio_.SetClip(coin, audio_.LoadClip("Collapse_1"));  // over a second long
  const VoiceId pain = audio_.CreateVoice("Pain_1");
  audio_.SetClip(pain, audio_.LoadClip("Pain_1"));
  audio_.Play(coin);
  audio_.Play(coin);
  audio_.Play(coin);
  EXPECT_TRUE(audio_.IsPlaying(coin));
  EXPECT_EQ(Mix_Playing(-1), 1);  // restarted, not layered
  audio_.Play(pain);
  EXPECT_EQ(Mix_Playing(-1), 2);
  audio_.Stop(coin);
  EXPECT_FALSE(audio_.IsPlaying(coin));
  audio_.Stop(coin);
  EXPECT_FALSE(audio_.IsPlaying(coin));

  // Many voices get channels of their own.
  std::vector<VoiceId> many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(audio_.CreateVoice("v" + std::to_string(i)));
    audio_.SetClip(many.back(), audio_.LoadClip("Collapse_1"));
    audio_.Play(many.back());
  }
  for (VoiceId v : many) EXPECT_TRUE(audio_.IsPlaying(v));
  for (VoiceId v : many) audio_.DestroyVoice(v);
  audio_.Stop(pain);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

// A tune still rendering on the worker: the voice counts as playing at once and sounds on the
// mixer once its samples arrive, without the frame waiting for them.
TEST_F(AudioDevice, ATuneThatIsStillRenderingStartsWhenItArrives) {
  const VoiceId music = audio_.CreateVoice("music");
  audio_.SetGroup(music, Group::Music);
  audio_.SetLoop(music, true);
  audio_.SetClip(music, audio_.LoadClip("Theme_Hell"));
  audio_.Play(music);
  EXPECT_TRUE(audio_.IsPlaying(music));
  for (int i = 0; i < 500 && Mix_Playing(-1) == 0; ++i) {
    SDL_Delay(10);
    audio_.Advance(0.01);
  }
  EXPECT_EQ(Mix_Playing(-1), 1) << "the tune reached the mixer";
  EXPECT_TRUE(audio_.IsPlaying(music));
  audio_.Stop(music);
  EXPECT_FALSE(audio_.IsPlaying(music));
}

// A change of tune is a crossfade, not a cut: the tune whose voice stopped or went with its
// scene fades out on its own channel while the next one fades in; sound effects stop at once.
TEST_F(AudioDevice, ATuneThatStopsFadesOutUnderTheNextOne) {
  audio_.SetMusicFades(0.3, 5.0);  // a fade-out far longer than the checks take
  auto tune = [this](const char* name) {
    const VoiceId v = audio_.CreateVoice(name);
    audio_.SetGroup(v, Group::Music);
    audio_.SetLoop(v, true);
    audio_.SetClip(v, audio_.LoadClip("Theme"));
    return v;
  };
  auto fading = [](Mix_Fading how) {
    int n = 0;
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch) n += Mix_Playing(ch) && Mix_FadingChannel(ch) == how;
    return n;
  };
  // Plays a tune and waits for it to reach the mixer (it renders on the worker first).
  auto start = [this](VoiceId v, int playing) {
    audio_.Play(v);
    for (int i = 0; i < 1000 && Mix_Playing(-1) < playing; ++i) {
      SDL_Delay(10);
      audio_.Advance(0.01);
    }
  };
  const VoiceId menu = tune("menu"), level = tune("level");
  start(menu, 1);
  ASSERT_EQ(fading(MIX_FADING_IN), 1) << "a tune starts softly";
  auto heard = [] {
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
      if (Mix_Playing(ch) && Mix_Volume(ch, -1) > 0) return true;
    return false;
  };
  for (int i = 0; i < 500 && !heard(); ++i) SDL_Delay(2);  // the mixer has faded it in a little
  audio_.DestroyVoice(menu);  // the menu scene is unloaded
  start(level, 2);
  EXPECT_EQ(audio_.MusicTails(), 1);
  EXPECT_EQ(fading(MIX_FADING_OUT), 1) << "the menu tune fades out";
  EXPECT_EQ(fading(MIX_FADING_IN), 1) << "under the level tune fading in";
  EXPECT_TRUE(audio_.IsPlaying(level));

  // A short fade ends, and its channel is given back.
  SDL_Delay(60);
  audio_.SetMusicFades(0.3, 0.05);
  audio_.Stop(level);
  EXPECT_FALSE(audio_.IsPlaying(level)) << "for the game it has stopped";
  EXPECT_EQ(audio_.MusicTails(), 2);
  for (int i = 0; i < 300 && audio_.MusicTails() > 1; ++i) {
    SDL_Delay(10);
    audio_.Advance(0.01);
  }
  EXPECT_EQ(audio_.MusicTails(), 1) << "the faded channel is given back";

  const VoiceId boom = audio_.CreateVoice("Collapse_1");
  audio_.SetClip(boom, audio_.LoadClip("Collapse_1"));
  audio_.Play(boom);
  audio_.Stop(boom);
  EXPECT_EQ(Mix_Playing(-1), 1) << "an effect stops at once";
  audio_.HoldMusic(true);  // an advert covers the game: no tune goes on under it
  EXPECT_EQ(audio_.MusicTails(), 0);
  EXPECT_EQ(Mix_Playing(-1), 0);
  audio_.HoldMusic(false);
}

// The clip as an in-memory WAV file: what the mixer's own loader converts.
Mix_Chunk* LoadAsWav(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> wav;
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(Audio::kSampleRate, 4);
  put(Audio::kSampleRate * 2, 4);
  put(2, 2);
  put(16, 2);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (int16_t v : pcm) put(static_cast<uint16_t>(v), 2);
  return Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
}

// A tune is converted into the mixer's format on the worker and handed over as it is; a sound
// effect is converted when it is loaded. Either way the mixer plays exactly the samples its
// own loader would have made of the clip.
TEST_F(AudioDevice, ClipsReachTheMixerAsItsOwnLoaderWouldConvertThem) {
  for (const char* name : {"Theme", "Coin_1"}) {
    SCOPED_TRACE(name);
    const VoiceId voice = audio_.CreateVoice(name);
    const ClipId clip = audio_.LoadClip(name);
    audio_.SetClip(voice, clip);
    audio_.SetVolume(voice, 0.0f);
    audio_.SetLoop(voice, true);
    audio_.Play(voice);
    Mix_Chunk* playing = nullptr;
    for (int i = 0; i < 500 && !playing; ++i) {
      for (int ch = 0; ch < Mix_AllocateChannels(-1) && !playing; ++ch)
        if (Mix_Playing(ch)) playing = Mix_GetChunk(ch);
      if (!playing) {
        SDL_Delay(10);
        audio_.Advance(0.01);
      }
    }
    ASSERT_NE(playing, nullptr) << "the clip never reached the mixer";
    const std::vector<int16_t>* samples = audio_.ClipSamples(clip);
    ASSERT_NE(samples, nullptr);
    Mix_Chunk* reference = LoadAsWav(*samples);
    ASSERT_NE(reference, nullptr) << Mix_GetError();
    ASSERT_EQ(playing->alen, reference->alen);
    EXPECT_EQ(std::memcmp(playing->abuf, reference->abuf, reference->alen), 0);
    Mix_FreeChunk(reference);
    audio_.DestroyVoice(voice);
  }
}

TEST_F(AudioDevice, AShortClipEndsByItself) {
  const VoiceId click = audio_.CreateVoice("Button_1");
  audio_.SetClip(click, audio_.LoadClip("Button_1"));
  audio_.Play(click);
  EXPECT_TRUE(audio_.IsPlaying(click));
  for (int i = 0; i < 200 && audio_.IsPlaying(click); ++i) SDL_Delay(10);
  EXPECT_FALSE(audio_.IsPlaying(click));
}

// An advert holds the music, and a tune started under it, while effects sound; released, the
// music goes on. The game sees its voices playing throughout.
TEST_F(AudioDevice, HeldMusicPausesItsChannelsOnly) {
  const ClipId clip = audio_.LoadClip("Collapse_1");
  auto voice = [this, clip](const char* name, Group group) {
    const VoiceId v = audio_.CreateVoice(name);
    audio_.SetGroup(v, group);
    audio_.SetLoop(v, true);
    audio_.SetClip(v, clip);
    return v;
  };
  const VoiceId tune = voice("tune", Group::Music), later = voice("later", Group::Music), click = voice("click", Group::Sfx);
  audio_.Play(tune);
  audio_.Play(click);
  // On a busy machine the worker may still be making the clip: both start once it is there.
  for (int i = 0; i < 500 && Mix_Playing(-1) < 2; ++i) {
    audio_.Advance(0.01);
    SDL_Delay(2);
  }
  ASSERT_EQ(Mix_Playing(-1), 2);
  EXPECT_EQ(Mix_Paused(-1), 0);
  audio_.HoldMusic(true);
  EXPECT_EQ(Mix_Paused(-1), 1) << "the tune, not the effect";
  audio_.Play(later);
  audio_.Play(click);
  EXPECT_EQ(Mix_Paused(-1), 2) << "a tune started while held waits too";
  EXPECT_TRUE(audio_.IsPlaying(tune) && audio_.IsPlaying(later) && audio_.IsPlaying(click));
  audio_.HoldMusic(false);
  EXPECT_EQ(Mix_Paused(-1), 0);
  EXPECT_EQ(Mix_Playing(-1), 3);
  for (VoiceId v : {tune, later, click}) audio_.Stop(v);
}

TEST_F(AudioDevice, MixerLevelsReachTheChannels) {
  const VoiceId v = audio_.CreateVoice("Toggle");
  audio_.SetClip(v, audio_.LoadClip("Collapse_1"));
  audio_.SetVolume(v, 1.0f);
  audio_.Play(v);
  auto silent_channels = [] {
    int n = 0;
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch) n += Mix_Volume(ch, -1) == 0;
    return n;
  };
  EXPECT_EQ(silent_channels(), 0);
  audio_.SetMixerParameter("sound", -80.0f);
  EXPECT_EQ(silent_channels(), 1);  // the voice's own channel
  audio_.SetMixerParameter("music", -80.0f);
  EXPECT_EQ(silent_channels(), 1);  // not in that group
  audio_.SetMixerParameter("sound", 0.0f);
  EXPECT_EQ(silent_channels(), 0);
  audio_.Stop(v);
}

}  // namespace
}  // namespace plat
