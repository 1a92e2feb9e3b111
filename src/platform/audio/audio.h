#pragma once
// The audio system: clips synthesised from the game's sound definitions, voices that play
// them on SDL2_mixer channels, and a master mixer with two output groups.
//
// Clips come by name from the data folder: sounds/<name>.sfxj (sfxr-qt sound definitions)
// or music/<name>.json (looping tunes); each is made once and kept, on a worker thread: the
// sound effects as soon as the system starts, a tune when it is first loaded (without a
// device, only when its samples are asked for: nobody hears it), and its conversion into the
// mixer's format right behind it, so handing it to the mixer costs a frame nothing. A tune is
// known by its length at once; a voice told to play it before its samples exist starts
// when they arrive (Advance), and until then counts as playing. A voice plays one clip
// at a time on a channel of its own, so it never sounds twice at once: playing it again
// restarts it. Voices feed the Sfx or the Music group; the master mixer's parameters
// "sound" and "music" (the player's switches) and "sound_volume" and "music_volume" (the
// player's sliders) set those groups' levels in decibels (0 dB full, -80 dB silent), on top of
// each group's level in the mix (data: mixer.json, so the music sits under the effects).
// Music never cuts hard: a tune that stops fades out on its channel while the next one fades
// in (the mixer's own fades, so a frame that stalls on a scene load does not stall them).
//
// Without an audio device (headless mode, or none could be opened) everything works the
// same logically, only silently: voices keep their playing state, and a clip that does not
// loop ends when Advance() has moved the clock past its length.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

using ClipId = int;
using VoiceId = int;
constexpr ClipId kInvalidClip = -1;
constexpr VoiceId kInvalidVoice = -1;

enum class Group { Sfx, Music };

class Audio {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr float kSilentDb = -80.0f;

  Audio();
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens the audio device unless headless. Without one it says so once and goes on
  // silently. Returns whether a device is open. Makes this the Current() system.
  bool Init(bool headless);
  // Starts SDL's audio system ahead of Init, which does it otherwise: before other threads
  // start SDL's other systems (the window's), so that the two never wait for each other.
  void StartSdlAudio();
  // Stops everything and closes the device; voices and clips stay usable silently.
  void Shutdown();
  bool HasDevice() const;
  // The system that was last initialised and is still alive, or nullptr.
  static Audio* Current();

  // Clips.
  ClipId LoadClip(const std::string& name);  // cached; kInvalidClip (logged) when missing or broken
  std::string ClipName(ClipId clip) const;
  double ClipSeconds(ClipId clip) const;     // 0 for an invalid clip
  // The clip's mono 16-bit samples at kSampleRate (nullptr for an invalid clip).
  // A tune still being rendered is waited for.
  const std::vector<int16_t>* ClipSamples(ClipId clip) const;

  // Voices. An unknown voice id is logged and ignored.
  VoiceId CreateVoice(const std::string& name = "");
  void DestroyVoice(VoiceId voice);
  void SetName(VoiceId voice, const std::string& name);
  void SetClip(VoiceId voice, ClipId clip);
  void SetVolume(VoiceId voice, float volume);  // 0..1
  void SetLoop(VoiceId voice, bool loop);
  void SetGroup(VoiceId voice, Group group);
  // Plays the clip from its start, restarting it if it is still sounding.
  void Play(VoiceId voice);
  // Stops the voice; no effect when it is not playing.
  void Stop(VoiceId voice);
  bool IsPlaying(VoiceId voice) const;
  int VoiceCount() const;

  // Holds the music while something covers the game (an advert): with a device its channels
  // pause, and a tune started meanwhile waits too; released, they go on where they stopped.
  // What the game sees (playing, timing) is unchanged.
  void HoldMusic(bool held);
  bool MusicHeld() const;

  // Advances the clock of the device-less mode by the frame's real seconds. With a device
  // the mixer keeps its own time and this does nothing.
  void Advance(double seconds);

  // Master mixer parameters "sound" and "sound_volume" (Sfx group), "music" and
  // "music_volume" (Music group), in dB; a group's gain is the product of its two.
  // Values are kept within [-80, 0]; an unknown name is logged and changes nothing. A change
  // is traced as kind "mixer" (setting the value it already has is not).
  void SetMixerParameter(const std::string& name, float db);
  float GetMixerParameter(const std::string& name) const;  // 0 (logged) for an unknown name
  // 0 dB -> 1, -6 dB -> about 0.5, -80 dB and below -> 0.
  static float DbToGain(float db);
  // The channel volume (0..128) that the mixer is given for a voice right now (a fade in
  // progress aside).
  int EffectiveChannelVolume(VoiceId voice) const;

  // The mix, read from the data folder's mixer.json by Init:
  //   {"levels_db": {"sound": 0, "music": -8}, "music_fade_in_seconds": 1.2,
  //    "music_fade_out_seconds": 0.8}
  // A group's level (dB, -80..0) scales every voice of the group under the player's
  // parameters. A missing or damaged file is reported; the mix is then flat (0 dB, no fades).
  bool LoadMix(const std::string& path);
  float GroupLevel(Group group) const;
  void SetGroupLevel(Group group, float db);
  // Seconds over which a tune fades in when it starts and out when it stops (0: at once).
  void SetMusicFades(double in_seconds, double out_seconds);
  double MusicFadeInSeconds() const;
  double MusicFadeOutSeconds() const;
  // Channels still fading out a tune whose voice has stopped (with a device).
  int MusicTails() const;
  // Makes, here and now, every sound effect the worker has not finished: before a level's
  // first frame, whose hazards and enemies load their sounds as they appear. Costs nothing once
  // the worker is through them (a few seconds after start).
  static void SettleSoundEffects();

 private:
  // Queues every sound effect of the data folder for the synthesis worker.
  static void PrepareSoundEffects();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
