// Keys on menus and screens: focus moves between what a tap could reach, Return and Space press
// it, Escape presses the screen's back button; and widgets shown only for one kind of input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

using namespace plat;

namespace {

std::vector<std::string> g_calls;

class NavTarget : public Behaviour {
 public:
  NavTarget() {
    for (const char* name : {"Play", "Shop", "Quit", "Back", "Pause", "Attack", "Toggled", "Edited"})
      On(name, [name](const std::string& param) { g_calls.push_back(std::string(name) + (param.empty() ? "" : ":" + param)); });
  }
};

Object* Load(const std::string& text) {
  return Engine::Get().InstantiateJson(nlohmann::json::parse(text), "nav_test.json", Vec3(), nullptr);
}

Object* FindIn(Object* root, const std::string& name) {
  if (root->name == name) return root;
  for (Object* c : root->Children())
    if (Object* f = FindIn(c, name)) return f;
  return nullptr;
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode sc) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = sc;
  return e;
}

SDL_Event MouseAt(float x, float y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = int(x);
  e.motion.y = int(y);
  return e;
}

SDL_Event Finger(Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = 7;
  e.tfinger.x = x / kDefaultLogicalWidth;
  e.tfinger.y = y / kDefaultLogicalHeight;
  return e;
}

struct Person {
  Input input;
  void Frame(std::initializer_list<SDL_Event> events = {}) {
    input.NewFrame();
    for (const SDL_Event& e : events) input.HandleEvent(e);
    UI::HandleInput(input);
  }
  // A key pressed in one frame and let go in the next.
  void Tap(SDL_Scancode sc) {
    Frame({KeyEvent(SDL_KEYDOWN, sc)});
    Frame({KeyEvent(SDL_KEYUP, sc)});
  }
};

std::string FocusName() {
  Widget* w = UI::NavigationFocus();
  return w ? w->object->name : "(none)";
}

class UiNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Get().Reset();
    Registry::Get().Add<NavTarget>("NavTarget");
    g_calls.clear();
  }
  void TearDown() override { Engine::Get().Reset(); }
};

std::string Button(const std::string& name, const std::string& handler, float x, float y,
                   const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "components": [{"type": "Button", "anchor": [0, 0], "pivot": [0.5, 0.5],
    "position": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(], "size": [80, 20],
    "onClick": [{"target": ".", "handler": ")" + handler + "\"}]" + extra + "}]}";
}

// A page of three stacked buttons with a back button in a corner and a toggle beside them;
// behind it a HUD pause button that the page's panel covers.
std::string Page() {
  return R"({"name": "Menu", "components": [{"type": "Canvas"}, {"type": "NavTarget"}], "children": [)" +
         Button("HudPause", "Pause", 460, 20) + "," +
         R"({"name": "Panel", "components": [{"type": "Image", "anchor": [0, 0], "pivot": [0, 0], "position": [100, 0],
            "size": [380, 270], "color": "#202020ff"}]},)" +
         Button("Back", "Back", 440, 20, R"(, "back": true)") + "," + Button("Play", "Play", 240, 100) + "," +
         Button("Shop", "Shop", 240, 130) + "," + Button("Quit", "Quit", 240, 160) + "," +
         R"({"name": "Music", "components": [{"type": "Toggle", "anchor": [0, 0], "pivot": [0.5, 0.5],
            "position": [340, 130], "size": [16, 16], "onValueChanged": [{"target": ".", "handler": "Toggled"}]}]}
  ]})";
}

}  // namespace

