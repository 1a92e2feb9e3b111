#include "app/controls.h"

#include <SDL.h>

#include "actors/player.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

void ApplyPlayerControls(const plat::Input& input) {
  plat::Joystick* stick = plat::UI::FindJoystick();
  if (stick) {
    float h = 0, v = 0;
    if (input.KeyDown(SDL_SCANCODE_RIGHT) || input.KeyDown(SDL_SCANCODE_D)) h += 1;
    if (input.KeyDown(SDL_SCANCODE_LEFT) || input.KeyDown(SDL_SCANCODE_A)) h -= 1;
    if (input.KeyDown(SDL_SCANCODE_UP) || input.KeyDown(SDL_SCANCODE_W)) v += 1;
    if (input.KeyDown(SDL_SCANCODE_DOWN) || input.KeyDown(SDL_SCANCODE_S)) v -= 1;
    if (h == 0 && v == 0) input.GamepadStick(h, v);
    stick->SetExternal(h, v);
  }
  // On a menu or the pause and game-over screens the keys belong to the menu's navigation.
  const bool menu = plat::UI::MenuActive();
  if (!menu && (input.KeyPressed(SDL_SCANCODE_SPACE) || input.GamepadSouthPressed())) plat::UI::Press("Attack_Button");
  if ((!menu && (input.KeyPressed(SDL_SCANCODE_ESCAPE) || input.GamepadStartPressed())) || input.FocusLost())
    plat::UI::Press("Pause_Button");
}

plat::Joystick* PlayedJoystick() {
  if (Player* player = Player::player_instance.get())
    if (plat::Joystick* own = player->MovementStick()) return own;
  return plat::UI::FindJoystick();
}
