#pragma once
// The scene's sound registry: named entries, each with a voice of its own, played and
// stopped by exact name.
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

// One entry of the registry.
struct Audio {
  std::string name;
  std::string clip;  // sound definition or tune name
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  plat::Group audioMixerGroup = plat::Group::Sfx;
  plat::VoiceId source = plat::kInvalidVoice;  // made when the registry is created
};

class AudioManager : public plat::Behaviour {
 public:
  static plat::Ref<AudioManager> audioManager_instance;

  std::vector<Audio> audios;

  void PlaySound(const std::string& name);
  void StopSound(const std::string& name);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void LoadFields(plat::Fields& f) override;

 private:
  Audio* FindEntry(const std::string& name);
};

// Plays a sound through the scene's registry, when the scene has one.
void PlayRegisteredSound(const std::string& name);

// The audio system in use: the application's, or a silent one (tests, tools).
plat::Audio& AudioSystem();
