// The mix as a player hears it: every sound of the scenes and templates played alone through
// the game's own mixer at its in-game volume, recorded from SDL's disk audio driver, and the
// loudness of each measured from that recording (RMS in dB of full scale, both channels).
//
//   build/tools/gloomrun_mixcheck [--out FILE.raw] [--music-seconds S] [--json]
//
// Prints a table: each level tune's RMS (over S seconds, and the quietest and loudest
// 3-second stretch), then every effect's RMS over its sounding span and its loudest 50 ms,
// with its distance above the level music. The recording is raw 16-bit stereo at the mixer's
// rate; it is kept at FILE (default /tmp/gloomrun-mix.raw).
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::atomic<long long> g_frames{0};  // stereo frames the mixer has handed to the device

void CountFrames(void*, Uint8*, int len) { g_frames += len / 4; }

struct Sound {
  std::string name, clip, where;
  float volume = 1;
  bool music = false;
  bool loop = false;  // an ambient loop (lava): measured over three seconds
  long long start = 0, end = 0;  // frames in the recording
};

// Every registry entry of every scene, and every sound a template carries (traps, walls).
std::vector<Sound> CollectSounds() {
  std::vector<Sound> out;
  std::map<std::string, bool> seen;
  auto add = [&](Sound s) {
    const std::string key = s.clip + "|" + std::to_string(s.volume) + "|" + (s.music ? "m" : "s");
    if (s.clip.empty()) return;
    if (seen[key]) return;
    seen[key] = true;
    out.push_back(std::move(s));
  };
  std::function<void(const json&, const std::string&)> walk = [&](const json& o, const std::string& where) {
    if (!o.is_object()) return;
    for (const json& c : o.value("components", json::array())) {
      if (c.value("type", "") == "AudioManager")
        for (const json& a : c.value("audios", json::array()))
          add({a.value("name", ""), a.value("clip", ""), where, a.value("volume", 1.0f),
               a.value("audioMixerGroup", "sound") == "music", a.value("loop", false)});
      if (c.contains("audio_source") && c["audio_source"].is_object()) {
        const json& a = c["audio_source"];
        add({a.value("clip", ""), a.value("clip", ""), where, a.value("volume", 1.0f), false, a.value("loop", false)});
      }
    }
    for (const json& ch : o.value("children", json::array())) walk(ch, where);
  };
  for (const char* folder : {"scenes", "templates"}) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(plat::AssetPath(folder)))
      if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::ifstream in(f);
      json j = json::parse(in, nullptr, false);
      const std::string where = f.stem().string();
      if (j.is_array())
        for (const json& o : j) walk(o, where);
      else if (j.contains("objects"))
        for (const json& o : j["objects"]) walk(o, where);
      else
        walk(j, where);
    }
  }
  return out;
}

void WaitFrames(long long until) {
  while (g_frames < until) SDL_Delay(2);
}

double Db(double sum_squares, long long n) {
  if (n <= 0 || sum_squares <= 0) return -120;
  return 10 * std::log10(sum_squares / double(n) / (32768.0 * 32768.0));
}

struct Level {
  double rms = -120, loudest = -120, quietest = 0;
};

