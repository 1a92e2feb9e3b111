// The tutorial hints of a level: when each panel shows, fades and hides, a pause that holds
// them, and no hints unless the tutorial key is exactly 1.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "run/prefs_keys.h"
#include "world/level_info.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

struct Change {
  double at;  // seconds of real time after the level's first frame
  std::string panel;
  bool shown;
  float alpha;
};

class LevelInfoTest : public gloomtest::GameFixture {
 protected:
  static json Panel(const std::string& name) {
    return {{"name", name}, {"active", false}, {"components", {{{"type", "CanvasGroup"}, {"alpha", 0.9}}}}};
  }
  void OpenLevel() {
    Build(json::array({{{"name", "Hints"},
                        {"components",
                         {{{"type", "Canvas"}},
                          {{"type", "Level_Info"},
                           {"arrow_info", "Hints/Arrow"},
                           {"camera_info", "Hints/Camera"},
                           {"general_info", "Hints/General"}}}},
                        {"children", {Panel("Arrow"), Panel("Camera"), Panel("General")}}}}));
    Step();  // the level's first frame
    start_ = plat::Eng().time().unscaled_time;
  }
  plat::Object* PanelObject(const std::string& name) {
    for (const auto& o : plat::Eng().Objects())
      if (o->name == name) return o.get();
    return nullptr;
  }
  // Steps `seconds` of real time (time scale as set), noting every change of the panels.
  void Watch(double seconds) {
    const int frames = int(std::lround(seconds * 60));
    for (int f = 0; f < frames; ++f) {
      Step();
      for (const char* name : {"Camera", "Arrow", "General"}) {  // in the order they show
        plat::Object* o = PanelObject(name);
        const bool shown = o->ActiveSelf();
        const float alpha = o->GetComponent<plat::CanvasGroup>()->alpha;
        State& s = last_[name];
        if (s.known && s.shown == shown && s.alpha == alpha) continue;
        if (s.known || shown) changes.push_back({plat::Eng().time().unscaled_time - start_, name, shown, alpha});
        s = {true, shown, alpha};
      }
    }
  }
  std::vector<Change> changes;

 private:
  struct State {
    bool known = false, shown = false;
    float alpha = 0;
  };
  std::map<std::string, State> last_;
  double start_ = 0;
};

// Each change happens in the first frame at or after its time.
void ExpectTimeline(const std::vector<Change>& got, const std::vector<Change>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].panel + " at " + std::to_string(want[i].at));
    EXPECT_EQ(got[i].panel, want[i].panel);
    EXPECT_EQ(got[i].shown, want[i].shown);
    EXPECT_FLOAT_EQ(got[i].alpha, want[i].alpha);
    EXPECT_GE(got[i].at, want[i].at - 1e-6);
    EXPECT_LT(got[i].at, want[i].at + 1.0 / 60 + 1e-6);
  }
}

// The rune's hint first: it must show before the player reaches the rune.
std::vector<Change> Timeline(double delay_after_first_shown = 0) {
  const double d = delay_after_first_shown;
  return {
      {0.15, "Camera", true, 0.9f},        {5.15 + d, "Camera", true, 0.75f},  {5.25 + d, "Camera", true, 0.25f},
      {5.35 + d, "Camera", true, 0.0f},    {5.85 + d, "Camera", false, 0.0f},  {5.85 + d, "Arrow", true, 0.9f},
      {10.85 + d, "Arrow", true, 0.75f},   {10.95 + d, "Arrow", true, 0.25f},  {11.05 + d, "Arrow", true, 0.0f},
      {11.15 + d, "Arrow", false, 0.0f},   {11.15 + d, "General", true, 0.9f}, {16.15 + d, "General", true, 0.75f},
      {16.25 + d, "General", true, 0.25f}, {16.35 + d, "General", true, 0.0f}, {16.45 + d, "General", false, 0.0f},
  };
}

TEST_F(LevelInfoTest, HintsFollowEachOtherOnTime) {
  plat::PrefStore::Instance().SetInt(Prefs::kTutorialEnabled, 1);
  OpenLevel();
  Watch(20);
  ExpectTimeline(changes, Timeline());
}

// Paused (time scale 0) for three seconds while the first hint shows: it stays on screen and
// everything after it comes three seconds later.
TEST_F(LevelInfoTest, PauseHoldsTheHints) {
  plat::PrefStore::Instance().SetInt(Prefs::kTutorialEnabled, 1);
  OpenLevel();
  Watch(2);
  plat::Eng().time().time_scale = 0;
  const size_t before = changes.size();
  Watch(3);
  EXPECT_EQ(changes.size(), before) << "nothing moves while paused";
  EXPECT_TRUE(PanelObject("Camera")->ActiveSelf());
  plat::Eng().time().time_scale = 1;
  Watch(18);
  ExpectTimeline(changes, Timeline(3));
}

TEST_F(LevelInfoTest, NoHintsUnlessTheKeyIsOne) {
  struct Case {
    const char* name;
    bool set;
    int value;
  } cases[] = {{"absent", false, 0}, {"0", true, 0}, {"2", true, 2}, {"-1", true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshPrefs();
    plat::Eng().Reset();
    changes.clear();
    if (c.set) plat::PrefStore::Instance().SetInt(Prefs::kTutorialEnabled, c.value);
    OpenLevel();
    Watch(18);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(Level_Info::level_info_instance.get()->RunningRoutines(), 0u);
  }
}

}  // namespace
