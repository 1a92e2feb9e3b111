/*
 * Builds small canvases from JSON, feeds them made-up SDL events and checks what the widgets do.
 * Events pass through the input object to the UI one frame at a time. Handlers that run append to
 * one shared list of strings, so a test can compare which handlers ran, in what order, with which
 * parameter and for which button. The fixture resets the engine around each test and empties that
 * list. The later tests draw through a real renderer, save a screenshot and read single pixels
 * back, except the last, which measures text without opening a window.
 */
#include "platform/ui/ui.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/diag/log.h"
#include "platform/render/render.h"
#include "support/error_capture.h"
#include "support/screen_check.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Filled in the order the handlers run, so comparing the whole vector checks order as well as
// content. Some tests clear it halfway to look at a single step.
std::vector<std::string> g_calls;

// A behaviour whose handlers record "<object>.<handler>(<param>)" and the pressed button.
class UiTestTarget : public Behaviour {
 public:
  // The lambda copies the name pointer, which stays valid after the loop because it points at a
  // string literal. The object's name is read when a handler runs, not here.
  UiTestTarget() {
    for (const char* name : {"A", "B", "Buy", "Toggled", "Edited"})
      On(name, [this, name](const std::string& param) {
        // Null outside a button's click, so calls from toggles and text fields carry no "@" part:
        // a tapped button gives "Target.A()@Attack", a toggle gives "Target.Toggled(false)".
        Object* pressed = UI::PressedButtonObject();
        g_calls.push_back(object->name + "." + name + "(" + param + ")" + (pressed ? "@" + pressed->name : ""));
      });
  }
};

using gloomtest::ErrorCapture;

// Returns null when a component's data is rejected, which the bad-data test relies on. The text
// itself must be valid JSON, since the parser throws otherwise.
Object* Load(const std::string& text) {
  return Engine::Get().InstantiateJson(nlohmann::json::parse(text), "ui_test.json", Vec3(), nullptr);
}

// Depth first, parent before children, so with duplicate names the first in document order wins.
// Inactive objects are found too, which lets tests switch a hidden page back on.
Object* FindIn(Object* root, const std::string& name) {
  if (root->name == name) return root;
  for (Object* c : root->Children())
    if (Object* f = FindIn(c, name)) return f;
  return nullptr;
}

// Null both when no object has the name and when the object lacks that component. T may be a base
// class: asking for Widget finds an image, a button or a label alike.
template <class T>
T* Get(Object* root, const std::string& name) {
  Object* o = FindIn(root, name);
  return o ? o->GetComponent<T>() : nullptr;
}

// Tests give positions in logical pixels, while SDL reports touches as fractions of the window. On
// the 480 by 270 canvas, x 240 becomes 0.5.
SDL_Event FingerAt(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x / kDefaultLogicalWidth;
  e.tfinger.y = y / kDefaultLogicalHeight;
  return e;
}
SDL_Event Down(SDL_FingerID id, float x, float y) { return FingerAt(SDL_FINGERDOWN, id, x, y); }
SDL_Event Move(SDL_FingerID id, float x, float y) { return FingerAt(SDL_FINGERMOTION, id, x, y); }
SDL_Event Up(SDL_FingerID id, float x, float y) { return FingerAt(SDL_FINGERUP, id, x, y); }

// Only the scancode is filled in; the keycode stays zero, so these events stand for a physical key
// and not for a character.
SDL_Event Key(Uint32 type, SDL_Scancode sc) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = sc;
  return e;
}

// SDL keeps the text in a small fixed array inside the event, so the copy is bounded and ends with
// a zero byte. Keep test strings short, or their tail is cut off.
SDL_Event Typed(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  return e;
}

// One drawn frame's worth of input events, routed to the UI.
struct Fingers {
  Input input;
  // The order matters: the new frame starts first, then the events are taken in, and the UI looks
  // at the result once. A press and release passed together therefore reach the UI in a single
  // frame. With no events it is an idle frame, in which fingers already down stay down.
  void Frame(std::initializer_list<SDL_Event> events = {}) {
    input.NewFrame();
    for (const SDL_Event& e : events) input.HandleEvent(e);
    UI::HandleInput(input);
  }
};

class UiTest : public ::testing::Test {
 protected:
  // The behaviour has to be registered before a test loads JSON that names its type. Clearing the
  // list keeps one test's calls out of the next.
  void SetUp() override {
    Engine::Get().Reset();
    Registry::Get().Add<UiTestTarget>("UiTestTarget");
    g_calls.clear();
  }
  void TearDown() override { Engine::Get().Reset(); }
};

// A HUD-like canvas: a joystick at the bottom left, two buttons at the bottom right.
const char* kControls = R"({"name": "HUD", "components": [{"type": "Canvas"}], "children": [
  {"name": "Target", "components": [{"type": "UiTestTarget"}]},
  {"name": "Stick", "components": [{"type": "Joystick", "anchor": [0, 1], "pivot": [0, 1],
     "position": [10, -10], "size": [80, 80], "handleRange": 20, "deadZone": 0.2}]},
  {"name": "Attack", "components": [{"type": "Button", "anchor": [1, 1], "pivot": [1, 1],
     "position": [-10, -10], "size": [60, 40], "onClick": [{"target": "Target", "handler": "A"}]}]}
]})";
// Stick rectangle: x 10..90, y 180..260 (centre 50, 220). Attack: x 410..470, y 220..260.

}  // namespace

