/*
 * Checks the input layer by building SDL events by hand, feeding them to Input and asking it what
 * happened. Most tests repeat one cycle: NewFrame clears the previous frame's pressed and released
 * edges, HandleEvent applies new events, then the queries are read, while held state carries over
 * between frames. The later tests go through SDL's own event queue with PumpEvents, which starts a
 * new frame itself. Dead zone arithmetic is tested apart, since it needs no Input object.
 */
#include "platform/ui/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/diag/log.h"

using namespace plat;

namespace {

// The event is zeroed first, so fields a test does not set hold 0. The pressed or released state
// is derived from the type, so the two cannot disagree.
SDL_Event Key(Uint32 type, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

// With the defaults this is the left button of mouse 0. Tests pass other values for events that
// must not move or release the mouse pointer.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event MouseMove(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not pixels, so nx and ny must
// be normalized by the caller.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float nx, float ny) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = nx;
  e.tfinger.y = ny;
  return e;
}

SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

SDL_Event Plain(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

// A 1000 x 600 window showing the 480 x 270 screen at scale 2 from (20, 30).
ViewMapping Letterboxed() {
  ViewMapping m;
  // The bars are equal on opposite sides: 20 + 960 + 20 = 1000 and 30 + 540 + 30 = 600. A window
  // point becomes a screen point by subtracting the view origin and dividing by 2.
  m.window_w = 1000;
  m.window_h = 600;
  m.view_x = 20;
  m.view_y = 30;
  m.view_w = 960;
  m.view_h = 540;
  return m;
}

}  // namespace

// Expected values follow from rescaling the stick's length, not each axis: (length - dead) / (1 -
// dead), capped at 1. For (0.6, 0) with dead zone 0.2 that is 0.4 / 0.8 = 0.5. On the diagonal
// (0.6, 0.8) the length is already 1, so nothing changes, and (1, 1) has length 1.414 and is cut
// back to 1.
TEST(InputDeadZone, RescalesOutsideTheDeadZoneAndKeepsDirection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y, dead, want_x, want_y;
  } cases[] = {
      {0.1f, 0.1f, 0.2f, 0, 0},          // inside
      {0.2f, 0, 0.2f, 0, 0},             // on the edge
      {0.6f, 0, 0.2f, 0.5f, 0},          // halfway out
      {0, -1, 0.2f, 0, -1},              // full tilt
      {0.6f, 0.8f, 0.2f, 0.6f, 0.8f},    // full tilt on a diagonal
      {1, 1, 0.2f, 0.70710678f, 0.70710678f},  // square corners clamp to length 1
      {0.3f, 0.4f, 0, 0.3f, 0.4f},       // no dead zone: unchanged
      {nan, 0.5f, 0.2f, 0, 0},
      {0.5f, 0, nan, 0.5f, 0},           // a bad dead zone counts as none
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the check: ApplyDeadZone must write both outputs in each case,
    // including the one with a NaN input.
    float x, y;
    ApplyDeadZone(c.x, c.y, c.dead, x, y);
    EXPECT_NEAR(x, c.want_x, 1e-5f) << c.x << "," << c.y << " dead " << c.dead;
    EXPECT_NEAR(y, c.want_y, 1e-5f) << c.x << "," << c.y << " dead " << c.dead;
  }
}

TEST(InputKeys, PressedAndReleasedLastOnePump) {
  Input in;
  in.NewFrame();
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
  EXPECT_TRUE(in.KeyPressed(SDL_SCANCODE_SPACE));
  EXPECT_TRUE(in.KeyDown(SDL_SCANCODE_SPACE));
  EXPECT_TRUE(in.AnyKeyPressed());
  in.NewFrame();
  // SDL sends auto-repeat as further key-down events with the repeat flag set. They must keep the
  // key down without producing a new press.
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, 0, true));  // auto-repeat
  EXPECT_FALSE(in.KeyPressed(SDL_SCANCODE_SPACE));
  EXPECT_TRUE(in.KeyDown(SDL_SCANCODE_SPACE));
  in.NewFrame();
  in.HandleEvent(Key(SDL_KEYUP, SDL_SCANCODE_SPACE));
  EXPECT_FALSE(in.KeyDown(SDL_SCANCODE_SPACE));
  EXPECT_TRUE(in.KeyReleased(SDL_SCANCODE_SPACE));
  in.NewFrame();
  EXPECT_FALSE(in.KeyReleased(SDL_SCANCODE_SPACE));

  // A tap inside one frame still counts as pressed.
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
  // The press, the release and the held state are separate, so a key-up clears the held state but
  // leaves the press visible until the next NewFrame.
  in.HandleEvent(Key(SDL_KEYUP, SDL_SCANCODE_A));
  EXPECT_TRUE(in.KeyPressed(SDL_SCANCODE_A));
  EXPECT_TRUE(in.KeyReleased(SDL_SCANCODE_A));
  EXPECT_FALSE(in.KeyDown(SDL_SCANCODE_A));
  // Out-of-range codes are ignored, not written past the table.
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_Scancode(SDL_NUM_SCANCODES + 5)));
  EXPECT_FALSE(in.KeyDown(SDL_Scancode(SDL_NUM_SCANCODES + 5)));
}

