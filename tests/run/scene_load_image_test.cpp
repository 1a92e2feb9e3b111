// The card a level shows as its scene loads: the level's name over the first moment of play,
// hidden by its own clip through the scene's binding to SceneLoad_Image, in every level.
#include "run/scene_load_image.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "../support/game_fixture.h"

namespace {

class SceneLoadImageTest : public gloomtest::GameFixture {
 protected:
  // Matches the exact name and skips objects already marked destroyed, giving null when none is
  // left. The engine owns the result, so look it up again after a load.
  static plat::Object* Find(const std::string& name) {
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name && !o->IsDestroyed()) return o.get();
    return nullptr;
  }
};

TEST_F(SceneLoadImageTest, EveryLevelShowsItsNameAtLoadAndTheCardHidesItself) {
  const struct {
    const char* scene;
    const char* title;
  } cases[] = {{"DarkCastle", "Dark Castle"}, {"WarCamp", "War Camp"}, {"Hell", "Hell"}};
  plat::PrefStore::Instance().SetString("Selected_Character", "knight");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    ASSERT_TRUE(plat::Eng().LoadSceneNow(c.scene)) << LogText();
    Step(2);
    plat::Object* card = Find("Level_Title_Banner");
    plat::Object* text = Find("Level_Title_Text");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(card->GetComponent<SceneLoad_Image>(), nullptr);
    EXPECT_TRUE(card->ActiveInHierarchy()) << "shown as the level appears";
    EXPECT_EQ(text->GetComponent<plat::Label>()->text, c.title);
    // With the two frames above this makes 62, just over a second at 60 frames a second; the next
    // 60 bring it to 122, just over two.
    Step(60);
    EXPECT_TRUE(card->ActiveInHierarchy()) << "still there a second in: long enough to read";
    Step(60);
    EXPECT_FALSE(card->ActiveSelf()) << "hidden by its clip two seconds in";
  }
  // The log is not cleared between cases, so this covers all three loads.
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(SceneLoadImageTest, ARestartShowsTheCardAgain) {
  plat::PrefStore::Instance().SetString("Selected_Character", "knight");
  ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
  // 150 frames are two and a half seconds, past the point where the clip hides the card.
  Step(150);
  ASSERT_FALSE(Find("Level_Title_Banner")->ActiveSelf());
  plat::Eng().ReloadScene();
  Step(2);
  // The card is searched for anew, since a pointer from before the reload may belong to an object
  // that is gone.
  ASSERT_NE(Find("Level_Title_Banner"), nullptr);
  EXPECT_TRUE(Find("Level_Title_Banner")->ActiveInHierarchy());
}

}  // namespace
