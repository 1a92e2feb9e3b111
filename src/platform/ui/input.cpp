/*
 * Turns SDL events into per-frame state that the game polls: what is held now, and what changed
 * since the last pump. NewFrame wipes the changes and drops pointers that have gone up, then
 * HandleEvent passes each event to the handler for its device, which updates the held state and
 * marks the edges. NewFrame must therefore run before a frame's events are handled, and the
 * queries after them. Positions go through the view mapping as they arrive, so a new mapping
 * affects later events and not stored points. Losing focus releases held keys and pointers through
 * ReleaseAll.
 */
#include "platform/ui/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <filesystem>

#include "platform/core/sdl_subsystems.h"
#include "platform/diag/log.h"

namespace plat {

void ApplyDeadZone(float x, float y, float dead, float& out_x, float& out_y) {
  out_x = out_y = 0;
  // NaN or infinite readings leave the output at 0, 0.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // The 0.95 cap keeps the divisor 1 - dead at 0.05 or more.
  dead = std::clamp(std::isfinite(dead) ? dead : 0.0f, 0.0f, 0.95f);
  float len = std::hypot(x, y);
  // Also stops a length of 0 when the dead zone is 0, which would divide by zero below.
  if (!(len > dead)) return;
  // With a dead zone of 0.2, a tilt of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. A corner reading of (1,
  // 1) has length 1.41 and is cut to 1, so each axis gives about 0.71.
  float scaled = std::min(1.0f, (len - dead) / (1 - dead));
  out_x = x / len * scaled;
  out_y = y / len * scaled;
}

Input::~Input() {
  // Pads are closed before the subsystem they belong to is stopped.
  for (Gamepad& p : pads_)
    if (p.handle) SDL_GameControllerClose(p.handle);
  pads_.clear();
  if (controllers_open_) StopSdlSubsystem(SDL_INIT_GAMECONTROLLER);
}

bool Input::OpenControllers() {
  // A repeated call starts nothing, so the one stop in the destructor matches one start.
  if (controllers_open_) return true;
  if (!StartSdlSubsystem(SDL_INIT_GAMECONTROLLER)) {
    LogError(std::string("Game controllers are unavailable: ") + SDL_GetError());
    return false;
  }
  controllers_open_ = true;
  return true;
}

void Input::PumpEvents() {
  NewFrame();
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

void Input::NewFrame() {
  pressed_.fill(0);
  released_.fill(0);
  any_key_pressed_ = false;
  text_.clear();
  // A pointer that went up stayed in the list for one frame so that its up could be seen; it goes
  // now. Held pointers stay and lose only their edges.
  pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(), [](const Pointer& p) { return !p.held; }),
                  pointers_.end());
  for (Pointer& p : pointers_) p.down = p.up = false;
  for (Gamepad& p : pads_) {
    p.south_pressed = p.start_pressed = p.east_pressed = false;
    p.dpad_pressed.fill(false);
    p.buttons_pressed.fill(false);
  }
  focus_lost_ = false;
  toggle_fullscreen_ = false;
}

int Input::AddMappings(const std::string& path) {
  std::error_code ec;
  // A missing file is normal and is not logged; the error_code form keeps a file system error from
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  const int n = SDL_GameControllerAddMappingsFromFile(path.c_str());
  if (n < 0) {
    LogError("Cannot read the gamepad mappings " + path + ": " + SDL_GetError());
    return 0;
  }
  LogInfo("Gamepad mappings: " + std::to_string(n) + " read from " + path);
  return n;
}

// Scancode 0 is SDL's unknown key. The range check comes first because the code is used as an
// array index; anything outside reads as not down.
bool Input::KeyDown(SDL_Scancode sc) const { return sc > 0 && sc < SDL_NUM_SCANCODES && held_[sc]; }
bool Input::KeyPressed(SDL_Scancode sc) const { return sc > 0 && sc < SDL_NUM_SCANCODES && pressed_[sc]; }
bool Input::KeyReleased(SDL_Scancode sc) const { return sc > 0 && sc < SDL_NUM_SCANCODES && released_[sc]; }

