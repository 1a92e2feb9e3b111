// Sprite animation from controller files: playback in game time, frame events, triggers,
// flags, clip ends, and broken controller files.
#include "platform/render/animator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "support/asset_folder_test.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Answers the animation events a fighter's clips call and records them as "name:text@frame".
class EventProbe : public Behaviour {
 public:
  std::vector<std::string> calls;
  // The flags start at the opposite of what the tests later expect or wait for: attacked and
  // is_attacking begin true, so finding them false proves that an event arrived.
  bool weapon = false, attacked = true, is_attacking = true;
  EventProbe() {
    // Each handler captures name by value. The pointer refers to a string literal, so it stays
    // valid after the loop ends.
    for (const char* name : {"Mark", "PlayAttackSound"})
      On(name, [this, name](const std::string& p) { Record(name, p); });
    // These three handlers also store the parsed flag, so a test can check the resulting state as
    // well as the recorded call.
    On("SetWeapon", [this](const std::string& p) { weapon = EventFlag(p); Record("SetWeapon", p); });
    On("Set_Attacked", [this](const std::string& p) { attacked = EventFlag(p); Record("Set_Attacked", p); });
    On("Set_Is_Attacking", [this](const std::string& p) { is_attacking = EventFlag(p); Record("Set_Is_Attacking", p); });
  }
  // frame_count is read while the event is being called, so the text pins the exact game frame: a
  // Mark with "zero" during the first step becomes "Mark:zero@1".
  void Record(const std::string& name, const std::string& p) {
    calls.push_back(name + ":" + p + "@" + std::to_string(Eng().time().frame_count));
  }
};

// Common fixture: it writes controller files into a scratch folder, builds animated objects and
// steps the engine by hand. The errors list comes from the base fixture.
class AnimatorTest : public gloomtest::AssetFolderTest {
 protected:
  void SetUp() override {
    // Registering the type lets a template name "EventProbe" as a component, which
    // ControllerAndSpeedComeFromData relies on.
    plat::Registry::Get().Add<EventProbe>("EventProbe");
    // Controllers are cached by path for the whole process, so every test has its own folder.
    UseAssetFolder(fs::temp_directory_path() /
                       ("gloomrun_anim_" + std::to_string(::getpid()) + "_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name()),
                   {"anims", "templates"});
  }
  // An object with a sprite, an event probe and an animator playing `controller`.
  Animator* Make(const std::string& controller, bool with_sprite = true) {
    Object* o = Eng().CreateObject("thing");
    // Without a sprite the member keeps its earlier value, so after a mixed series of calls it may
    // still point at another object's renderer.
    if (with_sprite) sprite = o->AddComponent<SpriteRenderer>();
    probe = o->AddComponent<EventProbe>();
    Animator* a = o->AddComponent<Animator>();
    // The name is set only after the component has been added, so the controller is read later, on
    // the first step or on an earlier Play.
    a->controller = controller;
    return a;
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) Eng().Step();
  }
  // Counts the logged errors that contain the text. The comparison adds 0 or 1, so a line holding
  // the text twice still counts once.
  int ErrorsWith(const std::string& part) const {
    int n = 0;
    for (auto& e : errors) n += e.find(part) != std::string::npos;
    return n;
  }

  // Both pointers are overwritten by each Make and so belong to the object made last. Tests with
  // two animators read only the second one through them.
  SpriteRenderer* sprite = nullptr;
  EventProbe* probe = nullptr;
};

// Three frames at 10 fps: each frame lasts 6 game frames of 1/60 s.
const char* kSpin = R"({"clips": {"spin": {"frames": ["a", "b", {"color": "#ff000080"}], "fps": 10, "loop": true,
    "events": [{"frame": 0, "function": "Mark", "param": "zero"}, {"frame": 2, "function": "Mark", "param": "two"}]}},
    "default": "spin"})";

