// The advertising stand-in: readiness after initialising, the advert screen of each
// placement with its timings and buttons, every result through the callback, the game held
// beneath, and what reaches the trace.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/ad_screen.h"
#include "platform/core/engine.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "support/game_fixture.h"

using nlohmann::json;
using plat::Ads;

namespace {

class AdsTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Ads::Initialize("1234567");
  }
  // Shows an advert and notes its result (and the thread it came on).
  void Show(const std::string& placement) {
    result.reset();
    Ads::Show(placement, [this](Ads::Result r) {
      result = r;
      result_thread = std::this_thread::get_id();
    });
  }
  static plat::AdvertScreen* Screen() {
    plat::Object* o = plat::Eng().Find("Advert_Screen");
    return o && !o->IsDestroyed() ? o->GetComponent<plat::AdvertScreen>() : nullptr;
  }
  static bool ScreenShows(const std::string& child) {
    plat::Object* root = plat::Eng().Find("Advert_Screen");
    if (!root) return false;
    for (plat::Object* c : root->Children())
      if (c->name == child) return c->ActiveInHierarchy();
    return false;
  }
  static void StepSeconds(double s) {
    for (int i = 0; i < int(s * 60 + 0.5); ++i) plat::Eng().Step();
  }
  std::optional<Ads::Result> result;
  std::thread::id result_thread;
};

TEST_F(AdsTest, AdvertsAreReadyAShortWhileAfterInitialising) {
  plat::Eng().Reset();  // a new start: not yet initialised
  setenv("GLOOMRUN_ADS_READY_SECONDS", "1.5", 1);
  EXPECT_FALSE(Ads::IsReady());
  Ads::Initialize("1234567");
  EXPECT_FALSE(Ads::IsReady());
  StepSeconds(1.4);
  EXPECT_FALSE(Ads::IsReady(Ads::kRewardedPlacement));
  StepSeconds(0.2);
  EXPECT_TRUE(Ads::IsReady());
  EXPECT_TRUE(Ads::IsReady(Ads::kRewardedPlacement));
  // Initialising again with the same id (every level start does) keeps it ready.
  Ads::Initialize("1234567");
  EXPECT_TRUE(Ads::IsReady());
  // Shown before it is ready: refused at once as failed, with no screen.
  Ads::Initialize("7654321");
  Show("");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, Ads::Result::Failed);
  EXPECT_EQ(Screen(), nullptr);
  EXPECT_FALSE(Ads::Showing());

  std::vector<std::string> ops;
  for (const json& l : FinishTrace()) {
    if (l.value("kind", "") != "ad") continue;
    ops.push_back(l.value("op", "") + (l.contains("result") ? " " + l.value("result", "") : ""));
    EXPECT_EQ(l.dump().find("1234567"), std::string::npos) << "a game id is a setting: " << l.dump();
    EXPECT_EQ(l.dump().find("7654321"), std::string::npos) << l.dump();
  }
  // (the first "init" is the fixture's)
  EXPECT_EQ(ops, (std::vector<std::string>{"init", "init", "ready", "init", "show", "result failed"}));
}

TEST_F(AdsTest, TheDefaultAdvertClosesOnlyAfterItsCountdownAndHoldsTheGame) {
  plat::Eng().time().time_scale = 1;
  Show("");
  ASSERT_TRUE(Ads::Showing());
  ASSERT_NE(Screen(), nullptr);
  EXPECT_FALSE(Screen()->Rewarded());
  // The game beneath stands still, whatever its time scale; the advert counts real time.
  const double game_time = plat::Eng().time().time;
  StepSeconds(1);
  EXPECT_EQ(plat::Eng().time().time, game_time);
  EXPECT_FALSE(ScreenShows("CloseButton"));
  EXPECT_TRUE(ScreenShows("Countdown"));
  EXPECT_FALSE(ScreenShows("SkipButton"));
  EXPECT_FALSE(plat::UI::Press("Close_Button")) << "no close button before 5 s";
  // It outlives a change of scene beneath it (a run's exit loads the menu).
  ASSERT_TRUE(plat::Eng().LoadScene("MainMenu"));
  StepSeconds(4.1);
  ASSERT_NE(Screen(), nullptr);
  EXPECT_EQ(plat::Eng().SceneName(), "MainMenu");
  EXPECT_TRUE(ScreenShows("CloseButton"));
  EXPECT_FALSE(ScreenShows("Countdown"));
  EXPECT_FALSE(result.has_value());
  ASSERT_TRUE(plat::UI::Press("Close_Button"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, Ads::Result::Finished);
  EXPECT_EQ(result_thread, std::this_thread::get_id());
  EXPECT_FALSE(Ads::Showing());
  plat::Eng().Step();
  EXPECT_EQ(Screen(), nullptr);
  EXPECT_GT(plat::Eng().time().time, game_time) << "the game goes on";
}

TEST_F(AdsTest, EveryPlacementReportsEachOfItsResults) {
  const struct {
    const char* placement;
    const char* press;  // nothing: watched until it ends by itself
    double seconds;     // real time before the press or the end
    Ads::Result result;
  } cases[] = {
      {"", nullptr, 10, Ads::Result::Finished},
      {"", "Close_Button", 5, Ads::Result::Finished},
      {Ads::kRewardedPlacement, nullptr, 15, Ads::Result::Finished},
      {Ads::kRewardedPlacement, "Skip_Button", 0.5, Ads::Result::Skipped},
      {Ads::kRewardedPlacement, "Skip_Button", 14.5, Ads::Result::Skipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.placement) + " " + (c.press ? c.press : "watched") + " " + std::to_string(c.seconds));
    Show(c.placement);
    ASSERT_TRUE(Ads::Showing());
    StepSeconds(c.seconds - 0.05);
    EXPECT_FALSE(result.has_value()) << "not before its time";
    StepSeconds(0.05);
    if (c.press) {
      EXPECT_TRUE(plat::UI::Press(c.press));
      if (std::string(c.press) == "Skip_Button") {
        // The first press only asks: the reward would be lost.
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(Screen()->hint.get()->GetComponent<plat::Label>()->text, plat::AdvertScreen::kSkipWarning);
        EXPECT_TRUE(plat::UI::Press(c.press));
      }
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.result);
    EXPECT_FALSE(Ads::Showing());
    plat::Eng().Step();
  }
}