// A widget's place is its parent's anchor point plus the position, less the pivot's share of its
// own size. Panel: 480 - 10 - 100 = 370. Inner hangs from the panel's bottom centre (420, 60),
// moves up 5 to 55, and its pivot puts the corner at 420 - 10 = 410 and 55 - 10 = 45. Centred
// relies on the defaults, which centre it on the canvas: 240 - 20 = 220 and 135 - 10 = 125.
TEST_F(UiTest, NestedRectanglesFollowAnchorPivotAndPosition) {
  Object* root = Load(R"({"name": "C", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "Image", "anchor": [1, 0], "pivot": [1, 0],
       "position": [-10, 10], "size": [100, 50]}], "children": [
      {"name": "Group", "children": [
        {"name": "Inner", "components": [{"type": "Button", "anchor": [0.5, 1], "pivot": [0.5, 1],
           "position": [0, -5], "size": [20, 10]}]}]}]},
    {"name": "Centred", "components": [{"type": "Label", "size": [40, 20]}]}]})");
  ASSERT_NE(root, nullptr);
  struct Case {
    const char* name;
    UIRect want;
  } cases[] = {
      {"Panel", {370, 10, 100, 50}},  // top right corner, 10 px in
      {"Inner", {410, 45, 20, 10}},   // bottom centre of the panel, through an object without a widget
      {"Centred", {220, 125, 40, 20}},
  };
  for (const Case& c : cases) {
    UIRect got = Get<Widget>(root, c.name)->Rect();
    EXPECT_FLOAT_EQ(got.x, c.want.x) << c.name;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << c.name;
    EXPECT_FLOAT_EQ(got.w, c.want.w) << c.name;
    EXPECT_FLOAT_EQ(got.h, c.want.h) << c.name;
  }
  // The pointer path uses the same layout: a tap just inside the inner button is pressed,
  // just outside it lands on the panel, which blocks it.
  Get<Button>(root, "Inner")->onClick.push_back({root, "A"});
  // Added after the action that targets it: an action holds the object and the handler's name, and
  // the handler is looked up at the click.
  root->AddComponent<UiTestTarget>();
  Fingers f;
  // Half a pixel left of the inner button's edge at 410, and at a height inside it, so only x
  // decides.
  f.Frame({Down(1, 409.5f, 50), Up(1, 409.5f, 50)});
  EXPECT_TRUE(g_calls.empty());
  f.Frame({Down(1, 411, 54), Up(1, 411, 54)});
  EXPECT_EQ(g_calls, std::vector<std::string>{"C.A()@Inner"});
}

// Press goes through the buttons in tree order and runs the first usable one with the given
// handler; a second argument narrows it to the button object of that name. It returns false, and
// runs nothing, when none qualifies.
TEST_F(UiTest, PressFindsTheFirstShownInteractableButtonOfAHandler) {
  Object* root = Load(R"({"name": "Shop", "components": [{"type": "Canvas"}], "children": [
    {"name": "Target", "components": [{"type": "UiTestTarget"}]},
    {"name": "Page1", "active": false, "children": [
      {"name": "knight", "components": [{"type": "Button", "onClick": [{"target": "Target", "handler": "Buy"}]}]}]},
    {"name": "Page2", "children": [
      {"name": "lizard", "components": [{"type": "Button", "interactable": false,
         "onClick": [{"target": "Target", "handler": "Buy"}]}]},
      {"name": "wizard", "components": [{"type": "Button", "onClick": [{"target": "Target", "handler": "Buy"}]}]},
      {"name": "samurai", "components": [{"type": "Button", "onClick": [{"target": "Target", "handler": "Buy"}]}]}]}
  ]})");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(UI::Press("Buy"));  // knight's page is hidden, lizard's button is not interactable
  EXPECT_TRUE(UI::Press("Buy", "samurai"));
  EXPECT_FALSE(UI::Press("Buy", "knight"));
  EXPECT_FALSE(UI::Press("Buy", "lizard"));
  EXPECT_FALSE(UI::Press("Sell"));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Target.Buy()@wizard", "Target.Buy()@samurai"}));
  EXPECT_EQ(UI::PressedButtonObject(), nullptr);  // only during the handlers

  FindIn(root, "Page1")->SetActive(true);
  EXPECT_TRUE(UI::Press("Buy", "knight"));
  // Hiding a parent is enough to take the wizard out of reach, although its own object was not
  // touched.
  FindIn(root, "Page2")->SetActive(false);
  EXPECT_FALSE(UI::Press("Buy", "wizard"));
  EXPECT_EQ(g_calls.back(), "Target.Buy()@knight");
  // Two calls from before and one for the knight; the refused press of the wizard added none.
  EXPECT_EQ(g_calls.size(), 3u);
}

