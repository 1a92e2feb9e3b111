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

// Gives each test its own preference store in a fresh temporary directory, so bindings saved by
// one test can't be loaded by another. The tests reach the file again through dir_ when they close
// and reopen the store.
class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array rather than a pointer to a literal, because mkdtemp puts the chosen name
    // over the six X's in place.
    char tmpl[] = "/tmp/gloomrun_bindings.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(store_.Open(dir_ + "/prefs.sqlite"));
  }
  void TearDown() override {
    // Closed before the directory goes, so the database file isn't removed while the store still
    // has it open.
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
    // Whether loading must report this entry. The false rows matter as much: a valid or
    // deliberately empty text must not be reported.
    bool error;
  } cases[] = {
      {"Key_Attack", "J", Bindings::Attack, 0, SDL_SCANCODE_J, false},
      {"Key_Left_Alt", "", Bindings::Left, 1, SDL_SCANCODE_UNKNOWN, false},  // cleared by the player
      {"Key_Up", "Banana", Bindings::Up, 0, SDL_SCANCODE_UP, true},          // no such key
      {"Key_Down", "F12", Bindings::Down, 0, SDL_SCANCODE_DOWN, true},        // the game's own
      {"Pad_Pause", "x", Bindings::Pause, -1, SDL_CONTROLLER_BUTTON_X, false},
      {"Pad_Attack", "trigger", Bindings::Attack, -1, SDL_CONTROLLER_BUTTON_A, true},
  };
  // All the texts are stored before the one Load below, so the broken entries sit beside the good
  // ones and must not spoil them.
  for (const Case& c : cases) store_.SetString(c.key, c.text);
  // Has to exist before Load runs, since the errors it collects are raised while the texts are
  // read.
  gloomtest::ErrorCapture errors;
  const Bindings b = Bindings::Load(store_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The cast gives both branches the type int. For Key_Left_Alt this reads slot 1 of Left and
    // wants no key: a stored empty text counts as a choice and does not bring back the default A.
    EXPECT_EQ(c.slot < 0 ? b.PadButton(c.action) : int(b.Key(c.action, c.slot)), c.want);
    EXPECT_EQ(errors.Mentions(std::string("\"") + c.key + "\"", std::string("\"") + c.text + "\""), c.error);
  }
}

TEST_F(BindingsTest, AKeyDoesOneThingAndSavedBindingsOutliveTheStore) {
  Bindings b = Bindings::Defaults();
  // W is the second key of Up by default, so giving it to Attack must take it away there. The
  // losing slot is left empty and gets no replacement.
  b.SetKey(Bindings::Attack, 1, SDL_SCANCODE_W);  // W moved up
  EXPECT_EQ(b.Key(Bindings::Up, 1), SDL_SCANCODE_UNKNOWN);
  b.SetKey(Bindings::Pause, 0, SDL_SCANCODE_F11);  // refused: fullscreen's
  EXPECT_EQ(b.Key(Bindings::Pause, 0), SDL_SCANCODE_ESCAPE);
  // Buttons follow the same rule as keys: A belongs to Attack by default, so once Pause takes it
  // Attack has none.
  b.SetPadButton(Bindings::Pause, SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(b.PadButton(Bindings::Attack), Bindings::kNoButton);
  b.SetPadButton(Bindings::Left, SDL_CONTROLLER_BUTTON_B);  // movement has no button
  EXPECT_EQ(b.PadButton(Bindings::Left), Bindings::kNoButton);
  b.Save(store_);
  // Reopening the file makes Load read what was really written. By now Up's second key and
  // Attack's button are empty, so the comparison also shows that emptied entries come back empty
  // and not as defaults.
  store_.Close();
  ASSERT_TRUE(store_.Open(dir_ + "/prefs.sqlite"));
  EXPECT_EQ(Bindings::Load(store_), b);
  // This call comes before the next Save on purpose: it has Current read the old bindings first,
  // so the last check would catch a stale copy.
  EXPECT_EQ(Bindings::Current(store_), b);
  Bindings::Defaults().Save(store_);
  EXPECT_EQ(Bindings::Current(store_), Bindings::Defaults()) << "read again once the store changed";
}

TEST_F(BindingsTest, KeysAndButtonsAtTheWindowReachTheirActions) {
  Bindings b = Bindings::Defaults();
  b.SetKey(Bindings::Attack, 0, SDL_SCANCODE_J);
  plat::Input input;
  // Starts the frame before handing over the event, so the press belongs to the frame the checks
  // then ask about. No key-up is ever sent, so keys from earlier calls are not released.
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
    // Both slots are set in every row, so the default keys never leak in; SDL_SCANCODE_UNKNOWN
    // empties a slot. With slot 0 empty and K in slot 1 the hint falls back to K, and with both
    // empty it shows a dash.
    b.SetKey(Bindings::Attack, 0, c.attack0);
    b.SetKey(Bindings::Attack, 1, c.attack1);
    EXPECT_EQ(Key_Hints::Text(b), c.want);
  }
}

}  // namespace

