/*
 * Hazards act when a collider enters their trigger: they check for the player's tag and pass the
 * damage to the player together with the hazard as its cause. Trap and Trap_Lava share the
 * attacked latch of LatchedHazard and differ in what clears it, an event for the one and a timed
 * routine for the other. Gas keeps a short latch of its own, and the pit uses its first touch to
 * spring. TrapSound holds one audio voice, created in Awake, played on demand and released in
 * OnDestroy.
 */
#include "hazards/trap.h"

#include <algorithm>
#include <cmath>

#include "actors/player.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "platform/render/scene_view.h"
#include "run/audio_manager.h"

namespace {
bool IsPlayer(plat::Collider* other) { return other->object->tag == "Player"; }

// Every hazard hurts through the player's own damage operation, and names itself as the cause.
void HurtPlayer(const plat::Object* hazard, float damage) {
  if (Player* player = Player::player_instance.get()) player->DealDamageFrom(hazard, damage);
}
}  // namespace

void TrapSound::Load(plat::Fields& f, const char* name) {
  f.Record(name, [this](plat::Fields& r) {
    r.Get("clip", clip);
    r.Get("volume", volume);
    r.Get("loop", loop);
    if (volume < 0 || volume > 1) r.Error("volume", "must be between 0 and 1");
  });
}

void TrapSound::Create(const std::string& owner) {
  // A hazard with no clip keeps an invalid voice, which Play and Destroy both skip. The second
  // test stops a repeated call from losing the voice already held.
  if (clip.empty() || voice_ != plat::kInvalidVoice) return;
  plat::Audio& audio = AudioSystem();
  voice_ = audio.CreateVoice(owner + ":" + clip);
  audio.SetClip(voice_, audio.LoadClip(clip));
  audio.SetVolume(voice_, volume);
  audio.SetLoop(voice_, loop);
  audio.SetGroup(voice_, plat::Group::Sfx);
}

// Gives full volume inside the view and a linear fade outside it, reaching silence half a view
// width past the edge. With a half size of 100 by 60 around 0, a hazard at x 150 is 50 outside and
// gets 0.5; at x 200 it gets 0. Past a corner the straight distance counts: 30 across and 40 up is
// 50, again 0.5.
float HeardFromView(plat::Vec2 at, plat::Vec2 view_centre, plat::Vec2 view_half) {
  const float fade = view_half.x;
  // Guards the division below; the negated form catches NaN as well as zero and negative widths.
  if (!(fade > 0)) return 1;
  const float dx = std::max(0.f, std::fabs(at.x - view_centre.x) - view_half.x);
  const float dy = std::max(0.f, std::fabs(at.y - view_centre.y) - view_half.y);
  return std::clamp(1 - std::hypot(dx, dy) / fade, 0.f, 1.f);
}

void TrapSound::Play(const plat::Object* at) {
  if (voice_ == plat::kInvalidVoice) return;
  // Stays at full volume when no object is given or there is no main camera.
  float gain = 1;
  if (const plat::Camera* cam = at ? plat::Camera::Main() : nullptr) {
    const plat::Vec3 p = at->Position(), c = cam->object->Position();
    // orthographicSize is already half the view's height, so multiplying by the aspect gives half
    // the width: 90 at an aspect of 2 gives 180.
    const float half_h = cam->orthographicSize;
    gain = HeardFromView({p.x, p.y}, {c.x, c.y}, {half_h * cam->Aspect(), half_h});
  }
  // The gain is worked out once per Play, so a sound already running does not follow later camera
  // movement. The configured volume is left untouched, so gains do not pile up.
  AudioSystem().SetVolume(voice_, volume * gain);
  AudioSystem().Play(voice_);
}

void TrapSound::Destroy() {
  if (voice_ == plat::kInvalidVoice) return;
  AudioSystem().DestroyVoice(voice_);
  // Makes a second Destroy harmless and lets Create take a new voice.
  voice_ = plat::kInvalidVoice;
}

// ---- LatchedHazard ----

void LatchedHazard::Awake() { audio_source.Create(object->name); }

void LatchedHazard::OnDestroy() { audio_source.Destroy(); }

void LatchedHazard::LoadFields(plat::Fields& f) { audio_source.Load(f, "audio_source"); }

bool LatchedHazard::HurtOnce(plat::Collider* other, float damage) {
  // Returns true only when this touch did the damage; Trap_Lava relies on that to start one
  // cooldown per burn.
  if (!IsPlayer(other) || attacked) return false;
  attacked = true;
  HurtPlayer(object, damage);
  return true;
}

// ---- Trap ----

Trap::Trap() {
  On("SetAttacked", [this](const std::string&) { SetAttacked(); });
  On("SetCollider", [this](const std::string& p) { SetCollider(p); });
  On("PlaySound", [this](const std::string&) { PlaySound(); });
}