// The unknown handler sits between two good ones, which shows that a failing action is reported
// and the list carries on.
TEST_F(UiTest, ClickRunsActionsInOrderAndReportsAMissingHandler) {
  Object* root = Load(R"({"name": "Menu", "components": [{"type": "Canvas"}], "children": [
    {"name": "X", "components": [{"type": "UiTestTarget"}]},
    {"name": "Y", "components": [{"type": "UiTestTarget"}]},
    {"name": "Go", "components": [{"type": "Button", "onClick": [
      {"target": "Y", "handler": "B"}, {"target": "X", "handler": "No_Such_Button"},
      {"target": "X", "handler": "A"}]}]}]})");
  ASSERT_NE(root, nullptr);
  // Collects the error lines logged from here on. It is not emptied between the clicks below, so
  // later counts include the earlier lines.
  ErrorCapture log;
  Get<Button>(root, "Go")->Click();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Y.B()@Go", "X.A()@Go"}));
  ASSERT_EQ(log.lines.size(), 1u);
  // The report has to name the button by its path as well as the handler, so that the faulty data
  // can be found.
  EXPECT_NE(log.lines[0].find("Menu/Go"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("No_Such_Button"), std::string::npos) << log.lines[0];

  // A target destroyed since loading is reported too; the rest still runs.
  Engine::Get().Destroy(FindIn(root, "Y"));
  Engine::Get().Step();
  g_calls.clear();
  Get<Button>(root, "Go")->Click();
  EXPECT_EQ(g_calls, std::vector<std::string>{"X.A()@Go"});
  // One line from the first click, then two from the second: the destroyed target and, once more,
  // the unknown handler.
  EXPECT_EQ(log.lines.size(), 3u);

  // Click itself respects the flag, so calling it from code does not get round a disabled button.
  Get<Button>(root, "Go")->interactable = false;
  g_calls.clear();
  Get<Button>(root, "Go")->Click();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(UiTest, HiddenParentsHideTheirWidgetsFromFingers) {
  Object* root = Load(kControls);
  ASSERT_NE(root, nullptr);
  Fingers f;
  FindIn(root, "Attack")->SetActive(false);
  // The centre of the attack button, where a tap would count if it were shown.
  f.Frame({Down(1, 440, 240), Up(1, 440, 240)});
  root->SetActive(false);  // the whole canvas
  // Forty pixels right of the stick's centre, enough for a full 1 on a visible stick, so the zero
  // below comes from hiding alone.
  f.Frame({Down(2, 50, 220), Move(2, 90, 220)});
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Get<Joystick>(root, "Stick")->Horizontal(), 0);
  EXPECT_EQ(UI::FindJoystick(), nullptr);
  root->SetActive(true);
  // Showing the canvas again is all it takes: the same joystick component is found, with no
  // reload.
  EXPECT_EQ(UI::FindJoystick(), Get<Joystick>(root, "Stick"));
}

// Each finger belongs to the widget it went down on until it lifts. The test gives one finger to
// the stick and others to the button, then crosses them over to check that neither takes the
// other's.
TEST_F(UiTest, JoystickAndButtonWorkWithTwoFingersAtOnce) {
  Object* root = Load(kControls);
  ASSERT_NE(root, nullptr);
  Joystick* stick = Get<Joystick>(root, "Stick");
  Fingers f;
  f.Frame({Down(1, 50, 220)});
  f.Frame({Move(1, 80, 220)});  // 30 px right: past the 20 px range
  EXPECT_FLOAT_EQ(stick->Horizontal(), 1);
  EXPECT_FLOAT_EQ(stick->Vertical(), 0);
  f.Frame({Down(2, 440, 240)});
  EXPECT_TRUE(Get<Button>(root, "Attack")->Pressed());
  // Twenty pixels above the centre is the full range, and screen y grows downwards, so the
  // vertical axis reads +1. The second finger lifts a pixel from where it went down, still on the
  // button, so it is a tap.
  f.Frame({Move(1, 50, 200), Up(2, 441, 241)});  // stick pushed up while the button is tapped
  EXPECT_EQ(g_calls, std::vector<std::string>{"Target.A()@Attack"});
  EXPECT_FALSE(Get<Button>(root, "Attack")->Pressed());
  EXPECT_NEAR(stick->Horizontal(), 0, 1e-6);
  EXPECT_FLOAT_EQ(stick->Vertical(), 1);

  // The stick's finger wanders onto the button and lifts there: no tap, and the stick lets go.
  f.Frame({Move(1, 440, 240)});
  EXPECT_FALSE(Get<Button>(root, "Attack")->Pressed());
  // From the centre (50, 220) the finger is 390 px right and 20 px down. Scaled to length 1 that
  // is about 0.9987 across, not exactly 1.
  EXPECT_GT(stick->Horizontal(), 0.99f);  // still driven by its own finger, far to the right
  f.Frame({Up(1, 440, 240)});
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(stick->Horizontal(), 0);
  EXPECT_EQ(stick->Vertical(), 0);

  // A button taps only when the finger goes up on the button it went down on.
  f.Frame({Down(3, 440, 240)});
  f.Frame({Move(3, 300, 100)});
  EXPECT_FALSE(Get<Button>(root, "Attack")->Pressed());  // slid off: no longer shown pushed
  f.Frame({Up(3, 300, 100)});
  // The reverse case: down on empty space, then slid onto the button and lifted there. The button
  // never owned this finger, so nothing is called.
  f.Frame({Down(4, 300, 100)});
  f.Frame({Move(4, 440, 240)});
  f.Frame({Up(4, 440, 240)});
  EXPECT_EQ(g_calls.size(), 1u);
  f.Frame({Down(5, 440, 240), Up(5, 440, 240)});  // a quick tap within one frame counts
  EXPECT_EQ(g_calls.size(), 2u);
}

// Losing the window's focus releases held fingers as a cancel. The button finger is still over its
// button, where an ordinary lift would have been a tap.
TEST_F(UiTest, GoingToTheBackgroundIsNoTap) {
  Object* root = Load(kControls);
  ASSERT_NE(root, nullptr);
  Fingers f;
  // Finger 1 holds the button; finger 2 pulls the stick 30 px left, past its 20 px range, which
  // clamps to -1.
  f.Frame({Down(1, 440, 240), Down(2, 50, 220), Move(2, 20, 220)});
  EXPECT_FLOAT_EQ(Get<Joystick>(root, "Stick")->Horizontal(), -1);
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  f.Frame({lost});
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Get<Joystick>(root, "Stick")->Horizontal(), 0);
}

