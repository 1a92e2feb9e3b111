#pragma once
// Two switches of the settings page for the feel of blows, kept in the store and read by the
// levels (hud/hit_feedback.h) at every blow, so a change applies from the next one:
//   screen shake   "Screen_Shake", 1 on
//   hit-stop       "Hit_Stop", 1 on
// A key never written reads as on, and is written only when the player turns its switch.
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Feel_Settings : public plat::Behaviour {
 public:
  Feel_Settings();
  void Play_Toggle_Sound();

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Ref<plat::Object> screen_shake_toggle;
  plat::Ref<plat::Object> hit_stop_toggle;
};