TEST_F(UiNavigationTest, ArrowsMoveTheFocusReturnAndSpacePressEscapeGoesBack) {
  ASSERT_NE(Load(Page()), nullptr);
  Person p;
  p.Frame();
  EXPECT_TRUE(UI::MenuActive());
  EXPECT_EQ(FocusName(), "Back") << "reading order: the top row first";
  p.Tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(FocusName(), "Music") << "the nearest below, lining up counting twice";
  p.Tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(FocusName(), "Shop");
  p.Tap(SDL_SCANCODE_UP);
  EXPECT_EQ(FocusName(), "Play");
  p.Tap(SDL_SCANCODE_DOWN);
  p.Tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(FocusName(), "Quit");
  p.Tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(FocusName(), "Play") << "past the last it wraps round to the top of the column";
  p.Tap(SDL_SCANCODE_S);  // WASD too
  EXPECT_EQ(FocusName(), "Shop");

  p.Tap(SDL_SCANCODE_RETURN);
  p.Tap(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(FocusName(), "Music");
  p.Tap(SDL_SCANCODE_SPACE);
  p.Tap(SDL_SCANCODE_SPACE);
  p.Tap(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Shop", "Toggled:true", "Toggled:false", "Back"}));
  EXPECT_EQ(FocusName(), "Music") << "Escape presses the back button without moving the focus";
}

TEST_F(UiNavigationTest, OnlyWhatATapCouldReachTakesTheFocus) {
  Object* root = Load(Page());
  ASSERT_NE(root, nullptr);
  Person p;
  p.Frame();
  for (int i = 0; i < 8; ++i) {
    p.Tap(SDL_SCANCODE_RIGHT);
    EXPECT_NE(FocusName(), "HudPause") << "under the panel";
  }
  // A button that is not interactable, or hidden, is skipped; one marked not navigable too.
  FindIn(root, "Shop")->GetComponent<plat::Button>()->interactable = false;
  FindIn(root, "Quit")->SetActive(false);
  FindIn(root, "Music")->GetComponent<plat::Toggle>()->navigable = false;
  FindIn(root, "Back")->GetComponent<plat::Button>()->navigable = false;
  p.Tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(FocusName(), "Play");
  p.Tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(FocusName(), "Play") << "the only one left";
  // A back button that cannot be focused is still Escape's.
  p.Tap(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(g_calls, std::vector<std::string>{"Back"});

  // With the panel gone and nothing navigable shown, keys are the game's.
  FindIn(root, "Panel")->SetActive(false);
  FindIn(root, "Play")->SetActive(false);
  FindIn(root, "Back")->SetActive(false);
  FindIn(root, "HudPause")->GetComponent<plat::Button>()->navigable = false;
  p.Tap(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(UI::MenuActive());
  EXPECT_EQ(UI::NavigationFocus(), nullptr);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(UiNavigationTest, ANewScreenFocusesItsDefaultAndTheMouseFocusesWhatItHovers) {
  Object* root = Load(Page());
  ASSERT_NE(root, nullptr);
  FindIn(root, "Quit")->GetComponent<plat::Button>()->defaultFocus = true;
  Person p;
  p.Frame();
  EXPECT_EQ(FocusName(), "Quit");
  p.Frame({MouseAt(240, 100)});  // the first report of the mouse is where it rests: no hover yet
  p.Frame({MouseAt(241, 130)});
  EXPECT_EQ(FocusName(), "Shop");
  p.Frame({MouseAt(20, 250)});  // off every button: the focus stays
  EXPECT_EQ(FocusName(), "Shop");
  FindIn(root, "Shop")->SetActive(false);
  p.Frame();
  EXPECT_EQ(FocusName(), "Quit") << "a focused button that goes leaves the focus to the default";
}

TEST_F(UiNavigationTest, ReturnStartsTypingInAFocusedFieldAndEndsIt) {
  ASSERT_NE(Load(R"({"name": "Menu", "components": [{"type": "Canvas"}, {"type": "NavTarget"}], "children": [
      {"name": "Code", "components": [{"type": "TextField", "anchor": [0, 0], "pivot": [0, 0], "position": [100, 50],
        "size": [120, 20], "onEndEdit": [{"target": ".", "handler": "Edited"}]}]},
      {"name": "Ok", "components": [{"type": "Button", "anchor": [0, 0], "pivot": [0, 0], "position": [100, 90],
        "size": [80, 20], "onClick": [{"target": ".", "handler": "Play"}]}]}]})"),
            nullptr);
  Person p;
  p.Frame();
  EXPECT_EQ(FocusName(), "Code");
  p.Tap(SDL_SCANCODE_RETURN);
  auto* field = UI::NavigationFocus() ? dynamic_cast<TextField*>(UI::NavigationFocus()) : nullptr;
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->Focused());
  p.Tap(SDL_SCANCODE_DOWN);  // typing: arrows do not move the focus
  EXPECT_EQ(FocusName(), "Code");
  p.Tap(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(field->Focused());
  EXPECT_EQ(g_calls, std::vector<std::string>{"Edited"}) << "that Return ended the typing and pressed nothing";
  p.Tap(SDL_SCANCODE_DOWN);
  p.Tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Edited", "Play"}));
}

TEST_F(UiNavigationTest, TouchControlsShowOnlyOnceFingersAreUsed) {
  Object* root = Load(R"({"name": "Menu", "components": [{"type": "Canvas"}, {"type": "NavTarget"}], "children": [
      {"name": "Stick", "components": [{"type": "Joystick", "anchor": [0, 0], "pivot": [0, 0], "position": [10, 180],
        "size": [80, 80], "showFor": ["Touch"]}]},
      {"name": "Attack", "components": [{"type": "Button", "anchor": [0, 0], "pivot": [0, 0], "position": [400, 220],
        "size": [40, 40], "navigable": false, "showFor": ["Touch"], "onClick": [{"target": ".", "handler": "Attack"}]}]},
      {"name": "Keys", "components": [{"type": "Label", "text": "Space Attack", "showFor": ["Keyboard", "Gamepad"]}]}]})");
  ASSERT_NE(root, nullptr);
  Person p;
  p.input.SetLastDevice(Input::Device::Keyboard);
  p.Frame();
  EXPECT_EQ(UI::CurrentDevice(), int(Input::Device::Keyboard));
  // The keys still steer through the hidden stick and tap the hidden button.
  ASSERT_NE(UI::FindJoystick(), nullptr);
  EXPECT_TRUE(UI::Press("Attack"));
  // A mouse click where the hidden button is does nothing.
  SDL_Event down{}, up{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 420;
  down.button.y = 240;
  up = down;
  up.type = SDL_MOUSEBUTTONUP;
  p.Frame({down});
  p.Frame({up});
  EXPECT_EQ(g_calls, std::vector<std::string>{"Attack"});
  EXPECT_FALSE(UI::MenuActive()) << "nothing navigable: the keys are the game's";

  // The first finger shows the touch controls, and its tap already counts.
  p.Frame({Finger(SDL_FINGERDOWN, 420, 240)});
  EXPECT_EQ(UI::CurrentDevice(), int(Input::Device::Touch));
  p.Frame({Finger(SDL_FINGERUP, 420, 240)});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Attack", "Attack"}));
  // A key press hides them again.
  p.Tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(UI::CurrentDevice(), int(Input::Device::Keyboard));
}
