#pragma once
// What the game's moments feel like on screen, in one place: each says how hard the picture
// shakes, how long the blow holds the frames and which pixels fly. The screen shake and the
// hit-stop each have their switch on the settings page ("Screen_Shake", "Hit_Stop"); the
// bursts always show. Drawing only: nothing here touches the rules or the game's random draws,
// and without a window (headless, tests) it does nothing at all.
//
//   PlayerHurt    the hero takes a hit: the strongest shake, a short hold, red drops
//   EnemyHit      a blow lands on an enemy that lives on: a tap of shake, a very short hold, sparks
//   EnemyKilled   an enemy falls: a shake, a hold, a burst in the enemy's own colours
//   CoinTaken     gold glints, nothing else
//   WallBroken    a breakable wall falls: a tap of shake, chips in the level's brick colours
#include <string>

#include "platform/core/math.h"

namespace HitFeedback {

void PlayerHurt(plat::Vec3 at);
void EnemyHit(plat::Vec3 at);
void EnemyKilled(plat::Vec3 at, const std::string& enemy_name);
void CoinTaken(plat::Vec3 at);
void WallBroken(plat::Vec3 at, const std::string& wall_name);

// The two switches as saved (a key never written reads as on).
bool ShakeOn();
bool HitStopOn();

}  // namespace HitFeedback
