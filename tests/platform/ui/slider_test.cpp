// The slider: keys and pads step it while it has the focus, a finger drags it (and lands on a
// step), scripts set it by name, and its handlers hear every change once.
#include <SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

using namespace plat;

namespace {

// Global because the scene loader creates the listener and its handler captures nothing. SetUp
// clears it so that each test sees its own changes.
std::vector<std::string> g_heard;

class SliderListener : public Behaviour {
 public:
  SliderListener() {
    On("Changed", [](const std::string& v) { g_heard.push_back(v); });
  }
};

// Builds a small canvas for each test and drives it with synthetic input. The listener's type is
// registered before the JSON is loaded, because the scene names it as a component.
class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Get().Reset();
    Registry::Get().Add<SliderListener>("SliderListener");
    g_heard.clear();
    // A slider 100 px wide at x 190..290 (its handle 8 px: the track runs 194..286), a
    // button under it.
    root_ = Engine::Get().InstantiateJson(nlohmann::json::parse(R"({"name": "C", "components": [{"type": "Canvas"}],
      "children": [
        {"name": "Target", "components": [{"type": "SliderListener"}]},
        {"name": "Volume", "components": [{"type": "Slider", "position": [0, 0], "size": [100, 14],
           "minValue": 0, "maxValue": 100, "step": 10, "wholeNumbers": true, "value": 50,
           "defaultFocus": true, "onValueChanged": [{"target": "Target", "handler": "Changed"}]}]},
        {"name": "Below", "components": [{"type": "Button", "position": [0, 40], "size": [60, 20]}]}]})"),
                                                 "slider_test.json", Vec3(), nullptr);
    ASSERT_NE(root_, nullptr);
    // Children follow the JSON order: 0 is Target, 1 is Volume, 2 is Below. Reordering the scene
    // means changing this index.
    slider_ = root_->Child(1)->GetComponent<Slider>();
    ASSERT_NE(slider_, nullptr);
  }
  void TearDown() override { Engine::Get().Reset(); }
  // One UI frame. NewFrame must come before the events, or it would wipe the edges they set, and
  // HandleInput must come last to see them. With no events it just lets the UI run.
  void Frame(std::initializer_list<SDL_Event> events = {}) {
    input_.NewFrame();
    for (const SDL_Event& e : events) input_.HandleEvent(e);
    UI::HandleInput(input_);
  }
  static SDL_Event Key(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    return e;
  }
  // Takes logical pixels and divides by the logical size, since SDL expects fractions. The fixed
  // finger id makes successive events one continuous drag.
  static SDL_Event Finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    e.tfinger.x = x / kDefaultLogicalWidth;
    e.tfinger.y = y / kDefaultLogicalHeight;
    return e;
  }
  Object* root_ = nullptr;
  Slider* slider_ = nullptr;
  Input input_;
};

TEST_F(SliderTest, KeysStepTheFocusedSliderAndUpAndDownLeaveIt) {
  // An empty frame lets the slider marked defaultFocus take the focus before any key is sent.
  Frame();
  ASSERT_EQ(UI::NavigationFocus(), slider_);
  struct Case {
    SDL_Scancode key;
    float want;
  } cases[] = {{SDL_SCANCODE_RIGHT, 60}, {SDL_SCANCODE_D, 70}, {SDL_SCANCODE_LEFT, 60}, {SDL_SCANCODE_A, 50}};
  for (const Case& c : cases) {
    Frame({Key(c.key)});
    EXPECT_EQ(slider_->value, c.want) << SDL_GetScancodeName(c.key);
  }
  slider_->SetValue(100);
  // Already at the maximum, so nothing changes and no handler runs: the list at the end has "100"
  // once, from SetValue.
  Frame({Key(SDL_SCANCODE_RIGHT)});
  EXPECT_EQ(slider_->value, 100) << "it stops at the end";
  // SetValue does not snap to the step, so 33 stays. Step(1) then goes to the next multiple of 10,
  // giving 40 and not 43.
  slider_->SetValue(33);  // between two steps, as a finger may leave it
  slider_->Step(1);
  EXPECT_EQ(slider_->value, 40) << "a step lands on the grid";
  slider_->Step(-1);
  EXPECT_EQ(slider_->value, 30);
  Frame({Key(SDL_SCANCODE_DOWN)});
  EXPECT_NE(UI::NavigationFocus(), slider_) << "down moves the focus on";
  EXPECT_EQ(g_heard, (std::vector<std::string>{"60", "70", "60", "50", "100", "33", "40", "30"}));
}

TEST_F(SliderTest, AFingerDragsItAndLandsOnAStep) {
  const float y = 135;
  // The track is 92 px wide from 194, so 195 is (1 / 92) * 100 = 1.1, which rounds to step 0. In
  // the same way 241 gives 51.1 and becomes 50.
  Frame({Finger(SDL_FINGERDOWN, 195, y)});
  EXPECT_EQ(slider_->value, 0) << "pressed at the left end";
  EXPECT_TRUE(slider_->Pressed());
  Frame({Finger(SDL_FINGERMOTION, 241, y)});
  EXPECT_EQ(slider_->value, 50) << "the middle, to the nearest step";
  // 400 lies well outside the slider, yet the drag goes on: once pressed, it follows the finger
  // and clamps the value.
  Frame({Finger(SDL_FINGERMOTION, 400, y)});
  EXPECT_EQ(slider_->value, 100) << "past the end it stays at the end";
  Frame({Finger(SDL_FINGERUP, 400, y)});
  EXPECT_FALSE(slider_->Pressed());
  // If the slider still followed the finger, 200 would give 6.5 and snap to 10.
  Frame({Finger(SDL_FINGERMOTION, 200, y)});
  EXPECT_EQ(slider_->value, 100) << "let go, it stays";
  EXPECT_EQ(g_heard, (std::vector<std::string>{"0", "50", "100"}));
}

TEST_F(SliderTest, ScriptsSetAShownSliderByName) {
  EXPECT_TRUE(UI::SetSlider("Volume", 250));
  EXPECT_EQ(slider_->value, 100) << "kept in range";
  // Rounded to a whole number but not to the step of 10, so scripts can set values that a drag
  // would not land on.
  EXPECT_TRUE(UI::SetSlider("Volume", 42.4f));
  EXPECT_EQ(slider_->value, 42) << "whole numbers";
  EXPECT_FALSE(UI::SetSlider("Nothing", 10));
  slider_->object->SetActive(false);
  // The refused call must also leave the handlers silent, so the list below ends with "42".
  EXPECT_FALSE(UI::SetSlider("Volume", 10)) << "a hidden slider is out of reach";
  EXPECT_EQ(g_heard, (std::vector<std::string>{"100", "42"}));
}

}  // namespace
