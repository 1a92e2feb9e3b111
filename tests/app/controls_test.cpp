// The keyboard in a level as the window hands it over: a key held while the run resumes from
// the pause screen moves the hero in the frames that follow, without being pressed again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "actors/player.h"
#include "app/controls.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"

namespace {

class ControlsTest : public gloomtest::GameFixture {
 protected:
  // One drawn frame of the window: its events, the menus and the player's controls, the step.
  void Frame(std::initializer_list<SDL_Event> events = {}) {
    input->NewFrame();
    for (const SDL_Event& e : events) input->HandleEvent(e);
    plat::UI::HandleInput(*input);
    ApplyPlayerControls(*input);
    Step();
  }
  static SDL_Event Key(Uint32 type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    return e;
  }
  std::unique_ptr<plat::Input> input;
};

TEST_F(ControlsTest, AKeyHeldWhileResumingMovesTheHeroAtOnce) {
  const struct {
    const char* name;
    SDL_Scancode resume;  // Escape: the screen's way back; Return: the focused Continue
    SDL_Scancode held;
  } cases[] = {{"Escape, D held", SDL_SCANCODE_ESCAPE, SDL_SCANCODE_D},
               {"Return, Right held", SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Eng().Reset();
    FreshPrefs();
    input = std::make_unique<plat::Input>();
    plat::PrefStore::Instance().SetString("Selected_Character", "knight");
    plat::PrefStore::Instance().SetInt("Tutorial_Enabled", 0);
    ASSERT_TRUE(plat::Eng().LoadSceneNow("DarkCastle")) << LogText();
    for (int i = 0; i < 3; ++i) Frame();
    LevelManager* level = LevelManager::levelManager_instance.get();
    Player* hero = Player::player_instance.get();
    ASSERT_NE(hero, nullptr);

    Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)});
    Frame({Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE)});
    ASSERT_EQ(level->state, LevelManager::LevelState::Paused);
    // The key goes down while the pause screen shows, and stays down through the resume.
    Frame({Key(SDL_KEYDOWN, c.held)});
    Frame();
    Frame({Key(SDL_KEYDOWN, c.resume)});
    Frame({Key(SDL_KEYUP, c.resume)});
    ASSERT_EQ(level->state, LevelManager::LevelState::Playing);
    const float x0 = hero->object->Position().x;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_GT(hero->object->Position().x, x0 + 1) << "the held key moves the hero";
  }
}

}  // namespace