namespace {

// The controls tables and the level's first signs name the player's own keys; with the
// defaults they read as they always did.
TEST(KeyHints, ControlsTextsNameTheBoundKeys) {
  // Each set starts from the defaults, so it differs only by the changes listed. The parameter is
  // a plain function pointer, so the lambdas passed in must capture nothing.
  auto rebind = [](void (*change)(Bindings&)) {
    Bindings b = Bindings::Defaults();
    change(b);
    return b;
  };
  const Bindings defaults = Bindings::Defaults();
  // Only the second slots change, so the arrows and Space remain as first keys. The letters read
  // I, J, K, L because a set is spelled in the order up, left, down, right; the arrow glyphs for
  // the HUD run left, up, down, right instead.
  const Bindings ijkl = rebind([](Bindings& b) {
    b.SetKey(Bindings::Up, 1, SDL_SCANCODE_I);
    b.SetKey(Bindings::Left, 1, SDL_SCANCODE_J);
    b.SetKey(Bindings::Down, 1, SDL_SCANCODE_K);
    b.SetKey(Bindings::Right, 1, SDL_SCANCODE_L);
    b.SetKey(Bindings::Attack, 1, SDL_SCANCODE_F);
    b.SetPadButton(Bindings::Attack, SDL_CONTROLLER_BUTTON_X);
  });
  // Attack has no second key by default, so emptying slot 0 leaves it with none, and its name is
  // filled with a dash.
  const Bindings arrows_only = rebind([](Bindings& b) {
    for (auto a : {Bindings::Up, Bindings::Left, Bindings::Down, Bindings::Right}) b.SetKey(a, 1, SDL_SCANCODE_UNKNOWN);
    b.SetKey(Bindings::Attack, 0, SDL_SCANCODE_UNKNOWN);
    b.SetPadButton(Bindings::Pause, Bindings::kNoButton);
  });
  const Bindings mixed = rebind([](Bindings& b) {
    b.SetKey(Bindings::Up, 0, SDL_SCANCODE_KP_8);  // the arrows' set broken by one key
  });
  // The rows hold references, so the binding sets above must be named objects that outlive the
  // table.
  struct Case {
    const char* what;
    const Bindings& b;
    const char* pattern;
    const char* want;
  } cases[] = {
      {"defaults, table", defaults, "{Move}", "Arrows / WASD"},
      {"defaults, sentence", defaults, "Move with {MoveWords},", "Move with the arrow keys or WASD,"},
      {"defaults, attack", defaults, "Attack: {Attack}, the {AttackButton} button or the sword.",
       "Attack: Space, the A button or the sword."},
      {"defaults, pad", defaults, "{AttackPad} | {Pause} | {PausePad}", "A (cross) | Escape | Start"},
      {"letters run together", ijkl, "{Move}", "Arrows / IJKL"},
      {"the HUD's arrows", ijkl, "{MoveGlyphs} Move", "\u2190\u2191\u2193\u2192 Move"},
      {"the HUD without arrows", mixed, "{MoveGlyphs} Move", "WASD Move"},
      {"two attack keys", ijkl, "{Attack}", "Space / F"},
      {"a rebound pad button", ijkl, "{AttackPad}, the {AttackButton} button", "X (square), the X button"},
      {"the HUD's gamepad hint", ijkl, "({AttackButton}) Attack   {PauseButton} Pause", "(X) Attack   Start Pause"},
      {"one set", arrows_only, "Move with {MoveWords}.", "Move with the arrow keys."},
      {"nothing bound", arrows_only, "{Attack} {PausePad}", "- -"},
      {"a broken set is spelled out", mixed, "{Move}", "Keypad 8 Left Down Right / WASD"},
      {"plain text and stray braces", defaults, "no names { here", "no names { here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each row, so an unknown name is blamed on the pattern that held it. It must stay
    // empty for the stray brace too, which is plain text and no name.
    std::string unknown;
    EXPECT_EQ(Bound_Keys::Fill(c.pattern, c.b, &unknown), c.want);
    EXPECT_EQ(unknown, "");
  }
  std::string unknown;
  // The unknown name stays in the text with its braces but is reported without them, and filling
  // carries on after it: {Attack} still becomes Space.
  EXPECT_EQ(Bound_Keys::Fill("{Jump} with {Attack}", defaults, &unknown), "{Jump} with Space");
  EXPECT_EQ(unknown, "Jump") << "an unknown name is kept and given back to be reported";
}

}  // namespace

namespace {

// Long key names have short forms for narrow places; a key without one keeps its name.
TEST(KeyHints, LongKeyNamesHaveShortForms) {
  struct Case {
    SDL_Scancode key;
    const char* want;
  } cases[] = {
      {SDL_SCANCODE_KP_8, "KP8"},           {SDL_SCANCODE_KP_ENTER, "KPEnter"}, {SDL_SCANCODE_RSHIFT, "RShift"},
      {SDL_SCANCODE_LCTRL, "LCtrl"},        {SDL_SCANCODE_RALT, "RAlt"},        {SDL_SCANCODE_LGUI, "LSuper"},
      {SDL_SCANCODE_ESCAPE, "Esc"},         {SDL_SCANCODE_BACKSPACE, "Bksp"},   {SDL_SCANCODE_PAGEDOWN, "PgDn"},
      {SDL_SCANCODE_RIGHT, "\u2192"},       {SDL_SCANCODE_LEFTBRACKET, "["},    {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_J, "J"},                {SDL_SCANCODE_UNKNOWN, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(Bindings::ShortKeyText(c.key), c.want);
  }
}

// Texts about long bindings come in shorter forms: short names, then each action's first
// key or set only; short bindings read the same in every form.
TEST(KeyHints, ControlsTextsHaveShorterForms) {
  Bindings keypad = Bindings::Defaults();
  keypad.SetKey(Bindings::Up, 0, SDL_SCANCODE_KP_8);
  keypad.SetKey(Bindings::Left, 0, SDL_SCANCODE_KP_4);
  keypad.SetKey(Bindings::Down, 0, SDL_SCANCODE_KP_2);
  keypad.SetKey(Bindings::Right, 0, SDL_SCANCODE_KP_6);
  keypad.SetKey(Bindings::Attack, 0, SDL_SCANCODE_RSHIFT);
  keypad.SetKey(Bindings::Attack, 1, SDL_SCANCODE_LCTRL);
  // One keypad key among three arrows: the set can't be called Arrows, and its short names have no
  // common start to fold.
  Bindings broken = Bindings::Defaults();
  broken.SetKey(Bindings::Up, 0, SDL_SCANCODE_KP_8);
  const Bindings defaults = Bindings::Defaults();
  // The three wanted texts go from longest to shortest. For the keypad set, KP8, KP4, KP2 and KP6
  // share KP, which is written once to give KP8426; the first-only form then drops WASD as well.
  // {MoveGlyphs} reads WASD in all three, even though the keypad is the first set.
  struct Case {
    const char* what;
    const Bindings& b;
    const char* pattern;
    const char* full;
    const char* shorter;
    const char* first;
  } cases[] = {
      {"a keypad set", keypad, "{Move}", "Keypad 8 Keypad 4 Keypad 2 Keypad 6 / WASD", "KP8426 / WASD", "KP8426"},
      {"in a sentence", keypad, "Move with {MoveWords},", "Move with Keypad 8 Keypad 4 Keypad 2 Keypad 6 or WASD,",
       "Move with KP8426 or WASD,", "Move with KP8426,"},
      {"the HUD picks the shortest set", keypad, "{MoveGlyphs} Move", "WASD Move", "WASD Move", "WASD Move"},
      {"two long attack keys", keypad, "Attack: {Attack}.", "Attack: Right Shift / Left Ctrl.",
       "Attack: RShift / LCtrl.", "Attack: RShift."},
      {"a broken set shares no stem", broken, "{Move}", "Keypad 8 Left Down Right / WASD",
       "KP8 \u2190 \u2193 \u2192 / WASD", "KP8 \u2190 \u2193 \u2192"},
      {"defaults", defaults, "{Move} {Attack} {Pause}", "Arrows / WASD Space Escape", "Arrows / WASD Space Esc",
       "Arrows Space Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leaving out the form means the full one. The calls below pass a null pointer for the unknown
    // names, which is allowed when nobody wants them.
    EXPECT_EQ(Bound_Keys::Fill(c.pattern, c.b), c.full);
    EXPECT_EQ(Bound_Keys::Fill(c.pattern, c.b, nullptr, KeysForm::Short), c.shorter);
    EXPECT_EQ(Bound_Keys::Fill(c.pattern, c.b, nullptr, KeysForm::First), c.first);
  }
  // The hint names only the first attack key, so Left Ctrl appears in neither form. The two differ
  // just in the gap between the entries: three spaces here, two in the first-only form.
  EXPECT_EQ(Key_Hints::Text(keypad, KeysForm::Short), "RShift Attack   Esc Pause");
  EXPECT_EQ(Key_Hints::Text(keypad, KeysForm::First), "RShift Attack  Esc Pause");
}

}  // namespace
