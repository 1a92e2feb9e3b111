/*
 * Gives the sound entries of a scene their voices and plays them by name. LoadFields fills the
 * list, Awake makes and sets up a voice for each entry, Start plays the entries marked
 * playOnAwake, and OnDestroy gives the voices back. Name lookups go through FindEntry and audio
 * calls through AudioSystem.
 */
#include "run/audio_manager.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/singleton.h"

plat::Ref<AudioManager> AudioManager::audioManager_instance;

// Returns a reference in both cases, so callers need no null check; the fallback is a static that
// lives until the program ends.
plat::Audio& AudioSystem() {
  if (plat::Audio* current = plat::Audio::Current()) return *current;
  static plat::Audio silent;
  silent.Init(true);
  return silent;
}

void PlayRegisteredSound(const std::string& name) {
  if (AudioManager* audio = AudioManager::audioManager_instance.get()) audio->PlaySound(name);
}

// The entries must be loaded before this runs: one added later keeps kInvalidVoice as its source.
void AudioManager::Awake() {
  plat::RegisterSceneInstance(audioManager_instance, this);
  plat::Audio& audio = AudioSystem();
  for (Audio& entry : audios) {
    entry.source = audio.CreateVoice(entry.name);
    audio.SetClip(entry.source, audio.LoadClip(entry.clip));
    audio.SetVolume(entry.source, entry.volume);
    audio.SetLoop(entry.source, entry.loop);
    audio.SetGroup(entry.source, entry.audioMixerGroup);
  }
}

void AudioManager::Start() {
  for (Audio& entry : audios)
    if (entry.playOnAwake) PlaySound(entry.name);
}

// The registry's voices belong to its object: they stop and go with it.
void AudioManager::OnDestroy() {
  plat::Audio& audio = AudioSystem();
  for (Audio& entry : audios) {
    if (entry.source == plat::kInvalidVoice) continue;
    audio.DestroyVoice(entry.source);
    entry.source = plat::kInvalidVoice;
  }
}

// The first match wins, so a second entry of the same name is out of reach, even for Start, which
// also plays by name. The pointer holds only until audios grows.
Audio* AudioManager::FindEntry(const std::string& name) {
  for (Audio& entry : audios)
    if (entry.name == name) return &entry;
  plat::LogError("Cannot find the sound with name: " + name);
  return nullptr;
}

void AudioManager::PlaySound(const std::string& name) {
  if (Audio* entry = FindEntry(name)) AudioSystem().Play(entry->source);
}

void AudioManager::StopSound(const std::string& name) {
  if (Audio* entry = FindEntry(name)) AudioSystem().Stop(entry->source);
}

void AudioManager::LoadFields(plat::Fields& f) {
  f.Records("audios", [this](plat::Fields& r, size_t) {
    Audio a;
    r.Get("name", a.name);
    r.Get("clip", a.clip);
    r.Get("volume", a.volume);
    r.Get("loop", a.loop);
    r.Get("playOnAwake", a.playOnAwake);
    r.Enum("audioMixerGroup", a.audioMixerGroup, {{"sound", plat::Group::Sfx}, {"music", plat::Group::Music}});
    // Both ends are allowed: 0 and 1 pass, 1.2 is reported.
    if (a.volume < 0 || a.volume > 1) r.Error("volume", "must be between 0 and 1");
    audios.push_back(std::move(a));
  });
}