// The result points into the pointer list, so use it before the next event or NewFrame, which may
// move or remove entries.
const Pointer* Input::FindPointer(int64_t id) const {
  for (const Pointer& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

void Input::PointerDown(int64_t id, float x, float y) {
  for (Pointer& p : pointers_) {
    if (p.id == id) {  // it went up and down again since the last pump
      p.x = x;
      p.y = y;
      // The earlier up flag is left set, so a quick lift and touch shows both edges in the same
      // frame.
      p.down = p.held = true;
      return;
    }
  }
  Pointer p;
  p.id = id;
  p.x = x;
  p.y = y;
  p.down = p.held = true;
  pointers_.push_back(p);
}

void Input::PointerMove(int64_t id, float x, float y) {
  for (Pointer& p : pointers_) {
    // A pointer already up keeps the place where it was lifted, and a mouse moving with no button
    // down creates no pointer.
    if (p.id == id && p.held) {
      p.x = x;
      p.y = y;
    }
  }
}

void Input::PointerUp(int64_t id, float x, float y) {
  for (Pointer& p : pointers_) {
    // Only a held pointer can go up, so a late up after ReleaseAll does not count twice. The entry
    // itself remains until the next NewFrame.
    if (p.id == id && p.held) {
      p.x = x;
      p.y = y;
      p.held = false;
      p.up = true;
    }
  }
}

void Input::ReleaseAll() {
  for (size_t i = 0; i < held_.size(); ++i) {
    // Keys that were held get a released edge, as if their key-up had come.
    if (held_[i]) released_[i] = 1;
    held_[i] = 0;
  }
  for (Pointer& p : pointers_) {
    if (p.held) p.up = true;
    p.held = false;
  }
  for (Gamepad& p : pads_) {
    p.south = p.start = p.east = false;
    p.dpad.fill(false);
    // The raw axes are cleared first because UpdateStick computes from them; the stick then reads
    // 0 until its next axis event.
    p.raw_x = p.raw_y = 0;
    UpdateStick(p);
  }
}

Gamepad* Input::FindPad(int32_t instance_id) {
  for (Gamepad& p : pads_)
    if (p.instance_id == instance_id) return &p;
  return nullptr;
}

// SDL's y points down and the game's points up, hence the minus: a raw y of 1 gives a stick y of
// -1. A changed dead zone takes effect at the next call here.
void Input::UpdateStick(Gamepad& p) { ApplyDeadZone(p.raw_x, -p.raw_y, dead_zone_, p.stick_x, p.stick_y); }

// Each kind of event goes to the step that keeps its device's state.
void Input::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      quit_ = true;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      LoseFocus();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) LoseFocus();
      break;
    case SDL_KEYDOWN:
      OnKeyDown(e.key);
      break;
    case SDL_KEYUP:
      OnKeyUp(e.key);
      break;
    case SDL_TEXTINPUT:
      // Several text events may arrive in one pump, so each is appended.
      text_ += e.text.text;
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touch is handled as fingers
      mapping_.WindowToLogical(float(e.motion.x), float(e.motion.y), mouse_x_, mouse_y_);
      PointerMove(kMousePointerId, mouse_x_, mouse_y_);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      OnMouseButton(e.button);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      OnFinger(e.tfinger);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      OnPadAdded(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      OnPadRemoved(e.cdevice.which);
      break;
    case SDL_CONTROLLERAXISMOTION:
      OnPadAxis(e.caxis);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      OnPadButton(e.cbutton);
      break;
    default:
      break;
  }
}

// The window went to the background: nothing stays held that the player let go of elsewhere.
void Input::LoseFocus() {
  focus_lost_ = true;
  ReleaseAll();
}

void Input::OnKeyDown(const SDL_KeyboardEvent& key) {
  SDL_Scancode sc = key.keysym.scancode;
  // Auto-repeat is dropped here, so holding a key gives one press.
  if (sc <= 0 || sc >= SDL_NUM_SCANCODES || key.repeat) return;
  bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
  bool alt_enter = enter && (key.keysym.mod & KMOD_ALT);
  if (alt_enter || sc == SDL_SCANCODE_F11) toggle_fullscreen_ = true;
  // Alt+Enter is the window's shortcut, so it does not also count as Enter for the game.
  if (!held_[sc] && !alt_enter) {
    pressed_[sc] = 1;
    any_key_pressed_ = true;
  }
  last_device_ = Device::Keyboard;
  held_[sc] = 1;
}