// RMS of a span of the recording, and of its loudest and quietest windows. Silent edges (a
// sound's start that fell in the next device buffer, its decayed tail) are trimmed first.
Level Measure(const std::vector<int16_t>& pcm, long long start, long long end, long long window) {
  const long long frames = static_cast<long long>(pcm.size() / 2);
  start = std::clamp(start, 0LL, frames);
  end = std::clamp(end, start, frames);
  auto loud = [&](long long f) { return std::abs(pcm[size_t(2 * f)]) > 3 || std::abs(pcm[size_t(2 * f + 1)]) > 3; };
  while (start < end && !loud(start)) ++start;
  while (end > start && !loud(end - 1)) --end;
  Level l;
  double sum = 0;
  for (long long f = start; f < end; ++f)
    for (int c = 0; c < 2; ++c) sum += double(pcm[size_t(2 * f + c)]) * pcm[size_t(2 * f + c)];
  l.rms = Db(sum, 2 * (end - start));
  l.quietest = 0;
  for (long long w = start; w + window <= end || w == start; w += window / 2) {
    double s = 0;
    const long long e = std::min(end, w + window);
    for (long long f = w; f < e; ++f)
      for (int c = 0; c < 2; ++c) s += double(pcm[size_t(2 * f + c)]) * pcm[size_t(2 * f + c)];
    const double db = Db(s, 2 * (e - w));
    l.loudest = std::max(l.loudest, db);
    l.quietest = std::min(l.quietest, db);
    if (e >= end) break;
  }
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "/tmp/gloomrun-mix.raw";
  double music_seconds = 20;
  bool as_json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--music-seconds" && i + 1 < argc) music_seconds = std::atof(argv[++i]);
    else if (a == "--json") as_json = true;
    else {
      std::fprintf(stderr, "usage: gloomrun_mixcheck [--out FILE.raw] [--music-seconds S] [--json]\n");
      return 2;
    }
  }
  plat::SetExecutablePath(argv[0]);
  setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 0);  // the source tree's data unless told
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  plat::Audio audio;
  if (!audio.Init(false)) {
    std::fprintf(stderr, "gloomrun_mixcheck: SDL's disk audio driver cannot be opened\n");
    return 1;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  if (format != AUDIO_S16SYS || channels != 2) {
    std::fprintf(stderr, "gloomrun_mixcheck: the mixer is not 16-bit stereo\n");
    return 1;
  }
  Mix_SetPostMix(CountFrames, nullptr);

  std::vector<Sound> sounds = CollectSounds();
  std::stable_partition(sounds.begin(), sounds.end(), [](const Sound& s) { return s.music; });
  const long long gap = rate / 4;
  WaitFrames(rate / 10);
  for (Sound& s : sounds) {
    const plat::VoiceId v = audio.CreateVoice(s.name);
    audio.SetGroup(v, s.music ? plat::Group::Music : plat::Group::Sfx);
    audio.SetLoop(v, s.music || s.loop);
    audio.SetVolume(v, s.volume);
    const plat::ClipId clip = audio.LoadClip(s.clip);
    audio.SetClip(v, clip);
    if (s.music) audio.ClipSamples(clip);  // rendered before it is timed
    audio.Play(v);
    while (audio.IsPlaying(v) && Mix_Playing(-1) == 0) {
      SDL_Delay(2);
      audio.Advance(0.002);
    }
    s.start = g_frames;
    const double seconds = s.music ? music_seconds : s.loop ? 3.0 : audio.ClipSeconds(clip);
    s.end = s.start + (long long)(seconds * rate) + 2048;
    WaitFrames(s.end);
    audio.Stop(v);
    while (Mix_Playing(-1) != 0) SDL_Delay(2);  // a stopped tune may fade out
    audio.DestroyVoice(v);
    WaitFrames(g_frames + gap);
  }
  audio.Shutdown();

  std::vector<int16_t> pcm;
  {
    std::ifstream raw(out, std::ios::binary);
    raw.seekg(0, std::ios::end);
    pcm.resize(size_t(raw.tellg()) / 2);
    raw.seekg(0);
    raw.read(reinterpret_cast<char*>(pcm.data()), std::streamsize(pcm.size() * 2));
  }

  json report = json::array();
  double music_ref = -120;
  for (const Sound& s : sounds) {
    const Level l = Measure(pcm, s.start, s.end, s.music ? 3 * rate : rate / 20);
    if (s.music && s.where != "MainMenu") music_ref = std::max(music_ref, l.rms);
    report.push_back({{"name", s.name}, {"clip", s.clip}, {"where", s.where}, {"volume", s.volume},
                      {"music", s.music}, {"rms_db", std::round(l.rms * 10) / 10},
                      {"loudest_db", std::round(l.loudest * 10) / 10}, {"quietest_db", std::round(l.quietest * 10) / 10}});
  }
  if (as_json) {
    std::printf("%s\n", report.dump().c_str());
    return 0;
  }
  std::printf("| sound | heard in | voice volume | RMS dB | loudest window dB | above the level music dB |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const json& r : report) {
    const bool music = r["music"];
    const double rms = r["rms_db"];
    char above[32] = "";
    if (!music) std::snprintf(above, sizeof above, "%+.1f", rms - music_ref);
    char loud[64];
    if (music)
      std::snprintf(loud, sizeof loud, "%.1f to %.1f (3 s)", double(r["quietest_db"]), double(r["loudest_db"]));
    else
      std::snprintf(loud, sizeof loud, "%.1f (50 ms)", double(r["loudest_db"]));
    std::printf("| %s%s | %s | %.2f | %.1f | %s | %s |\n", std::string(r["name"]).c_str(),
                r["clip"] != r["name"] ? (" (" + std::string(r["clip"]) + ")").c_str() : "",
                std::string(r["where"]).c_str(), double(r["volume"]), rms, loud, above);
  }
  return 0;
}
