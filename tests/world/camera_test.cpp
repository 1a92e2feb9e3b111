// The scrolling camera: its speed ramp, its movement, the three edge colliders it places,
// and the viewport sizing.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/scene_view.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"
#include "world/camera_manager.h"
#include "world/viewport_handler.h"

using nlohmann::json;

namespace {

class CameraTest : public gloomtest::GameFixture {
 protected:
  // A level manager and a camera object carrying `manager` (CameraManager fields) with the
  // three collider objects as children, scaled in x by `scales`.
  void BuildLevel(json manager, plat::Vec3 camera_at = {0, 0, -10}, std::vector<float> scales = {1, 1, 1}) {
    // These paths must match the object names built below, because references are resolved by path
    // within the same list.
    manager["type"] = "CameraManager";
    manager["camera_col_tra"] = "Main Camera/Sensor";
    manager["gameOver_col_tra"] = "Main Camera/Edge";
    manager["limit_col_tra"] = "Main Camera/Limit";
    json children = json::array();
    const char* names[] = {"Sensor", "Edge", "Limit"};
    // `scales` needs at least three entries, in the order Sensor, Edge, Limit.
    for (int i = 0; i < 3; ++i)
      children.push_back({{"name", names[i]}, {"position", {0, 0, 0}}, {"scale", {scales[size_t(i)], 1, 1}}});
    Build(json::array({
        {{"name", "LevelManager"}, {"components", {{{"type", "LevelManager"}}}}},
        {{"name", "Main Camera"},
         {"tag", "MainCamera"},
         {"position", {camera_at.x, camera_at.y, camera_at.z}},
         {"components", {{{"type", "Camera"}, {"orthographicSize", 135}}, manager}},
         {"children", children}},
    }));
    // Both pointers belong to the scene just built. A test that resets the engine has to call
    // BuildLevel again before using them.
    camera = CameraManager::cameraManager_instance.get();
    level = LevelManager::levelManager_instance.get();
    ASSERT_TRUE(camera && level);
  }
  float X() const { return camera->object->Position().x; }