TEST(InputKeys, FullscreenShortcuts) {
  Input in;
  in.NewFrame();
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
  EXPECT_FALSE(in.ToggleFullscreenPressed());
  EXPECT_TRUE(in.KeyPressed(SDL_SCANCODE_RETURN));
  // Enter is released and a new frame begun before the Alt test. Otherwise the plain press above
  // would still be reported and KeyPressed could not be shown to stay false.
  in.HandleEvent(Key(SDL_KEYUP, SDL_SCANCODE_RETURN));
  in.NewFrame();
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(in.ToggleFullscreenPressed());
  EXPECT_FALSE(in.KeyPressed(SDL_SCANCODE_RETURN));  // the shortcut is not also Enter
  in.NewFrame();
  EXPECT_FALSE(in.ToggleFullscreenPressed());
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_F11));
  EXPECT_TRUE(in.ToggleFullscreenPressed());
}

TEST(InputPointers, MouseAndFingersInLogicalPixels) {
  Input in;
  in.SetViewMapping(Letterboxed());
  in.NewFrame();
  // Window point (220, 130) maps to ((220 - 20) / 2, (130 - 30) / 2) = (100, 50).
  in.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 20 + 2 * 100, 30 + 2 * 50));
  // Scaled by the window size this is (500, 300), which maps to ((500 - 20) / 2, (300 - 30) / 2) =
  // (240, 135).
  in.HandleEvent(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));  // window centre = screen centre
  ASSERT_EQ(in.Pointers().size(), 2u);
  const Pointer* mouse = in.FindPointer(kMousePointerId);
  ASSERT_NE(mouse, nullptr);
  EXPECT_FLOAT_EQ(mouse->x, 100);
  EXPECT_FLOAT_EQ(mouse->y, 50);
  EXPECT_TRUE(mouse->down && mouse->held && !mouse->up);
  const Pointer* finger = in.FindPointer(7);
  ASSERT_NE(finger, nullptr);
  EXPECT_FLOAT_EQ(finger->x, 240);
  EXPECT_FLOAT_EQ(finger->y, 135);

  in.NewFrame();
  in.HandleEvent(Finger(SDL_FINGERMOTION, 7, 0.02f, 0.05f));  // (20, 30) in the window: screen corner
  in.HandleEvent(MouseMove(20 + 2 * 10, 30 + 2 * 20));
  // Looked up again instead of reusing the earlier pointer, because NewFrame can drop entries from
  // the list.
  finger = in.FindPointer(7);
  EXPECT_FLOAT_EQ(finger->x, 0);
  EXPECT_FLOAT_EQ(finger->y, 0);
  EXPECT_FALSE(finger->down);
  EXPECT_TRUE(finger->held);
  EXPECT_FLOAT_EQ(in.FindPointer(kMousePointerId)->x, 10);
  EXPECT_FLOAT_EQ(in.MouseY(), 20);

  in.NewFrame();
  in.HandleEvent(Finger(SDL_FINGERUP, 7, 0.02f, 0.05f));
  // SDL can mirror a touch as mouse events marked with this id. Counting them would report one
  // touch twice, as a finger and as the mouse.
  in.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_TOUCH_MOUSEID));  // SDL's copy of a touch
  in.HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, 0, 0, 0, SDL_BUTTON_RIGHT));  // not the pointer button
  finger = in.FindPointer(7);
  ASSERT_NE(finger, nullptr);
  EXPECT_TRUE(finger->up);
  EXPECT_FALSE(finger->held);
  // The left button went down two frames ago and has not been released, so the right button's
  // release must leave the pointer held.
  EXPECT_TRUE(in.FindPointer(kMousePointerId)->held);
  // A released finger stays listed for the frame of its release so that callers can see the up
  // edge; the next NewFrame removes it.
  EXPECT_EQ(in.Pointers().size(), 2u);
  in.NewFrame();
  EXPECT_EQ(in.FindPointer(7), nullptr);  // gone after its up was seen
  EXPECT_EQ(in.Pointers().size(), 1u);

  // Down and up within one frame: both edges are seen.
  in.HandleEvent(Finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f));
  in.HandleEvent(Finger(SDL_FINGERUP, 9, 0.5f, 0.5f));
  const Pointer* tap = in.FindPointer(9);
  ASSERT_NE(tap, nullptr);
  EXPECT_TRUE(tap->down && tap->up && !tap->held);
}