void Input::OnKeyUp(const SDL_KeyboardEvent& key) {
  SDL_Scancode sc = key.keysym.scancode;
  if (sc <= 0 || sc >= SDL_NUM_SCANCODES) return;
  // A key-up for a key not marked held, such as one arriving after ReleaseAll, gives no second
  // edge. A tap within one pump sets both pressed and released, though KeyDown is then false.
  if (held_[sc]) released_[sc] = 1;
  held_[sc] = 0;
}

// The left button is the mouse's pointer; touches that SDL also reports as a mouse are fingers.
void Input::OnMouseButton(const SDL_MouseButtonEvent& button) {
  if (button.which == SDL_TOUCH_MOUSEID || button.button != SDL_BUTTON_LEFT) return;
  mapping_.WindowToLogical(float(button.x), float(button.y), mouse_x_, mouse_y_);
  if (button.type == SDL_MOUSEBUTTONDOWN)
    PointerDown(kMousePointerId, mouse_x_, mouse_y_);
  else
    PointerUp(kMousePointerId, mouse_x_, mouse_y_);
}

void Input::OnFinger(const SDL_TouchFingerEvent& finger) {
  float lx, ly;
  // SDL gives finger positions as fractions of the window: 0.5 across a 1280 wide window is 640
  // before mapping.
  mapping_.WindowToLogical(finger.x * mapping_.window_w, finger.y * mapping_.window_h, lx, ly);
  int64_t id = finger.fingerId;
  if (id == kMousePointerId) id = INT64_MIN;  // keep finger ids apart from the mouse's
  if (finger.type == SDL_FINGERDOWN) {
    PointerDown(id, lx, ly);
    last_device_ = Device::Touch;
  }
  if (finger.type == SDL_FINGERMOTION) PointerMove(id, lx, ly);
  if (finger.type == SDL_FINGERUP) PointerUp(id, lx, ly);
}

void Input::OnPadAdded(int32_t device_index) {
  // The added event carries a device index, while the later events carry an instance id, so the id
  // is read from the opened pad and stored for FindPad.
  SDL_GameController* gc = SDL_GameControllerOpen(device_index);
  if (!gc) {
    LogError("Cannot open game controller " + std::to_string(device_index) + ": " + SDL_GetError());
    return;
  }
  int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  if (FindPad(id)) {  // already known (SDL reports pads present at start-up again)
    // SDL counts opens of the same pad; this gives back the extra one and leaves the stored handle
    // open.
    SDL_GameControllerClose(gc);
    return;
  }
  Gamepad p;
  p.instance_id = id;
  p.handle = gc;
  pads_.push_back(p);
  const char* name = SDL_GameControllerName(gc);
  LogInfo(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void Input::OnPadRemoved(int32_t instance_id) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Gamepad& p) { return p.instance_id == instance_id; });
  // Pads that could not be opened were never stored, so their removal ends here.
  if (it == pads_.end()) return;
  if (it->handle) SDL_GameControllerClose(it->handle);
  pads_.erase(it);
  LogInfo("Game controller disconnected");
}

// The left stick only; it counts as the last device used once it leaves the dead zone.
void Input::OnPadAxis(const SDL_ControllerAxisEvent& axis) {
  Gamepad* p = FindPad(axis.which);
  if (!p) return;
  // The axis runs from -32768 to 32767, so the lowest value divides to just under -1 and is raised
  // to -1.
  float v = std::max(-1.0f, axis.value / 32767.0f);
  if (axis.axis == SDL_CONTROLLER_AXIS_LEFTX) p->raw_x = v;
  else if (axis.axis == SDL_CONTROLLER_AXIS_LEFTY) p->raw_y = v;
  else return;
  UpdateStick(*p);
  if (p->stick_x != 0 || p->stick_y != 0) last_device_ = Device::Gamepad;
}

