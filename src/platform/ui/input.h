#pragma once
// Input from SDL events: keyboard by scancode, mouse and touch pointers in logical screen
// pixels, game controllers that come and go while running, focus loss, quit and the
// fullscreen shortcut. PumpEvents() once per drawn frame; "pressed" and "released" mean
// since the previous pump.
#include <SDL_events.h>
#include <SDL_scancode.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/render.h"

struct _SDL_GameController;

namespace plat {

// The mouse's left button acts as one more pointer with this id; touch fingers use SDL's ids.
inline constexpr int64_t kMousePointerId = -1;

struct Pointer {
  int64_t id = 0;
  float x = 0, y = 0;    // logical screen pixels
  bool down = false;     // went down since the last pump
  bool held = false;     // is down now
  bool up = false;       // went up since the last pump (reported for that one pump)
};

struct Gamepad {
  int32_t instance_id = -1;
  float stick_x = 0, stick_y = 0;  // left stick after the dead zone, -1..1, y up
  bool south = false, south_pressed = false;
  bool start = false, start_pressed = false;
  bool east = false, east_pressed = false;  // B / circle: back in menus
  // D-pad presses since the last pump: up, down, left, right.
  std::array<bool, 4> dpad{}, dpad_pressed{};
  float raw_x = 0, raw_y = 0;  // last axis readings, -1..1, SDL's y down
  // Every button by SDL's game controller number: held now, went down since the last pump.
  std::array<bool, 32> buttons{}, buttons_pressed{};
  _SDL_GameController* handle = nullptr;
};

// Radial dead zone: inside `dead` the stick reads 0; outside, the length is rescaled so it
// runs from 0 at the dead zone's edge to 1 at full tilt (never beyond). Direction is kept.
void ApplyDeadZone(float x, float y, float dead, float& out_x, float& out_y);

class Input {
 public:
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Starts SDL's game controller support (controllers already plugged in are then reported
  // as added). Without it, keyboard, mouse and touch still work. Logs and returns false on failure.
  bool OpenControllers();
  // Reads the player's own gamepad mappings (SDL's gamecontrollerdb.txt lines) when the file
  // exists; says how many it read, or why none. Returns the number read.
  int AddMappings(const std::string& path);

  // Maps window coordinates to logical screen pixels; refresh it from Renderer::Mapping().
  void SetViewMapping(const ViewMapping& m) { mapping_ = m; }
  void SetDeadZone(float dead) { dead_zone_ = dead; }

  // Clears this frame's edges, then reads every pending SDL event.
  void PumpEvents();
  // The two halves of PumpEvents, for loops that read events themselves.
  void NewFrame();
  void HandleEvent(const SDL_Event& e);

  bool KeyDown(SDL_Scancode sc) const;
  bool KeyPressed(SDL_Scancode sc) const;
  bool KeyReleased(SDL_Scancode sc) const;
  bool AnyKeyPressed() const { return any_key_pressed_; }
  // UTF-8 text typed since the last pump (while SDL text input is on).
  const std::string& TextTyped() const { return text_; }

  // Pointers that are held, or went up since the last pump.
  const std::vector<Pointer>& Pointers() const { return pointers_; }
  const Pointer* FindPointer(int64_t id) const;
  // Last known mouse position in logical pixels (also while no button is held).
  float MouseX() const { return mouse_x_; }
  float MouseY() const { return mouse_y_; }

  const std::vector<Gamepad>& Gamepads() const { return pads_; }
  // The left stick of the pad tilted furthest; south / start of any pad.
  void GamepadStick(float& x, float& y) const;
  bool GamepadSouth() const;
  bool GamepadSouthPressed() const;
  bool GamepadStartPressed() const;
  bool GamepadEastPressed() const;
  // A d-pad direction pressed on any pad since the last pump: 0 up, 1 down, 2 left, 3 right.
  bool GamepadDpadPressed(int direction) const;
  // A button (SDL's game controller number) pressed on any pad since the last pump; the first
  // such button, or -1.
  bool GamepadButtonPressed(int button) const;
  int AnyGamepadButtonPressed() const;
  // The first key pressed since the last pump, or SDL_SCANCODE_UNKNOWN.
  SDL_Scancode AnyKeyPressedCode() const;

  // Which kind of input a person used last: fingers, keys, or a gamepad (buttons or a stick
  // pushed past its dead zone). The mouse changes nothing. Starts as keys on a desktop and
  // as touch on a phone.
  enum class Device { Keyboard, Gamepad, Touch };
  Device LastDevice() const { return last_device_; }
  void SetLastDevice(Device d) { last_device_ = d; }

  // The window lost focus or the app went to the background since the last pump. Held keys,
  // pointers and buttons are released then, since their ups will never arrive.
  bool FocusLost() const { return focus_lost_; }
  // Latched: stays true once the window was closed or the system asked the app to quit.
  bool QuitRequested() const { return quit_; }
  // Alt+Enter or F11 since the last pump.
  bool ToggleFullscreenPressed() const { return toggle_fullscreen_; }

 private:
  void ReleaseAll();
  void LoseFocus();
  void OnKeyDown(const SDL_KeyboardEvent& key);
  void OnKeyUp(const SDL_KeyboardEvent& key);
  void OnMouseButton(const SDL_MouseButtonEvent& button);
  void OnFinger(const SDL_TouchFingerEvent& finger);
  void OnPadAdded(int32_t device_index);
  void OnPadRemoved(int32_t instance_id);
  void OnPadAxis(const SDL_ControllerAxisEvent& axis);
  void OnPadButton(const SDL_ControllerButtonEvent& button);
  void PointerDown(int64_t id, float x, float y);
  void PointerMove(int64_t id, float x, float y);
  void PointerUp(int64_t id, float x, float y);
  Gamepad* FindPad(int32_t instance_id);
  void UpdateStick(Gamepad& p);

  std::array<uint8_t, SDL_NUM_SCANCODES> held_{}, pressed_{}, released_{};
  bool any_key_pressed_ = false;
  std::string text_;
  std::vector<Pointer> pointers_;
  float mouse_x_ = 0, mouse_y_ = 0;
  std::vector<Gamepad> pads_;
  float dead_zone_ = 0.2f;
  ViewMapping mapping_;
  bool controllers_open_ = false;
  bool focus_lost_ = false, quit_ = false, toggle_fullscreen_ = false;
  Device last_device_ = DefaultDevice();
  static Device DefaultDevice();
};

}  // namespace plat