// The offset from the centre is divided by the range, zeroed if its length is below the dead zone
// and shortened to length 1 if longer. The dead zone does not rescale what lies beyond it: 10 px
// gives 10 / 20 = 0.5. An offset of (30, 30) gives (1.5, 1.5), length about 2.12, so each axis
// ends at 0.707, with the vertical one negative for down.
TEST_F(UiTest, JoystickDeadZoneAndClamping) {
  Object* root = Load(kControls);  // range 20 px, dead zone 0.2, centre (50, 220)
  ASSERT_NE(root, nullptr);
  Joystick* stick = Get<Joystick>(root, "Stick");
  struct Case {
    float dx, dy, h, v;
  } cases[] = {
      {3, 0, 0, 0},                      // 0.15: inside the dead zone
      {0, -3.9f, 0, 0},
      {4, 0, 0.2f, 0},                   // on its edge
      {10, 0, 0.5f, 0},
      {0, -10, 0, 0.5f},                 // up is positive
      {-40, 0, -1, 0},                   // clamped to the range
      {30, 30, 0.70710678f, -0.70710678f},  // clamped to the unit circle
  };
  Fingers f;
  for (const Case& c : cases) {
    f.Frame({Down(7, 50, 220), Move(7, 50 + c.dx, 220 + c.dy)});
    EXPECT_NEAR(stick->Horizontal(), c.h, 1e-5) << c.dx << "," << c.dy;
    EXPECT_NEAR(stick->Vertical(), c.v, 1e-5) << c.dx << "," << c.dy;
    // Lifting the finger lets go of the stick, so each case starts with a new touch at the centre.
    f.Frame({Up(7, 50 + c.dx, 220 + c.dy)});
  }
}

// Three sources feed the stick, in falling priority: a finger, the external axes, and the axes set
// directly. A lower source is kept while a higher one is in charge and shows again when that one
// lets go.
TEST_F(UiTest, ExternalAndDirectAxesApplyWhileNoFingerHoldsTheJoystick) {
  Object* root = Load(kControls);
  ASSERT_NE(root, nullptr);
  Joystick* stick = Get<Joystick>(root, "Stick");
  Fingers f;
  stick->SetExternal(1, 1);  // keys right and up: a diagonal is no faster
  EXPECT_NEAR(stick->Horizontal(), 0.70710678f, 1e-5);
  EXPECT_NEAR(stick->Vertical(), 0.70710678f, 1e-5);
  f.Frame({Down(1, 50, 220)});
  f.Frame({Move(1, 30, 220)});  // a finger wins over the keys
  EXPECT_FLOAT_EQ(stick->Horizontal(), -1);
  EXPECT_FLOAT_EQ(stick->Vertical(), 0);
  f.Frame({Up(1, 30, 220)});
  EXPECT_GT(stick->Horizontal(), 0);  // the keys are still held
  // Length 5, so the pair is divided by 5 to give 0.6 and 0.8; the direction is kept.
  stick->SetExternal(3, 4);  // clamped to the unit circle
  EXPECT_NEAR(stick->Horizontal(), 0.6f, 1e-6);
  EXPECT_NEAR(stick->Vertical(), 0.8f, 1e-6);
  stick->SetExternal(0, 0);
  EXPECT_EQ(stick->Horizontal(), 0);

  // Axes set directly (headless) hold until changed; external input, when there is any, wins.
  stick->SetAxes(0, -1);
  // Two idle frames, to show that handling input does not wipe axes set directly.
  f.Frame();
  f.Frame();
  EXPECT_EQ(stick->Vertical(), -1);
  // The external pair replaces both axes and is not mixed in per axis: vertical reads 0 here,
  // though the direct value is still -1.
  stick->SetExternal(-1, 0);
  EXPECT_EQ(stick->Horizontal(), -1);
  EXPECT_EQ(stick->Vertical(), 0);
  // A zero pair counts as no external input, so the direct value comes back.
  stick->SetExternal(0, 0);
  EXPECT_EQ(stick->Vertical(), -1);
  stick->SetAxes(0, 0);
  EXPECT_EQ(stick->Vertical(), 0);
}

TEST_F(UiTest, ToggleCallsItsHandlersOnlyOnAChange) {
  Object* root = Load(R"({"name": "Settings", "components": [{"type": "Canvas"}], "children": [
    {"name": "Target", "components": [{"type": "UiTestTarget"}]},
    {"name": "Sound", "components": [{"type": "Toggle", "size": [20, 20], "isOn": true,
       "onValueChanged": [{"target": "Target", "handler": "Toggled"}]}]}]})");
  ASSERT_NE(root, nullptr);
  Toggle* t = Get<Toggle>(root, "Sound");
  // Already on, so setting it on again is no change and calls nothing.
  t->SetIsOn(true);
  EXPECT_TRUE(g_calls.empty());
  Fingers f;
  // With no anchor or position given the toggle sits in the middle of the canvas, at (240, 135).
  f.Frame({Down(1, 240, 135), Up(1, 240, 135)});  // a tap flips it
  EXPECT_FALSE(t->isOn);
  // The tap has already turned it off, so this repeats the value; only the next line is a change.
  // That leaves two calls in all.
  t->SetIsOn(false);
  t->SetIsOn(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Target.Toggled(false)", "Target.Toggled(true)"}));
}

