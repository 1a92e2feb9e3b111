/*
 * Feeds the keyboard and gamepad into the on-screen controls: held keys, or else the gamepad
 * stick, set the joystick's axes, and key presses become presses of the attack and pause buttons.
 */
#include "app/controls.h"

#include <SDL.h>

#include "actors/player.h"
#include "platform/ui/input.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/bindings.h"

void ApplyPlayerControls(const plat::Input& input) {
  const Bindings& keys = Bindings::Current(plat::PrefStore::Instance());
  plat::Joystick* stick = plat::UI::FindJoystick();
  if (stick) {
    float h = 0, v = 0;
    // Opposite keys cancel: Right and Left together give 1 - 1 = 0, and with no vertical push
    // either, the gamepad is read instead.
    if (keys.Held(input, Bindings::Right)) h += 1;
    if (keys.Held(input, Bindings::Left)) h -= 1;
    if (keys.Held(input, Bindings::Up)) v += 1;
    if (keys.Held(input, Bindings::Down)) v -= 1;
    if (h == 0 && v == 0) input.GamepadStick(h, v);
    stick->SetExternal(h, v);
  }
  // On a menu or the pause and game-over screens the keys belong to the menu's navigation.
  const bool menu = plat::UI::MenuActive();
  if (!menu && keys.Pressed(input, Bindings::Attack)) plat::UI::Press("Attack_Button");
  // Losing focus asks for a pause even when a menu is active; only the key is held back there.
  if ((!menu && keys.Pressed(input, Bindings::Pause)) || input.FocusLost()) plat::UI::Press("Pause_Button");
}

// The player's own stick comes first; the result can be null when the UI has no joystick.
plat::Joystick* PlayedJoystick() {
  if (Player* player = Player::player_instance.get())
    if (plat::Joystick* own = player->MovementStick()) return own;
  return plat::UI::FindJoystick();
}