TEST_F(AnimatorTest, FramesFollowScaledTimeAndStandStillWhilePaused) {
  Write("anims/spin.json", kSpin);
  Animator* a = Make("spin");
  Step(1);  // enters the default state
  EXPECT_EQ(a->CurrentState(), "spin");
  EXPECT_EQ(a->CurrentFrame(), 0);
  EXPECT_EQ(sprite->sprite, "a");
  // Five frames after entry are 5/60 s, short of the 0.1 s that a frame at 10 fps lasts. The sixth
  // reaches it and shows "b".
  Step(5);
  EXPECT_EQ(a->CurrentFrame(), 0);
  Step(1);
  EXPECT_EQ(a->CurrentFrame(), 1);
  EXPECT_EQ(sprite->sprite, "b");

  // At scale 0 the engine still steps but game time stands still. Afterwards a full 6 frames are
  // needed to reach frame 2, so the 100 paused steps have added nothing.
  Eng().time().time_scale = 0;
  Step(100);
  EXPECT_EQ(a->CurrentFrame(), 1);
  Eng().time().time_scale = 1;
  Step(6);
  // A colour-only frame tints and keeps the sprite.
  EXPECT_EQ(a->CurrentFrame(), 2);
  EXPECT_EQ(sprite->sprite, "b");
  // "#ff000080" is red 255, green and blue 0, and alpha 0x80, which is 128 of 255.
  EXPECT_FLOAT_EQ(sprite->color.r, 1);
  EXPECT_FLOAT_EQ(sprite->color.g, 0);
  EXPECT_NEAR(sprite->color.a, 128 / 255.f, 1e-6);
  Step(6);
  EXPECT_EQ(a->CurrentFrame(), 0);  // looped
  EXPECT_EQ(sprite->sprite, "a");

  // Double game speed halves each frame's time.
  Eng().time().time_scale = 2;
  // Each step now adds 2/60 s, so three steps make up the 0.1 s of one frame.
  Step(3);
  EXPECT_EQ(a->CurrentFrame(), 1);
  // The streamed message is evaluated only when the check fails, so errors[0] is never read from
  // an empty list.
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(AnimatorTest, EventsFireAtTheStartOfTheirFrameOncePerPass) {
  Write("anims/spin.json", kSpin);
  Make("spin");
  Step(1 + 36);  // entry at frame 1, then two full loops of 18 frames
  // A pass is 3 frames of 6 game frames, 18 in all. Entry is at 1, the clip's frame 2 starts 12
  // later at 13, and the next passes begin at 19 and 37. Comparing the whole list also rules out
  // repeated calls within a frame.
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Mark:zero@1", "Mark:two@13", "Mark:zero@19", "Mark:two@31",
                                                    "Mark:zero@37"}));
}

// Template fields "controller" and "speed", through the component registry.
TEST_F(AnimatorTest, ControllerAndSpeedComeFromData) {
  Write("anims/spin.json", kSpin);
  Write("templates/Spinner.json", R"({"name": "Spinner", "components": [{"type": "SpriteRenderer"},
      {"type": "EventProbe"}, {"type": "Animator", "controller": "spin", "speed": 2}]})");
  Object* o = Eng().Instantiate("Spinner", {0, 0, 0});
  ASSERT_NE(o, nullptr);
  // One step enters the state. At speed 2 the next three count as 6/60 s, exactly one frame at 10
  // fps.
  Step(1 + 3);
  EXPECT_EQ(o->GetComponent<Animator>()->CurrentFrame(), 1);
  EXPECT_EQ(o->GetComponent<SpriteRenderer>()->sprite, "b");

  // This template has two faults, a negative speed and no controller. Both must be logged by the
  // one Instantiate, so checking goes on past the first bad field.
  Write("templates/Bad.json", R"({"name": "Bad", "components": [{"type": "Animator", "speed": -1}]})");
  EXPECT_EQ(Eng().Instantiate("Bad", {0, 0, 0}), nullptr);
  EXPECT_EQ(ErrorsWith("field \"speed\": must not be negative"), 1);
  EXPECT_EQ(ErrorsWith("field \"controller\": missing"), 1);
}

// The attack lasts 2 frames at 10 fps, 12 game frames. Its two at_end transitions depend on their
// order: with "run" set both match and the first one listed is taken. That entry gives no "value"
// and acts as if it were true.
const char* kFighter = R"({"clips": {
    "idle": {"frames": ["i"], "fps": 10, "loop": true},
    "run": {"frames": ["r"], "fps": 10, "loop": true},
    "attack": {"frames": ["a1", "a2"], "fps": 10}},
  "default": "idle",
  "transitions": [
    {"from": "idle", "to": "attack", "trigger": "attack"},
    {"from": "idle", "to": "run", "flag": "run", "value": true},
    {"from": "run", "to": "idle", "flag": "run", "value": false},
    {"from": "attack", "to": "run", "at_end": true, "flag": "run"},
    {"from": "attack", "to": "idle", "at_end": true}]})";