// Text goes only to the focused field. The limit and backspace count characters, not bytes, and
// the end-of-edit handler runs once per edit with the final text.
TEST_F(UiTest, TextFieldTypingLengthLimitAndEndOfEdit) {
  Object* root = Load(R"({"name": "Dev", "components": [{"type": "Canvas"}], "children": [
    {"name": "Target", "components": [{"type": "UiTestTarget"}]},
    {"name": "Code", "components": [{"type": "TextField", "size": [120, 24], "maxLength": 6,
       "placeholder": "code", "onEndEdit": [{"target": "Target", "handler": "Edited"}]}]}]})");
  ASSERT_NE(root, nullptr);
  TextField* field = Get<TextField>(root, "Code");
  Fingers f;
  f.Frame({Typed("ignored")});  // not focused yet
  EXPECT_EQ(field->text, "");
  f.Frame({Down(1, 240, 135), Up(1, 240, 135)});
  ASSERT_TRUE(field->Focused());
  f.Frame({Typed("ab\t"), Typed("\xC3\xA7")});  // a control character is dropped; "ç" is one character
  EXPECT_EQ(field->text, "ab\xC3\xA7");
  // One backspace removes both bytes of the "ç"; taking one byte would leave broken UTF-8.
  f.Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), Key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE)});
  EXPECT_EQ(field->text, "ab");
  // The literal is split because a hex escape takes in as many hex digits as follow, and c, d, e
  // and f are hex digits. Two characters are there already, so "€cde" fills the six and "fgh" is
  // dropped.
  f.Frame({Typed("\xE2\x82\xAC" "cdefgh")});  // "€cdefgh": only 4 more fit
  EXPECT_EQ(field->text, "ab\xE2\x82\xAC" "cde");
  EXPECT_TRUE(g_calls.empty());
  f.Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN), Key(SDL_KEYUP, SDL_SCANCODE_RETURN)});
  EXPECT_FALSE(field->Focused());
  EXPECT_EQ(g_calls, std::vector<std::string>{"Target.Edited(ab\xE2\x82\xAC" "cde)"});

  // A tap elsewhere ends the edit as well; typing then goes nowhere.
  f.Frame({Down(1, 240, 135), Up(1, 240, 135)});
  f.Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE)});
  // The tap at (5, 5) is outside the field, and the "z" arrives in the same frame. It must not be
  // added to the text, even though the field was focused when the frame began.
  f.Frame({Down(2, 5, 5), Up(2, 5, 5), Typed("z")});
  EXPECT_FALSE(field->Focused());
  EXPECT_EQ(field->text, "ab\xE2\x82\xAC" "cd");
  EXPECT_EQ(g_calls.back(), "Target.Edited(ab\xE2\x82\xAC" "cd)");
}

// Each row breaks one field. The load has to fail as a whole and return null, and the first logged
// line must contain the name in the second column. A target that names no object is reported under
// the list it stands in, "onClick"; an action without the key is reported as "target".
TEST_F(UiTest, BadWidgetDataIsALoadErrorNamingTheField) {
  struct Case {
    const char* component;
    const char* field;
  } cases[] = {
      {R"({"type": "Button", "onClick": [{"target": "Nowhere", "handler": "A"}]})", "onClick"},
      {R"({"type": "Button", "onClick": [{"handler": "A"}]})", "target"},
      {R"({"type": "Toggle", "onValueChanged": [{"target": "."}]})", "handler"},
      {R"({"type": "CanvasGroup", "alpha": 1.5})", "alpha"},
      {R"({"type": "Image", "fillAmount": -0.5})", "fillAmount"},
      {R"({"type": "Joystick", "handleRange": 0})", "handleRange"},
      {R"({"type": "Label", "align": "Middle"})", "align"},
      {R"({"type": "Label", "size": [-1, 10]})", "size"},
      {R"({"type": "Label", "showFor": ["Touch", "Phone"]})", "showFor"},
  };
  for (const Case& c : cases) {
    ErrorCapture log;
    // The tested component is put on the same object as the canvas, so a row needs only its own
    // JSON.
    Object* o = Load(std::string(R"({"name": "Bad", "components": [{"type": "Canvas"}, )") + c.component + "]}");
    EXPECT_EQ(o, nullptr) << c.component;
    ASSERT_FALSE(log.lines.empty()) << c.component;
    EXPECT_NE(log.lines[0].find(c.field), std::string::npos) << log.lines[0];
  }
}

// ---------------------------------------------------------------- drawing

namespace {

using gloomtest::VideoDriver;

struct Rgb {
  int r, g, b;
};

// Saves what the renderer shows to a temporary PNG and reads it back, so the checks see the
// finished picture. It owns the surface and the file, and gives up both when it goes out of scope.
class Shot {
 public:
  explicit Shot(Renderer& r, const std::string& name) {
    // This process's own file: test binaries run side by side on one machine.
    path_ = (fs::temp_directory_path() / ("gloomrun_ui_" + std::to_string(::getpid()) + "_" + name + ".png")).string();
    ok_ = r.SaveScreenshot(path_);
    if (SDL_Surface* raw = ok_ ? IMG_Load(path_.c_str()) : nullptr) {
      // Whatever format the PNG loads in, this puts the bytes in the order red, green, blue,
      // alpha, which At depends on.
      s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(raw);
    }
    // Setting this variable to a folder keeps a copy of each picture for looking at. The copy's
    // name has no process number, so a later run overwrites it. Unset or empty means no copy.
    if (const char* keep = std::getenv("GLOOMRUN_KEEP_SHOTS"); keep && *keep && ok_)
      fs::copy_file(path_, fs::path(keep) / ("ui_" + name + ".png"), fs::copy_options::overwrite_existing);
  }
  ~Shot() {
    if (s_) SDL_FreeSurface(s_);
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do. A file that was not written is no problem either.
    std::error_code ec;
    fs::remove(path_, ec);
  }
  // False if saving, loading or converting failed. Check it before calling At, which reads the
  // surface directly.
  bool ok() const { return s_ != nullptr; }
  Rgb At(int x, int y) const {
    // Rows are stepped by the pitch, since SDL may pad them beyond four bytes per pixel. The
    // coordinates are not range checked.
    const uint8_t* p = static_cast<const uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }

 private:
  std::string path_;
  bool ok_ = false;
  SDL_Surface* s_ = nullptr;
};

::testing::AssertionResult Near(Rgb got, Rgb want, int tol = 4) {
  // The tolerance takes up rounding in blending: white at 0.25 opacity over black is 63.75, and
  // the tests expect 64.
  return gloomtest::NearColour(got, want, tol);
}

// The background is opaque black, so a faded colour comes out as its own value times its opacity.
void DrawFrame(Renderer& r) {
  r.BeginFrame({0, 0, 0, 255});
  UI::Draw(r);
  r.EndFrame();
  r.Present();
}

}  // namespace

// Through SDL's off-screen driver, so it runs on machines without a display.
TEST_F(UiTest, DrawingFollowsVisibilitySortOrderOpacityAndFill) {
  // Declared before the renderer, so the driver choice is in place when the window opens and
  // outlives the renderer at the end.
  VideoDriver dummy("dummy");
  Renderer r;
  if (!r.OpenWindow("ui test")) GTEST_SKIP() << r.LastError();
  // The top canvas is created first: sort order, not creation order, puts it on top.
  Object* top = Load(R"({"name": "Top", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
    {"name": "Green", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [0, 0], "size": [40, 40], "color": "#00ff00"}]}]})");
  Object* base = Load(R"({"name": "Base", "components": [{"type": "Canvas"}], "children": [
    {"name": "Blue", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [0, 0], "size": [80, 80], "color": "#0000ff"}]},
    {"name": "Faded", "components": [{"type": "CanvasGroup", "alpha": 0.5}], "children": [
      {"name": "Half", "components": [{"type": "CanvasGroup", "alpha": 0.5}, {"type": "Image",
         "anchor": [0, 0], "pivot": [0, 0], "position": [100, 0], "size": [20, 20], "color": "#ffffff"}]},
      {"name": "Red", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
         "position": [130, 0], "size": [20, 20], "color": "#ff0000"}]}]},
    {"name": "Bar", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [200, 0], "size": [100, 10], "color": "#ffff00", "fillAmount": 0.3}]},
    {"name": "Hidden", "active": false, "children": [
      {"name": "Magenta", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
         "position": [0, 100], "size": [50, 50], "color": "#ff00ff"}]}]}]})");
  ASSERT_TRUE(top && base);
  // Opacity multiplies the alpha of the groups on the way up, including one on the object itself:
  // 0.5 x 0.5. Red, below, is under the outer group only and so is drawn at half strength.
  EXPECT_FLOAT_EQ(Get<Widget>(base, "Half")->Opacity(), 0.25f);
  DrawFrame(r);
  Shot one(r, "layers");
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE(Near(one.At(20, 20), {0, 255, 0}));    // the higher canvas over the lower
  EXPECT_TRUE(Near(one.At(60, 60), {0, 0, 255}));
  EXPECT_TRUE(Near(one.At(110, 10), {64, 64, 64}));  // 0.5 x 0.5
  EXPECT_TRUE(Near(one.At(140, 10), {128, 0, 0}));
  // The bar starts at x 200, so 0.3 of its 100 px ends at 230: the probe at 225 is inside and the
  // one at 235 outside.
  EXPECT_TRUE(Near(one.At(225, 5), {255, 255, 0}));  // fill 0.3 of 100 px
  EXPECT_TRUE(Near(one.At(235, 5), {0, 0, 0}));
  EXPECT_TRUE(Near(one.At(25, 125), {0, 0, 0}));     // under a hidden parent: not drawn

  // Changes to live objects must show in the next drawn frame without loading anything again.
  FindIn(base, "Hidden")->SetActive(true);
  Get<Image>(base, "Bar")->fillAmount = 1;
  FindIn(top, "Green")->SetActive(false);
  DrawFrame(r);
  Shot two(r, "layers2");
  ASSERT_TRUE(two.ok());
  EXPECT_TRUE(Near(two.At(25, 125), {255, 0, 255}));
  EXPECT_TRUE(Near(two.At(295, 5), {255, 255, 0}));
  // Same pixel as in the first picture; with the green image hidden, the blue one of the lower
  // canvas shows.
  EXPECT_TRUE(Near(two.At(20, 20), {0, 0, 255}));
}

using gloomtest::kLeakChecked;