// South (A), start, east (B) and the four directions of the pad; other buttons mean nothing.
void Input::OnPadButton(const SDL_ControllerButtonEvent& button) {
  Gamepad* p = FindPad(button.which);
  if (!p) return;
  bool down = button.type == SDL_CONTROLLERBUTTONDOWN;
  // Numbers below 32 are recorded here whether or not a named field below also uses them; the
  // check guards the array index.
  if (button.button < p->buttons.size()) {
    if (down && !p->buttons[button.button]) p->buttons_pressed[button.button] = true;
    p->buttons[button.button] = down;
    if (down) last_device_ = Device::Gamepad;
  }
  bool* held = nullptr;
  bool* pressed = nullptr;
  if (button.button == SDL_CONTROLLER_BUTTON_A) {
    held = &p->south;
    pressed = &p->south_pressed;
  } else if (button.button == SDL_CONTROLLER_BUTTON_START) {
    held = &p->start;
    pressed = &p->start_pressed;
  } else if (button.button == SDL_CONTROLLER_BUTTON_B) {
    held = &p->east;
    pressed = &p->east_pressed;
  } else if (button.button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button.button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
    // SDL numbers the directions in a row as up, down, left, right, so left gives 2.
    const size_t d = size_t(button.button - SDL_CONTROLLER_BUTTON_DPAD_UP);
    if (down && !p->dpad[d]) p->dpad_pressed[d] = true;
    p->dpad[d] = down;
    if (down) last_device_ = Device::Gamepad;
    return;
  } else {
    return;
  }
  // An edge needs a change from up to down, so the old held state is tested before it is
  // overwritten.
  if (down && !*held) *pressed = true;
  *held = down;
  if (down) last_device_ = Device::Gamepad;
}

bool Input::GamepadButtonPressed(int button) const {
  // 32 is the size of the button arrays.
  if (button < 0 || button >= 32) return false;
  return std::any_of(pads_.begin(), pads_.end(), [&](const Gamepad& p) { return p.buttons_pressed[size_t(button)]; });
}

// Pads are searched in the order they were connected, then buttons by number: button 5 on the
// first pad wins over button 0 on the second.
int Input::AnyGamepadButtonPressed() const {
  for (const Gamepad& p : pads_)
    for (size_t b = 0; b < p.buttons_pressed.size(); ++b)
      if (p.buttons_pressed[b]) return int(b);
  return -1;
}

SDL_Scancode Input::AnyKeyPressedCode() const {
  // Finds the lowest scancode among the keys pressed, not the earliest in time; 0 is skipped
  // because it means unknown.
  for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
    if (pressed_[size_t(sc)]) return SDL_Scancode(sc);
  return SDL_SCANCODE_UNKNOWN;
}

void Input::GamepadStick(float& x, float& y) const {
  x = y = 0;
  float best = 0;
  for (const Gamepad& p : pads_) {
    // Squared lengths order the same as lengths: (0.5, 0.5) gives 0.5 and beats (0.6, 0) with
    // 0.36. On a tie the earlier pad stays, and with all sticks at rest the result is 0, 0.
    float len = p.stick_x * p.stick_x + p.stick_y * p.stick_y;
    if (len > best) {
      best = len;
      x = p.stick_x;
      y = p.stick_y;
    }
  }
}

bool Input::GamepadSouth() const {
  return std::any_of(pads_.begin(), pads_.end(), [](const Gamepad& p) { return p.south; });
}
// Reads the edge, so a tap that began and ended within one pump still counts although GamepadSouth
// is false.
bool Input::GamepadSouthPressed() const {
  return std::any_of(pads_.begin(), pads_.end(), [](const Gamepad& p) { return p.south_pressed; });
}
bool Input::GamepadEastPressed() const {
  return std::any_of(pads_.begin(), pads_.end(), [](const Gamepad& p) { return p.east_pressed; });
}
bool Input::GamepadDpadPressed(int direction) const {
  if (direction < 0 || direction > 3) return false;
  return std::any_of(pads_.begin(), pads_.end(), [&](const Gamepad& p) { return p.dpad_pressed[size_t(direction)]; });
}

Input::Device Input::DefaultDevice() {
  const std::string platform = SDL_GetPlatform();
  return (platform == "Android" || platform == "iOS") ? Device::Touch : Device::Keyboard;
}

bool Input::GamepadStartPressed() const {
  return std::any_of(pads_.begin(), pads_.end(), [](const Gamepad& p) { return p.start_pressed; });
}

}  // namespace plat