TEST_F(AdsTest, TheRewardedVideoShowsItsProgressAndCannotBeClosedEarly) {
  Show(Ads::kRewardedPlacement);
  ASSERT_NE(Screen(), nullptr);
  EXPECT_TRUE(Screen()->Rewarded());
  EXPECT_TRUE(ScreenShows("SkipButton"));
  EXPECT_TRUE(ScreenShows("ProgressFrame"));
  StepSeconds(7.5);
  plat::Object* bar = Screen()->progress.get();
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(bar->GetComponent<plat::Image>()->fillAmount, 0.5f, 0.02f);
  EXPECT_FALSE(ScreenShows("CloseButton"));
  Screen()->Close_Button();  // even called directly, the close of the other placement does nothing
  EXPECT_TRUE(Ads::Showing());
  // A skip asked but not confirmed lapses, and the video plays on.
  ASSERT_TRUE(plat::UI::Press("Skip_Button"));
  StepSeconds(3.5);
  EXPECT_NE(Screen()->hint.get()->GetComponent<plat::Label>()->text, plat::AdvertScreen::kSkipWarning);
  ASSERT_TRUE(plat::UI::Press("Skip_Button"));
  EXPECT_TRUE(Ads::Showing()) << "that press only asked again";
}

TEST_F(AdsTest, AStandInSetToFailFailsEveryShowAtOnce) {
  setenv("GLOOMRUN_ADS_FAIL", "1", 1);
  for (const char* placement : {"", Ads::kRewardedPlacement}) {
    SCOPED_TRACE(placement);
    Show(placement);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Ads::Result::Failed);
    EXPECT_FALSE(Ads::Showing());
    EXPECT_EQ(Screen(), nullptr);
  }
  unsetenv("GLOOMRUN_ADS_FAIL");
  std::vector<json> ads;
  for (const json& l : FinishTrace())
    if (l.value("kind", "") == "ad" && l.value("op", "") == "result") ads.push_back(l);
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0].value("placement", ""), "video");
  EXPECT_EQ(ads[1].value("placement", ""), "rewardedVideo");
  EXPECT_EQ(ads[1].value("result", ""), "failed");
}

// The advert after a run, with the shipped pacing: runs of the given lengths, each ended by
// the game's ask, and an advert watched whenever one is ready.
TEST_F(AdsTest, TheAdvertAfterARunIsPacedAsNetworksPaceInterstitials) {
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_FREE_RUNS");
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_INTERVAL_SECONDS");
  const struct {
    const char* name;
    std::vector<double> runs;  // seconds of each run
    std::vector<bool> advert;  // whether an advert follows it
  } cases[] = {
      {"four quick lost runs", {20, 20, 20, 20}, {false, false, false, false}},
      {"none after the first run, however long", {400, 20, 20, 20}, {false, true, false, false}},
      {"long runs, one after each but the first", {200, 200, 200, 200}, {false, true, true, true}},
      // 3 minutes counted from the end of the last advert (10 s long)
      {"two-minute runs, every other one", {120, 120, 120, 120, 120}, {false, true, false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Eng().Reset();  // each case a session of its own
    Ads::Initialize("1234567");
    std::vector<bool> seen;
    for (double run : c.runs) {
      StepSeconds(run);
      const bool ready = Ads::IsReady();
      seen.push_back(ready);
      EXPECT_TRUE(Ads::IsReady(Ads::kRewardedPlacement)) << "the store's video is not paced";
      if (!ready) continue;
      Show("");
      ASSERT_TRUE(Ads::Showing());
      StepSeconds(10);  // watched to its end
      ASSERT_FALSE(Ads::Showing());
    }
    EXPECT_EQ(seen, c.advert);
  }
}

TEST_F(AdsTest, ADesktopBuildCanTurnTheAdvertAfterARunOff) {
  setenv("GLOOMRUN_ADS_INTERSTITIAL_DESKTOP", "0", 1);
  for (int run = 0; run < 3; ++run) {
    StepSeconds(200);
    EXPECT_FALSE(Ads::IsReady()) << run;
  }
  Show("");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, Ads::Result::Failed) << "shown anyway, it fails";
  EXPECT_TRUE(Ads::IsReady(Ads::kRewardedPlacement));
  Show(Ads::kRewardedPlacement);
  EXPECT_TRUE(Ads::Showing());
  unsetenv("GLOOMRUN_ADS_INTERSTITIAL_DESKTOP");
}

TEST_F(AdsTest, AnAdvertOnScreenWhenTheGameEndsReportsNothingToItsGoneOwner) {
  Show(Ads::kRewardedPlacement);
  ASSERT_TRUE(Ads::Showing());
  plat::Eng().Reset();
  EXPECT_FALSE(Ads::Showing());
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(plat::Eng().time().overlay_pause);
}

}  // namespace
