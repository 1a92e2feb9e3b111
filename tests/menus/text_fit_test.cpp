// Every text of the menu and of a level's screens fits its frame: a label's text stays inside
// its rectangle, a button's inside its art (clear of the studs at its corners). Texts are
// measured as the window draws them; the logical screen is the same at every window size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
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
        renderer.MeasureText(l->text, l->fontSize, w, h);
        const plat::UIRect r = l->Rect();
        if (float(w) > r.w) out.push_back(PathOf(obj.get()) + " \"" + l->text + "\": " + std::to_string(w) + " > " +
                                          std::to_string(int(r.w)));
      }
      if (auto* b = obj->GetComponent<plat::Button>(); b && !b->text.empty()) {
        renderer.MeasureText(b->text, b->fontSize, w, h);
        const plat::UIRect r = b->Rect();
        float art = r.w;
        if (!b->sprite.empty()) {
          const plat::SpriteInfo in = renderer.Info(renderer.FindSprite(b->sprite));
          const float scale = std::max(1.f, std::floor(std::min(r.w / float(in.w), r.h / float(in.h))));
          art = float(in.w) * scale;
        }
        const float room = art - 2 * kStudRoom;
        if (float(w) > room) out.push_back(PathOf(obj.get()) + " \"" + b->text + "\": " + std::to_string(w) + " > " +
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

TEST_F(TextFitTest, LevelTextsFitTheirFrames) {
  for (const char* level : {"DarkCastle", "WarCamp", "Hell"}) {
    SCOPED_TRACE(level);
    plat::Eng().Reset();
    ASSERT_TRUE(plat::Eng().LoadSceneNow(level)) << LogText();
    Step(2);
    const std::vector<std::string> overflows = Overflows();
    EXPECT_TRUE(overflows.empty()) << [&] {
      std::string all;
      for (const std::string& o : overflows) all += o + "\n";
      return all;
    }();
  }
}

}  // namespace