void Trap::Start() {
  anim = object->GetComponent<plat::Animator>();
  box_collider = object->GetComponent<plat::BoxCollider>();
  // Only logged: the cycle below still runs, but springs nothing.
  if (!anim) plat::LogError("Trap \"" + object->name + "\" has no animator to spring");
  StartRoutine(WaitForAnim());
}

// Rest, spring, and round again.
plat::Routine Trap::WaitForAnim() {
  co_await plat::Wait(plat::Random::Range(min_idle_duration, max_idle_duration));
  if (anim) anim->SetTrigger("enable");
  co_await plat::Wait(1);
  // Starts a fresh routine instead of looping, with a new random rest each time. A rest of 2
  // seconds plus the fixed second gives 3 between springs.
  StartRoutine(WaitForAnim());
}

void Trap::OnTriggerEnter(plat::Collider* other) { HurtOnce(other, trap_damage); }

// Until this event arrives, a trap that has hurt the player once does not hurt again.
void Trap::SetAttacked() { attacked = false; }

void Trap::SetCollider(const std::string& anim_event) {
  // The event's text carries the on or off state, which EventFlag turns into a bool.
  if (box_collider)
    box_collider->SetEnabled(plat::EventFlag(anim_event));
  else
    plat::LogError("Trap \"" + object->name + "\" has no box collider to switch");
}

void Trap::PlaySound() { audio_source.Play(object); }

void Trap::LoadFields(plat::Fields& f) {
  f.Get("trap_damage", trap_damage);
  f.Get("min_idle_duration", min_idle_duration);
  f.Get("max_idle_duration", max_idle_duration);
  LatchedHazard::LoadFields(f);
}

// ---- Trap_Lava ----

void Trap_Lava::Start() { audio_source.Play(); }

// Lava burns again a second after each burn, for as long as the player stands in it.
void Trap_Lava::OnTriggerEnter(plat::Collider* other) {
  if (HurtOnce(other, lava_damage)) StartRoutine(Damage_Cooldown());
}

plat::Routine Trap_Lava::Damage_Cooldown() {
  co_await plat::Wait(1);
  attacked = false;
}

void Trap_Lava::LoadFields(plat::Fields& f) {
  f.Get("lava_damage", lava_damage);
  LatchedHazard::LoadFields(f);
}

// ---- Trap_Pit ----

Trap_Pit::Trap_Pit() { On("DealDamageToPlayer", [this](const std::string&) { DealDamageToPlayer(); }); }

void Trap_Pit::Start() { anim = object->GetComponent<plat::Animator>(); }

// The first touch arms the pit; every later one hurts.
void Trap_Pit::OnTriggerEnter(plat::Collider* other) {
  if (!IsPlayer(other)) return;
  // The flag is never cleared here, so the "trap" trigger fires once in the pit's life. Damage can
  // also come through the DealDamageToPlayer event.
  if (!is_triggered) {
    if (anim) anim->SetTrigger("trap");
    is_triggered = true;
    return;
  }
  DealDamageToPlayer();
}

void Trap_Pit::DealDamageToPlayer() { HurtPlayer(object, trap_damage); }

void Trap_Pit::LoadFields(plat::Fields& f) { f.Get("trap_damage", trap_damage); }

// ---- Gas ----

void Gas::Start() { plat::Eng().Destroy(object, duration); }

void Gas::OnTriggerEnter(plat::Collider* other) {
  if (!IsPlayer(other) || attacked) return;
  StartRoutine(SetAttacked());
  HurtPlayer(object, gas_damage);
}

// Holds the latch for a tenth of a second, so entries close together cost the player a single hit.
plat::Routine Gas::SetAttacked() {
  attacked = true;
  co_await plat::Wait(0.1f);
  attacked = false;
}

void Gas::LoadFields(plat::Fields& f) {
  f.Get("duration", duration);
  f.Get("gas_damage", gas_damage);
}

// ---- Sound_Event ----

Sound_Event::Sound_Event() { On("PlaySound", [this](const std::string&) { audio_source.Play(object); }); }

void Sound_Event::Awake() { audio_source.Create(object->name); }

void Sound_Event::OnDestroy() { audio_source.Destroy(); }

void Sound_Event::LoadFields(plat::Fields& f) { audio_source.Load(f, "audio_source"); }

// ---- Gas_Emitter ----

Gas_Emitter::Gas_Emitter() { On("EmitGas", [this](const std::string&) { EmitGas(); }); }

void Gas_Emitter::EmitGas() {
  if (gas_object.empty()) return;
  // The cloud becomes a sibling of the emitter, not its child, so it does not hang on the emitter
  // itself.
  if (plat::Object* cloud = plat::Eng().Instantiate(gas_object, object->Position()))
    cloud->SetParent(object->Parent());
}

void Gas_Emitter::LoadFields(plat::Fields& f) { f.Template("gas_object", gas_object); }