namespace {
// A level HUD as a game scene would have it, drawn over some dungeon floor.
void DrawSampleHud() {
  Renderer r;
  // The skip and the assertions return from this function only, not from its caller, which is why
  // the tests do nothing more after calling it.
  if (!r.OpenWindow("ui hud")) GTEST_SKIP() << r.LastError();
  // Loaded before the HUD is drawn, as its icons and the floor tiles are looked up by sprite name.
  ASSERT_TRUE(r.LoadSheets(std::string(GLOOMRUN_SOURCE_ASSETS) + "/sprites"));
  Object* hud = Load(R"({"name": "LevelHUD", "components": [{"type": "Canvas"}], "children": [
    {"name": "Target", "components": [{"type": "UiTestTarget"}]},
    {"name": "TopBar", "components": [{"type": "Image", "anchor": [0.5, 0], "pivot": [0.5, 0],
       "size": [480, 26], "color": [0, 0, 0, 0.45]}]},
    {"name": "HealthIcon", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [6, 3], "size": [20, 20], "sprite": "elixir_health", "pixelScale": 0}]},
    {"name": "HealthBack", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [30, 8], "size": [62, 10], "color": "#1a0d14"}], "children": [
      {"name": "HealthBar", "components": [{"type": "Image", "anchor": [0, 0.5], "pivot": [0, 0.5],
         "position": [1, 0], "size": [60, 8], "color": "#d8323c", "fillAmount": 0.66}]}]},
    {"name": "Health", "components": [{"type": "Label", "anchor": [0, 0], "pivot": [0, 0],
       "position": [98, 4], "size": [50, 18], "text": "2/3", "fontSize": 12, "shadow": true}]},
    {"name": "CoinIcon", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [150, 3], "size": [20, 20], "sprite": "coin_1", "pixelScale": 0}]},
    {"name": "Coins", "components": [{"type": "Label", "anchor": [0, 0], "pivot": [0, 0],
       "position": [172, 4], "size": [60, 18], "text": "x124", "fontSize": 12, "color": "#ffd75e", "shadow": true}]},
    {"name": "Score", "components": [{"type": "Label", "anchor": [1, 0], "pivot": [1, 0],
       "position": [-36, 4], "size": [120, 18], "text": "Score: 37", "fontSize": 12, "align": "Right", "shadow": true}]},
    {"name": "Pause", "components": [{"type": "Button", "anchor": [1, 0], "pivot": [1, 0],
       "position": [-4, 3], "size": [24, 20], "text": "II", "fontSize": 10,
       "onClick": [{"target": "Target", "handler": "B"}]}]},
    {"name": "Elixir", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0],
       "position": [6, 32], "size": [46, 22], "color": [0, 0, 0, 0.5]}], "children": [
      {"name": "Icon", "components": [{"type": "Image", "anchor": [0, 0.5], "pivot": [0, 0.5],
         "position": [2, 0], "size": [18, 18], "sprite": "elixir_speed", "pixelScale": 0}]},
      {"name": "Time", "components": [{"type": "Label", "anchor": [1, 0.5], "pivot": [1, 0.5],
         "position": [-3, 0], "size": [24, 18], "text": "10s", "fontSize": 10, "align": "Right"}]}]},
    {"name": "Stick", "components": [{"type": "Joystick", "anchor": [0, 1], "pivot": [0, 1],
       "position": [16, -14], "size": [76, 76], "handleRange": 22}]},
    {"name": "Attack", "components": [{"type": "Button", "anchor": [1, 1], "pivot": [1, 1],
       "position": [-18, -22], "size": [64, 40], "color": "#8c2a2a", "text": "ATTACK", "fontSize": 11,
       "onClick": [{"target": "Target", "handler": "A"}]}]}
  ]})");
  ASSERT_NE(hud, nullptr);
  Fingers f;
  // The stick covers x 16 to 92 and y 180 to 256, so its centre is (54, 218). The finger ends 20
  // px right and 12 px up, about 23 px away and just past the range of 22.
  f.Frame({Down(1, 54, 218), Move(1, 74, 206)});  // the stick pushed up and right
  // Not lifted until after the picture is taken, so the button is drawn in its pressed look.
  f.Frame({Down(2, 430, 228)});                    // the attack button held
  r.SetCamera(0, 0, 135);
  r.BeginFrame({12, 10, 18, 255});
  const SpriteId floor = r.FindSprite("floor_1"), wall = r.FindSprite("wall_1");
  // Tiles of 16 px cover 480 by 270 world units around the origin, the whole view, so translucent
  // parts of the HUD have something behind them.
  for (int x = -240; x < 240; x += 16)
    for (int y = -135; y < 135; y += 16) r.DrawSprite(y > 60 ? wall : floor, float(x) + 8, float(y));
  // Drawn after the tiles so that the HUD lies on top of them.
  UI::Draw(r);
  r.EndFrame();
  r.Present();
  Shot shot(r, "hud");
  ASSERT_TRUE(shot.ok());
  // The attack button's face (pressed: darker), and the joystick handle moved off centre.
  const Rgb face = shot.At(412, 236);
  // The button's colour has red 140 against green 42. Pressing darkens it, so the check asks only
  // for a clear lead of red and not for an exact colour.
  EXPECT_GT(face.r, face.g + 30);
  const Rgb centre = shot.At(54, 218), handle = shot.At(62, 210);
  // The first point is the stick's centre, which the handle has left; the second lies on the way
  // to the finger, under the moved handle. The margin of 150 is over the three channels added up.
  EXPECT_GT(handle.r + handle.g + handle.b, centre.r + centre.g + centre.b + 150);
  // The health bar fills two thirds of its 60 px.
  EXPECT_TRUE(Near(shot.At(40, 13), {216, 50, 60}, 6));
  // The bar begins at x 31, one pixel inside its back, and 0.66 of 60 px ends near 70.6. So x 40
  // is filled and x 85 is not; the wide tolerance here makes sure the colour is clearly different.
  EXPECT_FALSE(Near(shot.At(85, 13), {216, 50, 60}, 40));
  // Both fingers lift where they were, the second on the button, which completes its tap.
  f.Frame({Up(2, 430, 228), Up(1, 74, 206)});
  EXPECT_EQ(g_calls, std::vector<std::string>{"Target.A()@Attack"});

  // A settings panel over it: toggles, a text field being typed in, buttons.
  Object* panel = Load(R"({"name": "Panel", "components": [{"type": "Canvas", "sortOrder": 1},
      {"type": "Image", "size": [220, 150], "color": [0.08, 0.07, 0.11, 0.92]}], "children": [
    {"name": "Title", "components": [{"type": "Label", "anchor": [0.5, 0], "pivot": [0.5, 0],
       "position": [0, 6], "size": [200, 20], "text": "Settings", "fontSize": 14, "align": "Center"}]},
    {"name": "Sound", "components": [{"type": "Toggle", "anchor": [0, 0], "pivot": [0, 0],
       "position": [14, 34], "size": [16, 16], "isOn": true}]},
    {"name": "SoundText", "components": [{"type": "Label", "anchor": [0, 0], "pivot": [0, 0],
       "position": [36, 33], "size": [80, 18], "text": "Sound", "fontSize": 11}]},
    {"name": "Music", "components": [{"type": "Toggle", "anchor": [0, 0], "pivot": [0, 0],
       "position": [120, 34], "size": [16, 16]}]},
    {"name": "MusicText", "components": [{"type": "Label", "anchor": [0, 0], "pivot": [0, 0],
       "position": [142, 33], "size": [70, 18], "text": "Music", "fontSize": 11}]},
    {"name": "Code", "components": [{"type": "TextField", "anchor": [0.5, 0], "pivot": [0.5, 0],
       "position": [0, 62], "size": [190, 22], "placeholder": "developer code"}]},
    {"name": "Back", "components": [{"type": "Button", "anchor": [0, 1], "pivot": [0, 1],
       "position": [14, -12], "size": [90, 24], "text": "Back", "interactable": false}]},
    {"name": "Go", "components": [{"type": "Button", "anchor": [1, 1], "pivot": [1, 1],
       "position": [-14, -12], "size": [90, 24], "text": "Submit"}]}]})");
  ASSERT_NE(panel, nullptr);
  // The panel's corner is at (130, 60), so the field covers x 145 to 335 and y 122 to 144, and
  // this tap lands in it.
  f.Frame({Down(3, 240, 135), Up(3, 240, 135)});  // onto the field (the panel blocks the world)
  ASSERT_TRUE(Get<TextField>(panel, "Code")->Focused());
  f.Frame({Typed("gloom")});
  r.BeginFrame({12, 10, 18, 255});
  for (int x = -240; x < 240; x += 16)
    for (int y = -135; y < 135; y += 16) r.DrawSprite(floor, float(x) + 8, float(y));
  UI::Draw(r);
  r.EndFrame();
  r.Present();
  Shot menu(r, "menu");
  ASSERT_TRUE(menu.ok());
  // The check mark of the sound toggle is gold; the music toggle's box is empty.
  int gold = 0, gold_off = 0;
  // The sound box starts at x 130 + 14 = 144 and the music box at 130 + 120 = 250, hence the shift
  // of 106 between the two pixels compared.
  for (int y = 96; y < 112; ++y)
    for (int x = 144; x < 160; ++x) {
      const Rgb p = menu.At(x, y), q = menu.At(x + 106, y);
      // A comparison adds 1 when true. Gold is taken as strong red and green with little blue,
      // which leaves out white and grey.
      gold += p.r > 200 && p.g > 160 && p.b < 140;
      gold_off += q.r > 200 && q.g > 160 && q.b < 140;
    }
  EXPECT_GT(gold, 8);
  EXPECT_EQ(gold_off, 0);
}
}  // namespace