TEST(InputFocus, LosingFocusReleasesEverythingHeld) {
  Input in;
  in.NewFrame();
  in.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_D));
  in.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5));
  in.NewFrame();
  // No key-up or button-up event is sent here. Input has to make the releases itself, since the
  // real ones may go to another window and leave keys stuck down.
  in.HandleEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_TRUE(in.FocusLost());
  EXPECT_FALSE(in.KeyDown(SDL_SCANCODE_D));
  EXPECT_TRUE(in.KeyReleased(SDL_SCANCODE_D));
  ASSERT_NE(in.FindPointer(kMousePointerId), nullptr);
  EXPECT_TRUE(in.FindPointer(kMousePointerId)->up);
  in.NewFrame();
  EXPECT_FALSE(in.FocusLost());
  EXPECT_TRUE(in.Pointers().empty());
  // Going to the background on a mobile platform counts as losing focus, but not as a request to
  // quit.
  in.HandleEvent(Plain(SDL_APP_WILLENTERBACKGROUND));
  EXPECT_TRUE(in.FocusLost());
  EXPECT_FALSE(in.QuitRequested());
}

TEST(InputSdl, PushedEventsArriveThroughPumpEvents) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  // Events left in the queue by earlier code would otherwise be pumped into this Input and disturb
  // the checks.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  Input in;
  SDL_Event down = Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "7x", sizeof(text.text.text));
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  in.PumpEvents();
  EXPECT_TRUE(in.KeyPressed(SDL_SCANCODE_LEFT));
  EXPECT_EQ(in.TextTyped(), "7x");
  // Nothing new is queued for the key, so this pump shows the frame change: the press and the
  // typed text are cleared while the key stays down.
  in.PumpEvents();
  EXPECT_TRUE(in.KeyDown(SDL_SCANCODE_LEFT));
  EXPECT_FALSE(in.KeyPressed(SDL_SCANCODE_LEFT));
  EXPECT_EQ(in.TextTyped(), "");
  SDL_Event quit = Plain(SDL_QUIT);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  in.PumpEvents();
  EXPECT_TRUE(in.QuitRequested());
  in.PumpEvents();
  EXPECT_TRUE(in.QuitRequested());  // latched
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A virtual controller plugged in and out while running, driven through SDL itself.
TEST(InputSdl, VirtualControllerComesAndGoes) {
  SetLogToStderr(false);
  Input in;
  if (!in.OpenControllers()) GTEST_SKIP() << "no game controller support";
  // Lets pads that are already attached be opened first, so the count below is a true baseline.
  in.PumpEvents();
  const size_t before = in.Gamepads().size();  // real pads on this machine, if any

  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // With the full set of controller axes and buttons, the controller constants can serve directly
  // as the virtual joystick's indices below.
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Gloomrun test pad";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    SetLogToStderr(true);
    GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  }
  // Attaching puts a device event in SDL's queue; Input learns of the pad when it pumps. The new
  // pad is then expected at the back of the list.
  in.PumpEvents();
  ASSERT_EQ(in.Gamepads().size(), before + 1);
  const Gamepad& pad = in.Gamepads().back();
  SDL_Joystick* joy = SDL_GameControllerGetJoystick(pad.handle);
  ASSERT_NE(joy, nullptr);

  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  // Virtual axis and button values take effect at SDL's next joystick update, so they must be set
  // before the pump and read after it.
  in.PumpEvents();
  float x, y;
  in.GamepadStick(x, y);
  // Both axes are at full travel, giving a length of about 1.414. Clamping to 1 leaves 0.7071 on
  // each, and SDL's negative up is flipped to positive.
  EXPECT_NEAR(x, 0.7071f, 1e-3f);
  EXPECT_NEAR(y, 0.7071f, 1e-3f);  // up is positive
  EXPECT_TRUE(in.GamepadSouthPressed());
  EXPECT_TRUE(in.GamepadSouth());
  EXPECT_FALSE(in.GamepadStartPressed());

  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 3000);  // within the dead zone
  // A virtual axis keeps its last value, so Y must be centred too or the stick would still point
  // up. X alone is about 3000 / 32767 = 0.09.
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, 0);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, 1);
  in.PumpEvents();
  in.GamepadStick(x, y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
  EXPECT_FALSE(in.GamepadSouthPressed());  // still held, not pressed again
  EXPECT_TRUE(in.GamepadSouth());
  EXPECT_TRUE(in.GamepadStartPressed());

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  in.PumpEvents();
  EXPECT_EQ(in.Gamepads().size(), before);
  SetLogToStderr(true);
}
