// The player's bindings: what a stored text means, one key one action, the game's own keys
// kept, and a key or button pressed at the window reaching the action it is bound to.
#include "run/bindings.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "hud/key_hints.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/ui/input.h"
#include "run/prefs_keys.h"
#include "support/error_capture.h"

namespace {

class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gloomrun_bindings.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(store_.Open(dir_ + "/prefs.sqlite"));
  }
  void TearDown() override {
    store_.Close();
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  plat::PrefStore store_;
};

TEST_F(BindingsTest, StoredTextsAreReadAndABrokenOneKeepsItsDefault) {
  EXPECT_EQ(Bindings::Load(store_), Bindings::Defaults()) << "nothing stored: the defaults";
  struct Case {
    const char* key;
    const char* text;
    Bindings::Action action;
    int slot;  // -1: the gamepad button
    int want;
    bool error;
  } cases[] = {
      {"Key_Attack", "J", Bindings::Attack, 0, SDL_SCANCODE_J, false},
      {"Key_Left_Alt", "", Bindings::Left, 1, SDL_SCANCODE_UNKNOWN, false},  // cleared by the player
      {"Key_Up", "Banana", Bindings::Up, 0, SDL_SCANCODE_UP, true},          // no such key
      {"Key_Down", "F12", Bindings::Down, 0, SDL_SCANCODE_DOWN, true},        // the game's own
      {"Pad_Pause", "x", Bindings::Pause, -1, SDL_CONTROLLER_BUTTON_X, false},
      {"Pad_Attack", "trigger", Bindings::Attack, -1, SDL_CONTROLLER_BUTTON_A, true},
  };
  for (const Case& c : cases) store_.SetString(c.key, c.text);
  gloomtest::ErrorCapture errors;
  const Bindings b = Bindings::Load(store_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.slot < 0 ? b.PadButton(c.action) : int(b.Key(c.action, c.slot)), c.want);
    EXPECT_EQ(errors.Mentions(std::string("\"") + c.key + "\"", std::string("\"") + c.text + "\""), c.error);
  }
}

TEST_F(BindingsTest, AKeyDoesOneThingAndSavedBindingsOutliveTheStore) {
  Bindings b = Bindings::Defaults();
  b.SetKey(Bindings::Attack, 1, SDL_SCANCODE_W);  // W moved up
  EXPECT_EQ(b.Key(Bindings::Up, 1), SDL_SCANCODE_UNKNOWN);
  b.SetKey(Bindings::Pause, 0, SDL_SCANCODE_F11);  // refused: fullscreen's
  EXPECT_EQ(b.Key(Bindings::Pause, 0), SDL_SCANCODE_ESCAPE);
  b.SetPadButton(Bindings::Pause, SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(b.PadButton(Bindings::Attack), Bindings::kNoButton);
  b.SetPadButton(Bindings::Left, SDL_CONTROLLER_BUTTON_B);  // movement has no button
  EXPECT_EQ(b.PadButton(Bindings::Left), Bindings::kNoButton);
  b.Save(store_);
  store_.Close();
  ASSERT_TRUE(store_.Open(dir_ + "/prefs.sqlite"));
  EXPECT_EQ(Bindings::Load(store_), b);
  EXPECT_EQ(Bindings::Current(store_), b);
  Bindings::Defaults().Save(store_);
  EXPECT_EQ(Bindings::Current(store_), Bindings::Defaults()) << "read again once the store changed";
}

TEST_F(BindingsTest, KeysAndButtonsAtTheWindowReachTheirActions) {
  Bindings b = Bindings::Defaults();
  b.SetKey(Bindings::Attack, 0, SDL_SCANCODE_J);
  plat::Input input;
  auto key = [&](SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    input.NewFrame();
    input.HandleEvent(e);
  };
  key(SDL_SCANCODE_SPACE);
  EXPECT_FALSE(b.Pressed(input, Bindings::Attack)) << "Space no longer attacks";
  key(SDL_SCANCODE_J);
  EXPECT_TRUE(b.Pressed(input, Bindings::Attack));
  EXPECT_TRUE(b.Held(input, Bindings::Attack));
  key(SDL_SCANCODE_A);
  EXPECT_TRUE(b.Held(input, Bindings::Left)) << "the other key of an action works too";
  EXPECT_FALSE(b.Pressed(input, Bindings::Pause));
}

}  // namespace

namespace {

// The HUD's hint speaks of the keys the player bound.
TEST(KeyHints, TheHudHintNamesTheBoundKeys) {
  struct Case {
    const char* what;
    SDL_Scancode attack0, attack1;
    const char* want;
  } cases[] = {
      {"defaults", SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN, "Space Attack   Esc Pause"},
      {"rebound", SDL_SCANCODE_J, SDL_SCANCODE_UNKNOWN, "J Attack   Esc Pause"},
      {"only the other key", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_K, "K Attack   Esc Pause"},
      {"none", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, "- Attack   Esc Pause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bindings b = Bindings::Defaults();
    b.SetKey(Bindings::Attack, 0, c.attack0);
    b.SetKey(Bindings::Attack, 1, c.attack1);
    EXPECT_EQ(Key_Hints::Text(b), c.want);
  }
}

}  // namespace