TEST_F(AnimatorTest, TriggersAreConsumedByTheirTransitionOrWaitForOne) {
  Write("anims/fighter.json", kFighter);
  Animator* a = Make("fighter");
  Step(1);
  a->SetTrigger("attack");
  Step(1);
  EXPECT_EQ(a->CurrentState(), "attack");
  EXPECT_FALSE(a->HasTrigger("attack"));  // consumed
  EXPECT_EQ(sprite->sprite, "a1");

  // Set during the attack, no transition takes it: it stays set until back in idle.
  a->SetTrigger("attack");
  // Eleven steps after entry the second frame, which began at the sixth, is still one step short
  // of its end at the twelfth.
  Step(11);
  EXPECT_EQ(a->CurrentState(), "attack");
  EXPECT_EQ(a->CurrentFrame(), 1);
  EXPECT_TRUE(a->HasTrigger("attack"));
  Step(1);  // the last frame has had its full time
  EXPECT_EQ(a->CurrentState(), "idle");
  EXPECT_TRUE(a->HasTrigger("attack"));
  // A step takes at most one transition here: the previous one went from attack to idle, and the
  // waiting trigger starts the next attack only now.
  Step(1);
  EXPECT_EQ(a->CurrentState(), "attack");
  EXPECT_FALSE(a->HasTrigger("attack"));

  // A reset trigger fires nothing.
  Step(12);
  // Fatal on purpose, because the checks below mean nothing unless the second attack has ended and
  // the animator rests in idle.
  ASSERT_EQ(a->CurrentState(), "idle");
  a->SetTrigger("attack");
  a->ResetTrigger("attack");
  Step(5);
  EXPECT_EQ(a->CurrentState(), "idle");

  // A trigger set while paused waits for the game to go on.
  Eng().time().time_scale = 0;
  a->SetTrigger("attack");
  Step(5);
  EXPECT_EQ(a->CurrentState(), "idle");
  Eng().time().time_scale = 1;
  Step(1);
  EXPECT_EQ(a->CurrentState(), "attack");
}

TEST_F(AnimatorTest, FlagsSwitchRunAndIdleAndChooseWhereAnAttackEnds) {
  Write("anims/fighter.json", kFighter);
  Animator* a = Make("fighter");
  Step(1);
  // A flag that was never set reads as false.
  EXPECT_FALSE(a->GetBool("run"));
  a->SetBool("run", true);
  EXPECT_TRUE(a->GetBool("run"));
  Step(1);
  EXPECT_EQ(a->CurrentState(), "run");
  EXPECT_EQ(sprite->sprite, "r");
  Step(10);
  EXPECT_EQ(a->CurrentState(), "run");  // a flag that holds does not restart the state
  a->SetBool("run", false);
  Step(1);
  EXPECT_EQ(a->CurrentState(), "idle");

  a->SetTrigger("attack");
  Step(1);
  // Raised in the middle of the attack, the flag does not interrupt it. It is looked at when the
  // clip ends, 12 frames after entry.
  a->SetBool("run", true);
  Step(12);
  EXPECT_EQ(a->CurrentState(), "run");
  a->SetBool("run", false);
  // This step brings the animator back from run to idle. The attack trigger is listed only from
  // idle, so it has to be there first.
  Step(1);
  a->SetTrigger("attack");
  Step(1 + 12);
  EXPECT_EQ(a->CurrentState(), "idle");
}

TEST_F(AnimatorTest, PlayStartsAStateAtOnce) {
  Write("anims/fighter.json", kFighter);
  Animator* a = Make("fighter");
  // No step has run yet, so Play itself has to load the controller, enter the state and show its
  // first sprite before it returns.
  a->Play("attack");
  EXPECT_EQ(a->CurrentState(), "attack");
  EXPECT_EQ(sprite->sprite, "a1");
  // An unknown state is logged and the current one goes on playing.
  a->Play("nope");
  EXPECT_EQ(a->CurrentState(), "attack");
  EXPECT_EQ(ErrorsWith("no state \"nope\""), 1);
}

TEST_F(AnimatorTest, UnhandledEventAndMissingSpriteAreLoggedOnce) {
  // At 30 fps each frame lasts 2 game frames, so a pass takes 4. Mark then fires at steps 1, 5, 9
  // and so on up to 57, which makes 15 calls in 60 steps.
  Write("anims/lonely.json", R"({"clips": {"loop": {"frames": ["x", "y"], "fps": 30, "loop": true,
      "events": [{"frame": 1, "function": "Nobody", "param": "true"}, {"frame": 0, "function": "Mark"}]}},
      "default": "loop"})");
  Make("lonely", /*with_sprite=*/false);
  Make("lonely", /*with_sprite=*/false);
  Step(60);
  // Two animators reach this event many times over, yet the controller they share gives a single
  // line.
  EXPECT_EQ(ErrorsWith("\"Nobody\" of clip \"loop\""), 1);
  EXPECT_EQ(ErrorsWith("lonely.json"), 1 + 2);  // plus each animator's missing SpriteRenderer
  EXPECT_EQ(ErrorsWith("has no SpriteRenderer"), 2);
  EXPECT_EQ(probe->calls.size(), 15u);  // events still fire without a sprite to show
}

