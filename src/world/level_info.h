#pragma once
// The tutorial hints at the start of a level: three panels shown one after the other, each for
// five seconds, fading out in short steps: the camera hint (the start rune and the scrolling
// view) first, so that it shows before the player reaches the rune a few steps away, then the
// arrow hint (moving and attacking; the HUD shows the keys from the start) and the general
// hint (coins, elixirs, hazards).
// The panels' content is scene data; this only runs their timing, in scaled game time, so a
// pause holds a hint on screen. They run only when "Tutorial_Enabled" is exactly 1.
//
// Measured from the level's first frame, with no pause:
//   camera   shown 0.15 s, fades from 5.15 s, hidden 5.85 s
//   arrow    shown 5.85 s, fades from 10.85 s, hidden 11.15 s
//   general  shown 11.15 s, fades from 16.15 s, hidden 16.45 s
#include <functional>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Level_Info : public plat::Behaviour {
 public:
  static plat::Ref<Level_Info> level_info_instance;

  // The hint panel shown right now ("arrow", "camera", "general"), or nullptr; `opacity` gets
  // its group's opacity.
  const char* ShownHint(float& opacity) const;

  void Awake() override;
  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  plat::Routine Disable_Arrow_Info();
  plat::Routine Camera_Info();
  plat::Routine General_Info();
  // The steps of one hint: `delay`, shown, five seconds, three fading steps of which the last
  // lasts `last_step`, hidden, then `then`.
  plat::Routine ShowAndFade(plat::Ref<plat::Object>& panel, float delay, float last_step,
                            std::function<void()> then);
  static void SetOpacity(plat::Object* panel, float alpha);
  static void SetShown(plat::Object* panel, bool shown);

  plat::Ref<plat::Object> arrow_info;
  plat::Ref<plat::Object> camera_info;
  plat::Ref<plat::Object> general_info;
};