  CameraManager* camera = nullptr;
  LevelManager* level = nullptr;
};

// A frame raises the speed when its score is a non-zero multiple of the step and the frame before
// was not on a multiple. So 10 then 20 gives one rise, 16 to 17, while 10, 11, 20 gives two. The
// maximum is compared before the rise and does not clamp it: from 3.5 with a maximum of 5, score
// 10 gives 4.5 and 20 gives 5.5, after which 30, 40 and 50 change nothing.
TEST_F(CameraTest, SpeedRisesByOneOnceForEachMultipleOfTheStepThatAFrameSees) {
  const struct {
    const char* name;
    float initial, max;
    int step;
    std::vector<int> scores;  // one frame each
    float speed;
  } cases[] = {
      {"score 0 all run", 16, 48, 10, std::vector<int>(200, 0), 16},
      {"9, 10, 11, 20", 16, 48, 10, {9, 10, 11, 20}, 18},
      {"10 for many frames", 16, 48, 10, std::vector<int>(200, 10), 17},
      {"9 then 12 jumps over 10", 16, 48, 10, {9, 12, 12, 19}, 16},
      {"after a jump, the next multiple steps", 16, 48, 10, {9, 12, 20}, 17},
      {"20 straight after 10: no frame off a multiple between", 16, 48, 10, {10, 20}, 17},
      {"3.5 up to 5 ends at 5.5", 3.5f, 5, 10, {10, 11, 20, 21, 30, 31, 40, 41, 50}, 5.5f},
      {"starting at the maximum", 5, 5, 10, {10, 11, 20}, 5},
      {"starting above the maximum", 6, 5, 10, {10, 11, 20}, 6},
      {"a step of 3 from the scene", 1, 48, 3, {1, 3, 4, 6, 7, 9, 9}, 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Eng().Reset();
    BuildLevel({{"initial_movement_speed", c.initial}, {"max_movement_speed", c.max}, {"score_mudulo", c.step}});
    // This frame runs at score 0, which divides evenly by any step but must not count as a
    // multiple.
    Step();
    EXPECT_EQ(camera->MovementSpeed(), c.initial);
    for (int score : c.scores) {
      level->score = score;
      Step();
    }
    EXPECT_FLOAT_EQ(camera->MovementSpeed(), c.speed);
  }
}

TEST_F(CameraTest, CameraMovesOnlyAfterTheStartTriggerBySpeedTimesFrameTime) {
  BuildLevel({{"initial_movement_speed", 16}, {"max_movement_speed", 48}});
  Step();
  const float x0 = X();
  for (int score : {0, 10, 25, 40}) {
    level->score = score;
    Step(20);
  }
  EXPECT_EQ(X(), x0) << "still before the start trigger, whatever the score";
  // The ramp has run although the camera stood still, so the speed reached here is the base for
  // the distances below.
  const float speed = camera->MovementSpeed();
  ASSERT_GT(speed, 16.f);

  camera->start_camera_movement = true;
  Step();
  // One frame lasts a sixtieth of a second, so a speed of 18 would move the camera 0.3 units.
  EXPECT_NEAR(X() - x0, speed / 60, 1e-4);

  // A step taken in a frame moves the camera faster from the next frame on.
  level->score = 49;
  // A frame at 49 takes the score off the multiples, so that 50 counts as a new one.
  Step();
  level->score = 50;
  float before = X();
  Step();
  EXPECT_NEAR(X() - before, speed / 60, 1e-4);
  before = X();
  Step();
  EXPECT_NEAR(X() - before, (speed + 1) / 60, 1e-4);

  // Paused: scale 0, the camera stands still; resumed, it goes on.
  level->state = LevelManager::LevelState::Paused;
  // One frame lets the pause take hold before the position is noted; resuming is likewise given
  // two frames before movement is expected.
  Step();
  before = X();
  Step(30);
  EXPECT_EQ(X(), before);
  level->state = LevelManager::LevelState::Playing;
  Step(2);
  EXPECT_GT(X(), before);

  // After the game is over the world runs on: the camera keeps scrolling.
  level->GameOver();
  before = X();
  Step(60);
  // Sixty frames make one second, so the distance equals the speed. The score stays at 50 and adds
  // no further rise, and the tolerance is wider because rounding adds up over sixty moves.
  EXPECT_NEAR(X() - before, speed + 1, 1e-2);
}

TEST_F(CameraTest, EdgeCollidersArePlacedFromTheViewAndTheirOwnScale) {
  const struct {
    int w, h;
    plat::Vec3 at;
    std::vector<float> scales;
    float half_w, half_h;
  } cases[] = {
      // 135 units above and below the centre, 1 unit per pixel.
      {480, 270, {240, 5, -10}, {1, 1, 1}, 240, 135},
      {480, 270, {0, 0, -10}, {2, 0.5f, 3}, 240, 135},
      // A tall screen: 270 units high over 1920 pixels.
      {1080, 1920, {-50, 20, -10}, {1, 2, -1}, 75.9375f, 135},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scales " << c.scales[0] << "," << c.scales[1] << ","
                                    << c.scales[2]);
    plat::Eng().Reset();
    // Set before the scene is built, because the width of the view follows from the screen's
    // aspect: 135 * 480 / 270 = 240, and 135 * 1080 / 1920 = 75.9375.
    plat::Camera::SetScreenSize(c.w, c.h);
    BuildLevel({{"initial_movement_speed", 16}, {"max_movement_speed", 48}}, c.at, c.scales);
    Step();
    EXPECT_NEAR(camera->ScreenSize().x, c.half_w, 1e-3);
    EXPECT_NEAR(camera->ScreenSize().y, c.half_h, 1e-3);
    // The offsets scale with each collider. In the first case Sensor lands at 240 - 240 + 6 = 6,
    // Edge at -10 and Limit at 488. In the last, Limit's scale of -1 turns its offset inward: -50
    // + 75.9375 - 8 = 17.9375.
    const struct {
      const char* name;
      float x;
    } expected[] = {
        {"Sensor", c.at.x - c.half_w + 6 * c.scales[0]},
        {"Edge", c.at.x - c.half_w - 10 * c.scales[1]},
        {"Limit", c.at.x + c.half_w + 8 * c.scales[2]},
    };
    for (auto& e : expected) {
      plat::Object* o = plat::Eng().Find(e.name);
      ASSERT_NE(o, nullptr);
      EXPECT_NEAR(o->Position().x, e.x, 1e-3) << e.name;
      EXPECT_NEAR(o->Position().y, c.at.y, 1e-4) << e.name;
      // The colliders take the camera's x and y but stay on the plane z = 0, although the camera
      // sits at -10.
      EXPECT_EQ(o->Position().z, 0.f) << e.name;
    }
  }
}

TEST_F(CameraTest, ViewportHandlerFixesTheViewSizeAndAnchors) {
  using C = ViewportHandler::Constraint;
  // Landscape fixes the width and Portrait the height; the other side follows from the aspect.
  // Landscape 9 on 1080x1920 gives a height of 9 * 1920 / 1080 = 16 and so an orthographic size of
  // 8, while Portrait 270 on 2400x1080 gives a width of 600.
  const struct {
    C constraint;
    float units;
    int w, h;
    plat::Vec2 at;
    float ortho, width, height;
  } cases[] = {
      {C::Portrait, 10, 1080, 1920, {3, -2}, 5, 5.625f, 10},
      {C::Landscape, 480, 480, 270, {240, 0}, 135, 480, 270},
      {C::Landscape, 9, 1080, 1920, {0, 0}, 8, 9, 16},
      {C::Portrait, 270, 2400, 1080, {-7, 4}, 135, 600, 270},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.constraint == C::Portrait ? "Portrait " : "Landscape ") << c.units << " on "
                                    << c.w << "x" << c.h);
    plat::Eng().Reset();
    plat::Camera::SetScreenSize(c.w, c.h);
    // No case expects an orthographic size of 1, so the check below passes only if the handler has
    // replaced it.
    Build(json::array({{{"name", "Main Camera"},
                        {"tag", "MainCamera"},
                        {"position", {c.at.x, c.at.y, -10}},
                        {"components",
                         {{{"type", "Camera"}, {"orthographicSize", 1}},
                          {{"type", "ViewportHandler"},
                           {"UnitsSize", c.units},
                           {"constraint", c.constraint == C::Portrait ? "Portrait" : "Landscape"}},
                          {{"type", "CameraManager"},
                           {"initial_movement_speed", 16},
                           {"max_movement_speed", 48}}}}}}));
    ViewportHandler* vp = ViewportHandler::Instance;
    ASSERT_NE(vp, nullptr);
    ASSERT_NE(vp->camera, nullptr);
    // No frame has run yet, so the sizing must already have happened while Build woke the objects.
    EXPECT_NEAR(vp->camera->orthographicSize, c.ortho, 1e-3);
    EXPECT_NEAR(vp->Width(), c.width, 1e-3);
    EXPECT_NEAR(vp->Height(), c.height, 1e-3);
    // The edges lie half a view from the camera's centre: in the first case x runs from 0.1875 to
    // 5.8125 and y from -7 to 3.
    const float l = c.at.x - c.width / 2, r = c.at.x + c.width / 2;
    const float b = c.at.y - c.height / 2, t = c.at.y + c.height / 2;
    // Pairs of actual and expected, row by row from the bottom left, so a failure traced as 4 is
    // MiddleCenter.
    const std::pair<plat::Vec3, plat::Vec3> anchors[] = {
        {vp->BottomLeft(), {l, b, 0}},       {vp->BottomCenter(), {c.at.x, b, 0}}, {vp->BottomRight(), {r, b, 0}},
        {vp->MiddleLeft(), {l, c.at.y, 0}},  {vp->MiddleCenter(), {c.at.x, c.at.y, 0}},
        {vp->MiddleRight(), {r, c.at.y, 0}}, {vp->TopLeft(), {l, t, 0}},           {vp->TopCenter(), {c.at.x, t, 0}},
        {vp->TopRight(), {r, t, 0}},
    };
    for (size_t i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(anchors[i].first.x, anchors[i].second.x, 1e-3);
      EXPECT_NEAR(anchors[i].first.y, anchors[i].second.y, 1e-3);
      EXPECT_EQ(anchors[i].first.z, 0.f);
    }
    // The camera measures the view after the viewport is fixed, and the anchors stay put as it scrolls.
    Step();
    CameraManager* cam = CameraManager::cameraManager_instance.get();
    EXPECT_NEAR(cam->ScreenSize().x, c.width / 2, 1e-3);
    cam->start_camera_movement = true;
    // At 16 units a second thirty frames cover 8 units, far beyond the tolerance, so an anchor
    // that followed the camera would fail.
    Step(30);
    EXPECT_NEAR(vp->MiddleCenter().x, c.at.x, 1e-3);
  }
}

}  // namespace
