#pragma once
// How play reaches the game: a person's keys, mouse, touch and gamepad in a window, a recorded
// input script, or the autoplayer. All of them act through the on-screen joystick and buttons.
// controls.cpp holds the person's controls, input_script.{h,cpp} the script and recording
// format, bot.{h,cpp} the autoplayer; this header gives all three.
#include "app/bot.h"
#include "app/input_script.h"

namespace plat {
class Input;
class Joystick;
}  // namespace plat

// A person at the window: keys (arrows and WASD by scancode) and a gamepad's left stick feed
// the joystick; Space or the gamepad's south button taps the attack button; Escape or the
// gamepad's start button, or the window losing focus, taps the pause button. While a menu is
// shown (the pause and game-over screens among them) its own navigation has those keys.
void ApplyPlayerControls(const plat::Input& input);

// The joystick the character moves by (the player's own once it has one, else the first shown).
plat::Joystick* PlayedJoystick();