// On the real display when there is one; through the off-screen driver otherwise, and under
// the leak checker (X11's input-method and driver modules keep small allocations past
// unloading, which it would report against this test).
TEST_F(UiTest, SampleHudLooksLikeAGameScreen) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display && !kLeakChecked) {
    // Held until the drawing is done and the branch returns.
    gloomtest::DisplayLock display_lock;
    DrawSampleHud();
    return;
  }
  VideoDriver dummy("dummy");
  DrawSampleHud();
}

namespace {

// A label too narrow for its text draws the first shorter form that fits, then, when asked to
// fit, steps its font size down; with nothing that fits it draws the shortest at the smallest.
TEST_F(UiTest, ALabelDrawsTheFirstFormThatFitsItsWidth) {
  // No window is opened: measuring text needs only the loaded sheets.
  Renderer r;
  ASSERT_TRUE(r.LoadSheets(std::string(GLOOMRUN_SOURCE_ASSETS) + "/sprites"));
  const std::string full = "Keypad 8 Keypad 4 Keypad 2 Keypad 6", shorter = "KP8 KP4 KP2 KP6", shortest = "KP8426";
  auto width = [&](const std::string& t, int size) {
    int w = 0, h = 0;
    r.MeasureText(t, size, w, h);
    return float(w);
  };
  // The table depends on these two facts. If the forms or sizes had equal widths, a row could pass
  // with the wrong choice.
  ASSERT_LT(width(shortest, 9), width(shorter, 9));
  ASSERT_LT(width(shortest, 15), width(shortest, 20)) << "the pixel font draws 20 px at twice the scale of 15 px";
  // A text exactly as wide as the room fits; one pixel less moves on to the next form. Without
  // fitting, the size stays at 9 even when the text sticks out. With fitting, the forms are tried
  // at the full size before the size drops, and 8 is the smallest it reaches, as the row with 4 px
  // of room shows.
  struct Case {
    const char* what;
    int size;
    bool fit;
    float room;
    std::string want;
    int want_size;
  } cases[] = {
      {"room for all of it", 9, false, width(full, 9), full, 9},
      {"the first shorter form that fits", 9, false, width(shorter, 9), shorter, 9},
      {"past the first shorter form", 9, false, width(shorter, 9) - 1, shortest, 9},
      {"nothing fits and no fitting asked", 9, false, width(shortest, 9) - 1, shortest, 9},
      {"a smaller font for the shortest", 20, true, width(shortest, 15), shortest, 15},
      {"a big font where the full text fits", 20, true, width(full, 20), full, 20},
      {"nothing fits even the smallest", 20, true, 4, shortest, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A bare label that belongs to no object is enough, since the fitting takes the renderer and
    // the room as arguments.
    Label l;
    l.text = full;
    l.shorter = {shorter, shortest};
    l.fontSize = c.size;
    l.fit = c.fit;
    const Label::Fitted f = l.FitTo(r, c.room);
    EXPECT_EQ(f.text, c.want);
    EXPECT_EQ(f.size, c.want_size);
    // The reported width is that of the chosen form at the chosen size, even where it is wider
    // than the room.
    EXPECT_EQ(float(f.w), width(c.want, c.want_size));
  }
}

}  // namespace
