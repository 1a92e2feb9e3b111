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
// "sound" and "music" set those groups' levels in decibels (0 dB full, -80 dB silent).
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

  // Master mixer parameters "sound" (Sfx group) and "music" (Music group), in dB.
  // Values are kept within [-80, 0]; an unknown name is logged and changes nothing. A change
  // is traced as kind "mixer" (setting the value it already has is not).
  void SetMixerParameter(const std::string& name, float dB);
  float GetMixerParameter(const std::string& name) const;  // 0 (logged) for an unknown name
  // 0 dB -> 1, -6 dB -> about 0.5, -80 dB and below -> 0.
  static float DbToGain(float dB);
  // The channel volume (0..128) that the mixer is given for a voice right now.
  int EffectiveChannelVolume(VoiceId voice) const;

 private:
  // Queues every sound effect of the data folder for the synthesis worker.
  static void PrepareSoundEffects();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