// Each broken file is reported once with the file and the field; its animators do nothing.
TEST_F(AnimatorTest, BrokenControllersAreReportedAndDoNothing) {
  // A valid clip that is spliced into several cases, so that the fault under test is the only one
  // in the text.
  const std::string clip = R"("c": {"frames": ["x"], "fps": 10})";
  struct Case {
    std::string text;
    std::string expect;
  } cases[] = {
      {R"({"clips": {)", "is not valid JSON"},
      {"[]", "expected an object"},
      {R"({"clips": {)" + clip + "}}", "(top): field \"default\": missing"},
      {R"({"clips": {)" + clip + R"(}, "default": "d"})", "field \"default\": no clip \"d\""},
      {R"({"default": "c"})", "field \"clips\": missing"},
      {R"({"clips": {)" + clip + R"(}, "default": "c", "transitions": [{"from": "any", "to": "z", "trigger": "t"}]})",
       "transitions[0]: field \"to\": no clip \"z\""},
      {R"({"clips": {)" + clip + R"(}, "default": "c", "transitions": [{"from": "q", "to": "c", "trigger": "t"}]})",
       "transitions[0]: field \"from\": no clip \"q\""},
      {R"({"clips": {)" + clip + R"(}, "default": "c", "transitions": [{"from": "c", "to": "c"}]})",
       "transitions[0]: field \"trigger\": a transition needs"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": 1, "loop": true}}, "default": "c",
          "transitions": [{"from": "c", "to": "c", "at_end": true}]})", "field \"at_end\": the clip \"c\" loops"},
      {R"({"clips": {"c": {"frames": ["x", 5], "fps": 10}}, "default": "c"})", "clips.c.frames[1]: expected a sprite name"},
      {R"({"clips": {"c": {"frames": ["x", {}], "fps": 10}}, "default": "c"})", "clips.c.frames[1]: a frame needs"},
      {R"({"clips": {"c": {"frames": [{"color": "red"}], "fps": 10}}, "default": "c"})",
       "clips.c.frames[0]: field \"color\": expected a colour"},
      {R"({"clips": {"c": {"frames": [], "fps": 10}}, "default": "c"})", "clips.c: field \"frames\": expected a non-empty"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": 0}}, "default": "c"})", "clips.c: field \"fps\": must be greater than 0"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": -5}}, "default": "c"})", "clips.c: field \"fps\": must be greater than 0"},
      {R"({"clips": {"c": {"frames": ["x"]}}, "default": "c"})", "clips.c: field \"fps\": missing"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": "fast"}}, "default": "c"})", "clips.c: field \"fps\": expected a number"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": 10, "events": [{"frame": 1, "function": "F"}]}}, "default": "c"})",
       "clips.c.events[0]: field \"frame\": no frame 1"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": 10, "events": [{"frame": 0}]}}, "default": "c"})",
       "clips.c.events[0]: field \"function\": missing"},
      {R"({"clips": {"c": {"frames": ["x"], "fps": 10, "lop": true}}, "default": "c"})", "field \"lop\": unknown field"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Controllers are cached by path, so each case needs a new file name. Reusing one would bring
    // back the result of an earlier case.
    const std::string name = "broken" + std::to_string(n++);
    Write("anims/" + name + ".json", c.text);
    errors.clear();
    Animator* a = Make(name);
    Make(name);  // a second user of the same file is not reported again
    Step(3);
    // Neither call may bring a state to life when the controller did not load, so the state and
    // the sprite name below stay empty.
    a->SetTrigger("t");
    a->Play("c");
    Step(3);
    EXPECT_EQ(a->CurrentState(), "");
    EXPECT_EQ(sprite->sprite, "");
    // The message guards errors[0] because this check also fails when nothing was logged at all.
    ASSERT_EQ(ErrorsWith(c.expect), 1) << (errors.empty() ? "no error" : errors[0]);
    // Every logged line must name this file, so a stray error from elsewhere fails the case too.
    EXPECT_EQ(ErrorsWith(name + ".json"), int(errors.size()));
  }
  errors.clear();
  Make("absent");
  // The loop above has written broken0.json, so this path would lead to an existing file. It is
  // refused for its form, not for being absent.
  Make("../anims/broken0");
  Step(2);
  EXPECT_EQ(ErrorsWith("absent.json: not found"), 1);
  EXPECT_EQ(ErrorsWith("field \"controller\": \"../anims/broken0\" is not a plain file name"), 1);
}

