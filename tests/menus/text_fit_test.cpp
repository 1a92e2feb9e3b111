// Every text of the menu and of a level's screens fits its frame: a label's text stays inside
// its rectangle, a button's inside its art (clear of the studs at its corners). Texts are
// measured as the window draws them; the logical screen is the same at every window size.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/store/prefs.h"
#include "hud/key_hints.h"
#include "menus/controls_gui.h"
#include "platform/ui/ui.h"
#include "run/bindings.h"
#include "../support/game_fixture.h"

namespace {

class TextFitTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(renderer.LoadSheets(std::string(GLOOMRUN_SOURCE_ASSETS) + "/sprites"));
  }
  static std::string PathOf(const plat::Object* o) {
    std::string path;
    for (; o; o = o->Parent()) path = "/" + o->name + path;
    return path;
  }
  // The texts of every label and button of the scene, shown or not, that overflow.
  std::vector<std::string> Overflows() {
    std::vector<std::string> out;
    for (const auto& obj : plat::Eng().Objects()) {
      if (obj->IsDestroyed()) continue;
      int w = 0, h = 0;
      if (auto* l = obj->GetComponent<plat::Label>(); l && !l->text.empty()) {
        // What the label draws: a shorter form or a smaller size where the text is too wide.
        const plat::UIRect r = l->Rect();
        const plat::Label::Fitted f = l->FitTo(renderer, r.w);
        if (float(f.w) > r.w) out.push_back(PathOf(obj.get()) + " \"" + f.text + "\": " + std::to_string(f.w) + " > " +
                                            std::to_string(int(r.w)));
      }
      if (auto* b = obj->GetComponent<plat::Button>(); b && !b->text.empty()) {
        const plat::UIRect r = b->Rect();
        float art = r.w;
        if (!b->sprite.empty()) {
          const plat::SpriteInfo in = renderer.Info(renderer.FindSprite(b->sprite));
          const float scale = std::max(1.f, std::floor(std::min(r.w / float(in.w), r.h / float(in.h))));
          art = float(in.w) * scale;
        }
        // What the button draws: a shorter form where the text is too long.
        const std::string shown = b->ShownText(renderer);
        renderer.MeasureText(shown, b->fontSize, w, h);
        const float room = art - 2 * kStudRoom;
        if (float(w) > room) out.push_back(PathOf(obj.get()) + " \"" + shown + "\": " + std::to_string(w) + " > " +
                                           std::to_string(int(room)));
      }
    }
    return out;
  }
  // Logical pixels at each end of a button kept clear of text: its rim and corner studs.
  static constexpr float kStudRoom = 6;
  plat::Renderer renderer;
};

TEST_F(TextFitTest, MenuTextsFitTheirFrames) {
  // With coins and part of the heroes owned, so that prices, counts and waiting buttons show.
  plat::PrefStore::Instance().SetString("Opened_Game", "true");
  plat::PrefStore::Instance().SetInt("Player_Coin", 123456);
  plat::PrefStore::Instance().SetString("lizard_Unlocked", "true");
  ASSERT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
  Step(2);
  const std::vector<std::string> overflows = Overflows();
  EXPECT_TRUE(overflows.empty()) << [&] {
    std::string all;
    for (const std::string& o : overflows) all += o + "\n";
    return all;
  }();
}

// Every key bound to a long name: the texts made from the bindings (controls tables, the
// level's first signs, the HUD's hints) take their shorter forms and still fit.
void BindLongKeys() {
  const std::pair<const char*, const char*> keys[] = {
      {"Key_Up", "Keypad 8"},          {"Key_Left", "Keypad 4"},          {"Key_Down", "Keypad 2"},
      {"Key_Right", "Keypad 6"},       {"Key_Up_Alt", "PageUp"},          {"Key_Left_Alt", "Home"},
      {"Key_Down_Alt", "PageDown"},    {"Key_Right_Alt", "End"},          {"Key_Attack", "Right Shift"},
      {"Key_Attack_Alt", "Left Ctrl"}, {"Key_Pause", "Keypad +"},         {"Key_Pause_Alt", "Keypad Backspace"},
  };
  for (const auto& [key, name] : keys) {
    const SDL_Scancode sc = SDL_GetScancodeFromName(name);
    ASSERT_TRUE(sc != SDL_SCANCODE_UNKNOWN && !Bindings::Reserved(sc)) << name << " is no key a player can bind";
    plat::PrefStore::Instance().SetString(key, name);
  }
}

// Fills in every text made from the bindings, also on pages not shown yet (the intro's and the
// handbook's controls tables wake with their page).
void FillBoundTexts() {
  for (const auto& obj : plat::Eng().Objects()) {
    if (obj->IsDestroyed()) continue;
    if (auto* keys = obj->GetComponent<Bound_Keys>()) keys->Update();
    if (auto* hints = obj->GetComponent<Key_Hints>()) hints->Update();
    if (auto* controls = obj->GetComponent<Controls_GUI>()) controls->Update();
  }
}

TEST_F(TextFitTest, MenuTextsFitWithLongKeyNames) {
  plat::PrefStore::Instance().SetString("Opened_Game", "true");
  BindLongKeys();
  ASSERT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
  Step(2);
  FillBoundTexts();
  const std::vector<std::string> overflows = Overflows();
  EXPECT_TRUE(overflows.empty()) << [&] {
    std::string all;
    for (const std::string& o : overflows) all += o + "\n";
    return all;
  }();
}

TEST_F(TextFitTest, LevelTextsFitTheirFrames) {
  for (bool long_keys : {false, true}) {
  for (const char* level : {"DarkCastle", "WarCamp", "Hell"}) {
    SCOPED_TRACE(std::string(level) + (long_keys ? ", long key names" : ""));
    plat::Eng().Reset();
    if (long_keys) BindLongKeys();
    ASSERT_TRUE(plat::Eng().LoadSceneNow(level)) << LogText();
    Step(2);
    if (long_keys) FillBoundTexts();
    const std::vector<std::string> overflows = Overflows();
    EXPECT_TRUE(overflows.empty()) << [&] {
      std::string all;
      for (const std::string& o : overflows) all += o + "\n";
      return all;
    }();
  }
  }
}

}  // namespace
