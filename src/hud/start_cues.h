#pragma once
// Cues of a fair start and of falling behind:
//   Start_Hint    a label by the start rune that explains it; it finds the rune itself, so
//                 every level's HUD can carry the same one, and fades once the view moves.
//                 It stands over the rune, or under it where over it would hide the hero.
//   Edge_Warning  a red pulse on the left edge of the screen and a warning sound while the
//                 player is close to the left edge of a moving view.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class Start_Hint : public plat::Behaviour {
 public:
  float fade_time = 0.6f;  // seconds the hint takes to fade once the view moves
  float rise = 18;         // screen pixels between the rune's middle and the hint's bottom

  // Whether a hint of `size` over the rune (its bottom `rise` above the rune's middle, centred)
  // would cover a hero standing at `hero`; screen pixels, y down.
  static bool WouldCover(plat::Vec2 rune, plat::Vec2 hero, plat::Vec2 size, float rise);

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

 private:
  float faded_ = 0;  // seconds of fading so far
};

class Edge_Warning : public plat::Behaviour {
 public:
  float warn_distance = 96;     // world units from the view's left edge where the warning starts
  float sound_interval = 0.7f;  // seconds between two warning sounds while in danger
  std::string sound_name = "Edge_Warning";
  plat::Ref<plat::Object> pulse;  // an Image on the HUD along the screen's left edge

  // How close the player is to falling behind: 0 at `warn` units or more from the left edge,
  // rising to 1 at the edge and beyond it.
  static float Danger(float gap, float warn);

  void Update() override;
  void LoadFields(plat::Fields& f) override;

  float CurrentDanger() const { return danger_; }

 private:
  float danger_ = 0;
  float until_sound_ = 0;
  float phase_ = 0;
};
