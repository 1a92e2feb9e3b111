#pragma once
// Hazards that hurt the player on contact: a trap that springs at random intervals, lava with
// a damage cooldown, a pit armed by the first touch, and a short-lived gas cloud; plus the
// vent that lets gas clouds out. None of them hurts enemies.
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/behaviour.h"

namespace plat {
class Animator;
class BoxCollider;
}  // namespace plat

// A hazard's own sound: a voice of its own (not a registry entry), made with the object
// and gone with it. Data: {"clip": "Trap_Spike", "volume": 0.6, "loop": false}.
// How loud a hazard's sound is heard from where it stands: whole within the view, fading out
// over half a view's width beyond its edges, silent farther away. The chunks ahead and behind
// the view hold many traps, each striking on its own clock; heard at full volume they made a
// constant clatter of things the player cannot see.
float HeardFromView(plat::Vec2 at, plat::Vec2 view_centre, plat::Vec2 view_half);

class TrapSound {
 public:
  std::string clip;
  float volume = 1;
  bool loop = false;

  void Load(plat::Fields& f, const char* name);
  void Create(const std::string& owner);
  // Plays at `volume`; with `at`, as heard from the main camera's view (HeardFromView).
  void Play(const plat::Object* at = nullptr);
  void Destroy();
  plat::VoiceId Voice() const { return voice_; }

 private:
  plat::VoiceId voice_ = plat::kInvalidVoice;
};

// What the springing trap and the lava share: a voice of their own, made with the object and
// gone with it, and a latch that lets one contact hurt the player once until the hazard re-arms.
class LatchedHazard : public plat::Behaviour {
 public:
  TrapSound audio_source;

  bool Attacked() const { return attacked; }

  void Awake() override;
  void OnDestroy() override;
  void LoadFields(plat::Fields& f) override;

 protected:
  // Hurts the player by `damage` if `other` is the player and the latch is open; then closes
  // it. True when it hurt.
  bool HurtOnce(plat::Collider* other, float damage);

  bool attacked = false;
};

class Trap : public LatchedHazard {
 public:
  Trap();
  float trap_damage = 0;
  float min_idle_duration = 0;
  float max_idle_duration = 0;

  void SetAttacked();
  void SetCollider(const std::string& anim_event);
  void PlaySound();

  void Start() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine WaitForAnim();

  plat::Animator* anim = nullptr;
  plat::BoxCollider* box_collider = nullptr;
};

class Trap_Lava : public LatchedHazard {
 public:
  float lava_damage = 1;

  void Start() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine Damage_Cooldown();
};

class Trap_Pit : public plat::Behaviour {
 public:
  Trap_Pit();
  float trap_damage = 0;

  void DealDamageToPlayer();
  bool IsTriggered() const { return is_triggered; }

  void Start() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Animator* anim = nullptr;
  bool is_triggered = false;
};

class Gas : public plat::Behaviour {
 public:
  float duration = 0;
  float gas_damage = 0;

  void Start() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine SetAttacked();

  bool attacked = false;
};

// A sound that an object's animation plays through its "PlaySound" event (a pit cracking
// open, a wall taking a hit): a voice of the object's own, as the traps have.
class Sound_Event : public plat::Behaviour {
 public:
  Sound_Event();
  TrapSound audio_source;

  void Awake() override;
  void OnDestroy() override;
  void LoadFields(plat::Fields& f) override;
};

// Lets a gas cloud out where it stands, on its animation's "EmitGas" event; the cloud joins
// the vent's chunk so that it goes with it.
class Gas_Emitter : public plat::Behaviour {
 public:
  Gas_Emitter();
  std::string gas_object;

  void EmitGas();
  void LoadFields(plat::Fields& f) override;
};