// The game's own controllers load against the game's sprite sheets, and the knight's attack
// calls the fighter's switches in the order the attack needs.
class ShippedAnimations : public AnimatorTest {
 protected:
  void SetUp() override {
    AnimatorTest::SetUp();
    // Set after the base set-up and with overwrite on, so that the sheets and controllers come
    // from the game's own assets and not from the scratch folder.
    setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
    ASSERT_TRUE(renderer.LoadSheets());
    SetCurrentRenderer(&renderer);
  }
  void TearDown() override {
    // The current renderer is a plain pointer to this fixture's member, so it is cleared before
    // the member is destroyed.
    SetCurrentRenderer(nullptr);
    AnimatorTest::TearDown();
  }
  Renderer renderer;
};

TEST_F(ShippedAnimations, LoadWithKnownSprites) {
  for (const char* name : {"knight", "coin", "torch", "hit_flash"}) {
    Animator* a = Make(name);
    // The controllers use different trigger names, so both are set on each of them. A trigger that
    // a controller does not use must not log anything.
    a->SetTrigger("trigger");
    a->SetTrigger("attack");
    Step(30);
    EXPECT_NE(a->CurrentState(), "") << name;
  }
  // Every sprite the clips name exists.
  for (auto& e : errors)
    ADD_FAILURE() << e;
}

TEST_F(ShippedAnimations, KnightAttackSwitchesWeaponAndEndsByTheRunFlag) {
  Animator* a = Make("knight");
  Step(1);
  ASSERT_EQ(a->CurrentState(), "idle");
  a->SetTrigger("attack");
  // The flag and the trigger are set together while in idle, and the attack must win. The flag
  // then decides where the attack ends.
  a->SetBool("run", true);
  Step(1);
  ASSERT_EQ(a->CurrentState(), "attack");
  // Five frames at 14 fps last about 0.36 s, or 22 game frames, so 30 steps leave some room.
  Step(30);  // 5 frames at 14 fps
  EXPECT_EQ(a->CurrentState(), "run");
  std::vector<std::string> names;
  // Only the order of the calls matters here, so the frame number is cut off: "SetWeapon:true@9"
  // would become "SetWeapon:true".
  for (auto& c : probe->calls) names.push_back(c.substr(0, c.find('@')));
  EXPECT_EQ(names, (std::vector<std::string>{"SetWeapon:true", "PlayAttackSound:", "SetWeapon:false",
                                             "Set_Attacked:false", "Set_Is_Attacking:false"}));
  EXPECT_FALSE(probe->weapon);
  EXPECT_FALSE(probe->is_attacking);

  // A hit cuts an attack short and still ends it, so the next attack is possible.
  probe->calls.clear();
  a->SetBool("run", false);
  a->SetTrigger("attack");
  // Six steps are 0.1 s, far less than the attack's 0.36 s, so it is still playing but has already
  // switched the weapon on.
  Step(6);
  ASSERT_EQ(a->CurrentState(), "attack");
  EXPECT_TRUE(probe->weapon);
  // The first attack left this false, so it is raised by hand. Otherwise the check after the hit
  // would pass without any event.
  probe->is_attacking = true;
  a->SetTrigger("hit");
  Step(1);
  EXPECT_EQ(a->CurrentState(), "hit");
  EXPECT_FALSE(probe->weapon);
  EXPECT_FALSE(probe->is_attacking);
  Step(12);
  EXPECT_EQ(a->CurrentState(), "idle");
}

TEST_F(ShippedAnimations, HitFlashIsInvisibleUntilTriggeredAndFadesOut) {
  Animator* a = Make("hit_flash");
  Step(1);
  EXPECT_FLOAT_EQ(sprite->color.a, 0);
  a->SetTrigger("trigger");
  Step(1);
  EXPECT_EQ(a->CurrentState(), "flash");
  EXPECT_GT(sprite->color.a, 0.3f);
  EXPECT_LT(sprite->color.g, 0.5f);  // starts red
  float last = sprite->color.a;
  // The limit of 20 steps makes a flash that never ends fail the idle check below instead of
  // hanging the test.
  for (int i = 0; i < 20 && a->CurrentState() == "flash"; ++i) {
    Step(1);
    // Equal values are allowed, since one clip frame can span several steps. The step that returns
    // to idle is compared as well.
    EXPECT_LE(sprite->color.a, last);
    last = sprite->color.a;
  }
  EXPECT_EQ(a->CurrentState(), "idle");
  EXPECT_FLOAT_EQ(sprite->color.a, 0);
}

}  // namespace
