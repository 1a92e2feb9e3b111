// The store page against the game's own web time endpoint, run as a real local HTTP server:
// the daily reward's states and their changes, what the endpoint may answer wrongly, and the
// rewarded video.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menus/store_manager.h"
#include "menus/time_manager.h"
#include "platform/render/animator.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/diag/trace.h"
#include "platform/ui/ui.h"
#include "platform/net/web.h"
#include "run/analytics_manager.h"
#include "support/game_fixture.h"
#include "support/web_time_server.h"

using nlohmann::json;

namespace {

// These texts are written out here, not taken from StoreManager, so rewording one in the game
// means changing it here too.
const std::string kClaim = "Claim your DAILY REWARD!";
const std::string kAdOn = "PRESS here to watch video AD to EARN coins!";
const std::string kAdOff = "Rewarded AD is NOT available!";
const std::string kRetrieveError = "Something went wrong when retrieving the date!";
const std::string kDateError = "Something went wrong with the date!";

// Three clocks meet in these tests: the endpoint's pretended time, the computer's clock, and the
// countdown driven by frames, 60 to the second. A test saves a claim, sets the time, opens the
// store, runs frames and reads the page. The claim lives in two keys: _timer holds a time of day,
// "Standby" while a paid claim waits for its web time, or nothing if never claimed; _date holds
// the date as a number such as 20261224.
class StoreTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Tests fetch the shared server again before a case to get it back without the misbehaviour
    // set by the case before.
    server = &gloomtest::SharedWebTimeServer();
    ASSERT_TRUE(server->Running());
    // The environment must be ready before OpenStore, when the TimeManager is created and takes
    // its address.
    setenv("GLOOMRUN_TIME_ENDPOINT", server->Url().c_str(), 1);
    setenv("GLOOMRUN_TIME_CONNECT_TIMEOUT_MS", "500", 1);
    // Short enough that an answer delayed by 2 seconds, or none at all, soon counts as a failure,
    // yet long enough for the 0.3 second delay one test uses.
    setenv("GLOOMRUN_TIME_TOTAL_TIMEOUT_MS", "700", 1);
    // Makes the advert ready at once, so the button can be pressed right after the page opens.
    setenv("GLOOMRUN_ADS_READY_SECONDS", "0", 1);
  }
  void TearDown() override {
    unsetenv("GLOOMRUN_TIME_ENDPOINT");
    unsetenv("GLOOMRUN_TIME_CONNECT_TIMEOUT_MS");
    unsetenv("GLOOMRUN_TIME_TOTAL_TIMEOUT_MS");
    unsetenv("GLOOMRUN_ADS_READY_SECONDS");
    GameFixture::TearDown();
  }

  // A menu with the store page as the menu scene has it: the web time manager, the sounds,
  // the captions and buttons, and the store, 3 h / 50 coins / 25 coins.
  void OpenStore(int hours = 3, int minutes = 0, int seconds = 0) {
    json scene = json::parse(R"([
      {"name": "Time", "components": [{"type": "TimeManager"}]},
      {"name": "Bootstrap", "components": [{"type": "AnalyticsManager"}]},
      {"name": "Sounds", "components": [{"type": "AudioManager", "audios": [
        {"name": "Daily_Reward_Notification", "clip": "Daily_Reward_Notification"},
        {"name": "Daily_Reward", "clip": "Daily_Reward"}]}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Caption", "components": [{"type": "Label"}]},
        {"name": "Notice", "components": [{"type": "Label", "text": "!"}]},
        {"name": "AdButton", "components": [{"type": "Button",
          "onClick": [{"target": "Store", "handler": "Rewareded_Ad"}]}, {"type": "Label"}]},
        {"name": "AdHint", "components": [{"type": "Label", "text": "25 coins a video"}]},
        {"name": "RewardButton", "components": [{"type": "Button",
          "onClick": [{"target": "Store", "handler": "RewardClicked"}]}, {"type": "Image"},
          {"type": "Animator", "controller": "reward_chest"}]}]},
      {"name": "Store", "components": [{"type": "StoreManager",
        "daily_reward_text": "Canvas/Caption", "daily_reward_notification": "Canvas/Notice",
        "rewarded_ad_button": "Canvas/AdButton", "reward_button": "Canvas/RewardButton",
        "rewarded_ad_hint": "Canvas/AdHint",
        "daily_reward_amount": 50, "ad_reward_amount": 25}]}
    ])");
    // Index 4 is the Store object, the last of the five in the array; adding or moving an object
    // above it means changing this index.
    json& fields = scene[4]["components"][0];
    fields["hours"] = hours;
    fields["minutes"] = minutes;
    fields["seconds"] = seconds;
    Build(scene);
    ASSERT_NE(plat::Eng().Find("Store"), nullptr) << LogText();
    // Every answer the game takes in counts as a request made (a slow one is counted late).
    plat::Http::OnDelivered([this](long, const plat::HttpResponse&) { ++requests; });
    // This computer's clock agrees with the endpoint's pretended time unless a test says not.
    if (TimeManager* time = TimeManager::timeManager_instance.get())
      time->device_clock = [this] { return device_now ? *device_now : (long long)std::time(nullptr); };
    notice = plat::Eng().Find("Notice");
    store = plat::Eng().Find("Store")->GetComponent<StoreManager>();
    ASSERT_NE(store, nullptr);
    Frame();
    ASSERT_EQ(LogText().find("Load failed"), std::string::npos) << LogText();
  }
  // Ends the game: the next OpenStore is a new start, nothing lives on but the store file.
  void CloseStore() {
    // Destroys the component that store points to, hence the null below. Each OpenStore fetches
    // new pointers.
    plat::Eng().Reset();
    store = nullptr;
  }
  // Leaves the store as a level load does: the scene goes, what is kept across loads (the web
  // time) and the session (its adverts, its analytics) stay.
  void LeaveStore() {
    plat::Eng().UnloadScene();
    store = nullptr;
  }
  // One frame, as headless runs make it: a request started in the previous frame has been
  // answered before it.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Waits in real time for the request to finish before the frame is made, so results depend
      // on the number of frames and not on how fast the server is.
      plat::Http::WaitFinished(5);
      Step();
    }
  }
  // Frames until a check asked from now on has been answered and taken in (about a second
  // while the countdown runs).
  void NextCheck() {
    Frame();  // a request already out was asked before the endpoint changed: let it land
    const int before = requests;
    // Stops at the first new answer, or after 200 frames if none comes; the caller's own checks
    // then fail. The extra frame afterwards lets the page show the answer.
    for (int i = 0; i < 200 && requests == before; ++i) Frame();
    Frame();
  }
  void Claim() { plat::UI::Press("RewardClicked"); }
  // The player leaves the page and comes back to it, which asks the endpoint again.
  void Reopen() {
    // With no waiting time left, the return to the page asks at once, however short the absence.
    store->reopen_check_after = 0;
    plat::Object* canvas = plat::Eng().Find("Canvas");
    canvas->SetActive(false);
    // The page has to stay hidden for a frame; switched off and on within one, it would never have
    // been away as far as the frames can tell.
    Frame();
    canvas->SetActive(true);
  }
  // Requests answered since the test began.
  int Requests() const { return requests; }
  // The endpoint pretends a fixed time, "yyyy-mm-dd/hh:mm:ss", and the computer's clock with it.
  bool SetNow(const std::string& when) {
    // Moves both clocks together, because an answer far from the computer's clock is taken as
    // wrong. Tests that want them apart call the server directly and leave device_now alone.
    device_now = Seconds(when);
    return server->SetNow(when);
  }
  // "2026-12-24/10:00:00" becomes 20261224 and 36000, and from these 1798106400. Without a slash
  // both halves are the whole text, which cannot be a date and a time at once, so the result is
  // empty.
  static std::optional<long long> Seconds(const std::string& when) {
    const size_t slash = when.find('/');
    const auto date = WebTime::DateNumber(when.substr(0, slash));
    const auto time = WebTime::TimeOfDay(when.substr(slash + 1));
    return date && time ? WebTime::UnixSeconds(*date, *time) : std::nullopt;
  }

  std::string Caption() const { return Get<plat::Label>("Canvas/Caption")->text; }
  std::string AdCaption() const { return Get<plat::Label>("Canvas/AdButton")->text; }
  std::string AdHint() const { return Get<plat::Label>("Canvas/AdHint")->text; }
  bool AdButtonOn() const { return Get<plat::Button>("Canvas/AdButton")->interactable; }
  bool NoticeShown() const { return notice->ActiveSelf(); }
  bool ButtonOn() const { return Get<plat::Button>("Canvas/RewardButton")->interactable; }
  static int Coins() { return plat::PrefStore::Instance().GetInt("Player_Coin"); }
  static std::string Timer() { return plat::PrefStore::Instance().GetString("_timer"); }
  static int Date() { return plat::PrefStore::Instance().GetInt("_date"); }
  // Writes a claim as an earlier run would have left it, so it belongs before OpenStore.
  static void Saved(const std::string& timer, int date) {
    plat::PrefStore::Instance().SetString("_timer", timer);
    plat::PrefStore::Instance().SetInt("_date", date);
  }
  // Only the part after the last slash is looked up: "Canvas/Caption" finds "Caption". The rest is
  // for the reader, and names in the test scene must therefore be unique.
  template <class T>
  T* Get(const std::string& path) const {
    const std::string name = path.substr(path.rfind('/') + 1);
    return plat::Eng().Find(name)->GetComponent<T>();
  }
  // Counts every request the page makes, also those made while frames are stepped directly.
  void Mark(const std::string& what) { plat::Trace::Emit("test", {{"mark", what}}); }
  // Per mark, how often each of these happened after it: sounds by name, "http" requests.
  std::vector<std::pair<std::string, json>> Phases() {
    // Lines before the first mark fall into "start", so the first mark is phases[1]. FinishTrace
    // ends the trace, which is why this is called once all frames have run.
    std::vector<std::pair<std::string, json>> out{{"start", json::object()}};
    for (const json& l : FinishTrace()) {
      const std::string kind = l.value("kind", "");
      if (kind == "test") out.emplace_back(l.value("mark", ""), json::object());
      // Taken only after a new phase may have been added, since growing the vector can move its
      // elements and would leave an earlier reference dangling.
      json& p = out.back().second;
      if (kind == "sound" && l.value("op", "") == "play") p[l.value("name", "")] = p.value(l.value("name", ""), 0) + 1;
      if (kind == "http") {
        p["http"] = p.value("http", 0) + 1;
        p["http_frames"].push_back(l.value("frame", 0));
      }
    }
    return out;
  }
  int ErrorLines(const std::string& text) const { return LogCount(text); }

  gloomtest::WebTimeServer* server = nullptr;
  // Empty means the real clock of this computer.
  std::optional<long long> device_now;
  StoreManager* store = nullptr;
  plat::Object* notice = nullptr;
  // Counts answers taken in and is not set back by OpenStore, so tests compare it with a value
  // noted earlier.
  int requests = 0;
};

TEST_F(StoreTest, FirstStartEverOffersTheRewardThenAClaimIsStampedAndCountsDown) {
  ASSERT_TRUE(SetNow("2026-12-24/10:00:00"));
  OpenStore();
  EXPECT_TRUE(ButtonOn());
  EXPECT_TRUE(NoticeShown());
  EXPECT_EQ(Caption(), kClaim);
  EXPECT_EQ(Coins(), 0);
  Frame(2);  // the web time manager's own fetch at its start
  Mark("waiting");
  Frame(120);
  EXPECT_TRUE(ButtonOn());
  Mark("claim");
  Claim();
  EXPECT_EQ(Coins(), 50);
  // The coins are paid on the press itself, while the time of the claim has to come from the
  // endpoint; "Standby" bridges the two.
  EXPECT_EQ(Timer(), "Standby");
  EXPECT_FALSE(ButtonOn());
  EXPECT_FALSE(NoticeShown());
  Frame(2);
  EXPECT_EQ(Timer(), "10:00:00");
  EXPECT_EQ(Date(), 20261224);
  EXPECT_EQ(Caption(), "Daily Reward in: 03:00:00");
  EXPECT_FALSE(ButtonOn());
  Frame();
  EXPECT_EQ(Get<plat::Animator>("Canvas/RewardButton")->CurrentState(), "burst") << "the claim's coins";
  EXPECT_EQ(Get<plat::Image>("Canvas/RewardButton")->sprite.rfind("reward_burst_", 0), 0u);
  // phases[1] is "waiting" and phases[2] is "claim", in the order of the marks above.
  auto phases = Phases();
  EXPECT_EQ(phases[0].second.value("Daily_Reward_Notification", 0), 1);
  EXPECT_EQ(phases[1].second.value("http", 0), 0) << "nothing to check while the reward waits";
  EXPECT_EQ(phases[1].second.value("Daily_Reward_Notification", 0), 0);
  EXPECT_EQ(phases[2].second.value("Daily_Reward", 0), 1);
  EXPECT_EQ(phases[2].second.value("Daily_Reward_Notification", 0), 0);
  EXPECT_EQ(phases[2].second.value("http", 0), 1) << "the claim's check";
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(StoreTest, AClaimAtTenComesBackAtThirteenAndShowsOneSecondAtTheLastSecond) {
  ASSERT_TRUE(SetNow("2026-12-24/10:00:00"));
  OpenStore();
  Claim();
  Frame(2);
  ASSERT_EQ(Timer(), "10:00:00");
  // The claim at 10:00:00 plus 3 hours ends at 13:00:00, which leaves one second.
  ASSERT_TRUE(SetNow("2026-12-24/12:59:59"));
  Reopen();
  NextCheck();
  EXPECT_EQ(Caption(), "Daily Reward in: 00:00:01");
  EXPECT_FALSE(ButtonOn());
  Mark("13:00");
  ASSERT_TRUE(SetNow("2026-12-24/13:00:00"));
  Frame(90);  // the countdown runs out here, and the check it starts is answered
  EXPECT_TRUE(ButtonOn());
  EXPECT_TRUE(NoticeShown());
  EXPECT_EQ(Caption(), kClaim);
  EXPECT_EQ(Timer(), "10:00:00") << "left as it is until the next claim";
  // Available: no more checks.
  Frame(150);
  auto phases = Phases();
  EXPECT_EQ(phases.back().second.value("Daily_Reward_Notification", 0), 1);
  EXPECT_EQ(phases.back().second.value("http", 0), 1);
  EXPECT_EQ(Coins(), 50);
}

TEST_F(StoreTest, AClaimLateInTheDayComesBackOnTheNextDate) {
  ASSERT_TRUE(SetNow("2026-12-24/23:00:00"));
  OpenStore();
  Claim();
  Frame(2);
  ASSERT_EQ(Date(), 20261224);
  // 23:00:00 plus 3 hours is 26:00:00 counted from this day's midnight; less 23:59:59 that leaves
  // 02:00:01.
  ASSERT_TRUE(SetNow("2026-12-24/23:59:59"));
  Reopen();
  NextCheck();
  EXPECT_EQ(Caption(), "Daily Reward in: 02:00:01");
  // One second later the date has changed, and that alone makes the reward available, although
  // only one of the three hours has passed.
  ASSERT_TRUE(SetNow("2026-12-25/00:00:00"));
  Reopen();
  NextCheck();
  EXPECT_TRUE(ButtonOn());
  EXPECT_EQ(Caption(), kClaim);
  // Across a year's end too.
  CloseStore();
  // As numbers, 20270101 is greater than 20261231, so the turn of the year counts as a later date
  // like any other.
  Saved("22:30:00", 20261231);
  ASSERT_TRUE(SetNow("2027-01-01/00:10:00"));
  OpenStore();
  Frame();
  EXPECT_TRUE(ButtonOn());
}

TEST_F(StoreTest, TheStatesOfTheDailyReward) {
  // On the same date the time left is claim plus interval less the endpoint's time: 10:00 + 3 h -
  // 11:30 gives 01:30:00, and with the endpoint at 09:00, behind the claim, 04:00:00. A later date
  // always offers the reward, an earlier one is reported and changes nothing saved. With no
  // interval, a claim is stamped and at once available again.
  struct Case {
    const char* name;
    std::string timer;
    int date;
    std::string now;  // what the endpoint answers
    int hours;
    bool available;
    std::string caption;
    std::string timer_after;
    int date_after;
    std::string error;
  } cases[] = {
      {"never claimed", "", 0, "2026-12-24/10:00:00", 3, true, kClaim, "", 0, ""},
      {"claim to stamp", "Standby", 20261223, "2026-12-24/10:00:00", 3, false, "Daily Reward in: 03:00:00",
       "10:00:00", 20261224, ""},
      {"claim to stamp, no interval", "Standby", 0, "2026-12-24/10:00:00", 0, true, kClaim, "10:00:00", 20261224, ""},
      {"a later date", "22:00:00", 20261223, "2026-12-24/01:00:00", 3, true, kClaim, "22:00:00", 20261223, ""},
      {"an earlier date", "10:00:00", 20261224, "2026-12-23/11:00:00", 3, false, StoreManager::kClockWrong,
       "10:00:00", 20261224, kDateError},
      {"same date, run out", "10:00:00", 20261224, "2026-12-24/13:00:05", 3, true, kClaim, "10:00:00", 20261224, ""},
      {"same date, running", "10:00:00", 20261224, "2026-12-24/11:30:00", 3, false, "Daily Reward in: 01:30:00",
       "10:00:00", 20261224, ""},
      {"same date, the endpoint behind the claim", "10:00:00", 20261224, "2026-12-24/09:00:00", 3, false,
       "Daily Reward in: 04:00:00", "10:00:00", 20261224, ""},
      {"a damaged claim time", "soon", 20261224, "2026-12-24/11:00:00", 3, true, kClaim, "soon", 20261224,
       "is not a time of day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves _date unwritten. This works because the case comes first, with the store still new;
    // after another case _date would hold that case's value instead of the expected 0.
    if (c.timer.empty())
      plat::PrefStore::Instance().SetString("_timer", "");
    else
      Saved(c.timer, c.date);
    ASSERT_TRUE(SetNow(c.now));
    // Cleared so that the errors checked below belong to this case alone.
    log.clear();
    OpenStore(c.hours);
    // With a claim saved, the page offers nothing until the endpoint has answered; a reward never
    // claimed is on offer without asking.
    if (!c.timer.empty()) {
      EXPECT_FALSE(ButtonOn()) << "checking";
      EXPECT_FALSE(NoticeShown());
    }
    Frame(2);
    EXPECT_EQ(ButtonOn(), c.available);
    EXPECT_EQ(NoticeShown(), c.available);
    EXPECT_EQ(Caption(), c.caption);
    EXPECT_EQ(Timer(), c.timer_after);
    EXPECT_EQ(Date(), c.date_after);
    if (c.error.empty()) {
      EXPECT_TRUE(Errors().empty()) << LogText();
    } else {
      EXPECT_NE(LogText().find(c.error), std::string::npos) << LogText();
    }
    CloseStore();
  }
}

TEST_F(StoreTest, TheCountdownRunsHereAndTheEndpointIsAskedOnlyWhenItMatters) {
  Saved("10:00:00", 20261224);
  ASSERT_TRUE(SetNow("2026-12-24/11:00:00"));
  OpenStore(1, 0, 2);  // 1 h 0 min 2 s: the countdown ends two seconds after 11:00:00
  Frame(2);
  EXPECT_EQ(Caption(), "Daily Reward in: 00:00:02");
  const int at_start = Requests();
  EXPECT_LE(at_start, 2) << "the web time manager's own fetch and the store's first check";
  Mark("counting");
  // 60 frames are one second of countdown, from 00:00:02 to 00:00:01.
  Frame(60);
  EXPECT_EQ(Caption(), "Daily Reward in: 00:00:01") << "counted down here, with nothing asked";
  EXPECT_EQ(Requests(), at_start);
  // Moves the endpoint to the end of the interval, 10:00:00 + 1:00:02, so the check made when the
  // countdown runs out finds it over.
  ASSERT_TRUE(SetNow("2026-12-24/11:00:02"));
  // Covers the last second and leaves 15 frames for the check and its answer.
  Frame(75);
  EXPECT_TRUE(ButtonOn()) << "the check at the countdown's end found it run out";
  EXPECT_EQ(Caption(), kClaim);
  EXPECT_EQ(Requests(), at_start + 1);
  Frame(600);
  EXPECT_EQ(Requests(), at_start + 1) << "a reward on offer needs no checks";
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(StoreTest, TenMinutesOnThePageAskAtMostTwentyTimes) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "the endpoint fails" : "the endpoint answers");
    server = &gloomtest::SharedWebTimeServer();
    Saved("10:00:00", 20261224);
    ASSERT_TRUE(SetNow("2026-12-24/10:30:00"));
    if (failing) {
      ASSERT_TRUE(server->Set("status=503"));
    }
    const int before = Requests();
    OpenStore();
    // 60 frames times 60 seconds times 10 minutes.
    Frame(60 * 60 * 10);
    // A failing endpoint is asked again and again, a working one may need a single answer; both
    // stay within 20 requests, the TimeManager's own fetch included.
    EXPECT_GE(Requests() - before, failing ? 8 : 1);
    EXPECT_LE(Requests() - before, 20);
    // At 10:30 the wait until 13:00 is 02:30:00, and ten minutes later about 02:20:00. The cut-off
    // last digit allows for some seconds of difference.
    EXPECT_EQ(Caption().rfind(failing ? StoreManager::kCannotReach : "Daily Reward in: 02:20:0", 0), 0u) << Caption();
    CloseStore();
  }
}

TEST_F(StoreTest, WhenTheEndpointFailsThePageSaysSoAsksAgainAndShowsTheTruthOnceItAnswers) {
  const struct {
    const char* name;
    std::string control;  // how the endpoint misbehaves
    std::string says;
  } cases[] = {
      {"server error", "status=503", StoreManager::kCannotReach},
      {"garbage", "body=<html>oops</html>", StoreManager::kCannotReach},
      {"never answers", "silent=1", StoreManager::kCannotReach},
      {"an earlier date", "now=2026-12-23/11:00:00&freeze=1", StoreManager::kClockWrong},
      {"a far-future date", "now=9999-12-31/23:59:59&freeze=1", StoreManager::kClockWrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server = &gloomtest::SharedWebTimeServer();
    Saved("10:00:00", 20261224);
    ASSERT_TRUE(SetNow("2026-12-24/11:00:00"));
    // Comes after SetNow, so for the rows with now= only the endpoint changes its time and the
    // computer's clock stays at 11:00:00.
    ASSERT_TRUE(server->Set(c.control));
    const int before = Requests();
    OpenStore();
    Frame(60);
    EXPECT_EQ(Caption(), c.says);
    EXPECT_FALSE(ButtonOn());
    // Twenty more seconds. Four to seven requests fit retries with growing pauses; retrying every
    // second would go far beyond that.
    Frame(60 * 20);
    const int asked = Requests() - before;
    EXPECT_GE(asked, 4) << "it asked again, waiting longer each time";
    EXPECT_LE(asked, 7);
    // The endpoint comes back: the next retry shows the true countdown.
    server = &gloomtest::SharedWebTimeServer();
    ASSERT_TRUE(SetNow("2026-12-24/11:00:30"));
    // Long enough for the next retry despite the longer pauses. The countdown then starts from
    // 13:00:00 - 11:00:30 = 01:59:30 and keeps the prefix checked below for 30 seconds.
    Frame(60 * 40);
    EXPECT_EQ(Caption().rfind("Daily Reward in: 01:59:", 0), 0u) << Caption();
    EXPECT_EQ(Timer(), "10:00:00");
    EXPECT_EQ(Date(), 20261224);
    CloseStore();
  }
}

TEST_F(StoreTest, ABogusAnswerIsNeverStampedAndAWrongStampNoLongerBlocksTheReward) {
  // In the first two rows the endpoint disagrees with the computer's clock. In the third it
  // agrees, but the saved date lies a day ahead, so the claim is still unstamped at the end. In
  // the last the stamp itself is impossible: comparing dates alone would hold the reward back
  // until the year 9999.
  const struct {
    const char* name;
    std::string timer;  // saved before the visit
    int date;
    std::string bogus;  // the first answer of the visit, "" for none
    std::string timer_after_bogus;
    bool available_in_the_end;
    std::string timer_in_the_end;
  } cases[] = {
      {"a far-future answer at a claim", "Standby", 0, "9999-12-31/23:59:59", "Standby", false, "11:00:00"},
      {"1970 right after a claim", "Standby", 20261223, "1970-01-01/00:00:05", "Standby", false, "11:00:00"},
      {"the date goes back at a claim", "Standby", 20261225, "2026-12-24/11:00:00", "Standby", false, "Standby"},
      {"a far-future stamp of an older game", "10:00:00", 99991231, "", "10:00:00", true, "10:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server = &gloomtest::SharedWebTimeServer();
    Saved(c.timer, c.date);
    // Set apart from the endpoint, through server->SetNow below, so that a bogus answer has a
    // sensible clock to be measured against.
    device_now = Seconds("2026-12-24/11:00:00");
    ASSERT_TRUE(server->SetNow(c.bogus.empty() ? "2026-12-24/11:00:00" : c.bogus));
    log.clear();
    OpenStore();
    Frame(30);
    EXPECT_EQ(Timer(), c.timer_after_bogus);
    if (!c.bogus.empty()) {
      EXPECT_FALSE(ButtonOn());
      EXPECT_EQ(Coins(), 0) << "nothing granted";
    }
    ASSERT_TRUE(server->SetNow("2026-12-24/11:00:00"));
    // Five seconds, time for a retry to fetch the good answer after the bogus one.
    Frame(60 * 5);
    EXPECT_EQ(ButtonOn(), c.available_in_the_end);
    EXPECT_EQ(Timer(), c.timer_in_the_end);
    EXPECT_FALSE(Errors().empty()) << "the bogus answer or stamp is reported";
    CloseStore();
  }
}

TEST_F(StoreTest, ARunningTimerShowsZeroUntilTheFirstCheckOfTheVisitHasAnswered) {
  Saved("10:00:00", 20261224);
  // The delay stays below the total limit of 700 ms, so the answer is late but still valid.
  ASSERT_TRUE(server->Set("now=2026-12-24/11:00:00&freeze=1&delay=0.3"));
  device_now = Seconds("2026-12-24/11:00:00");
  OpenStore();
  // Step is used because Frame would wait for the answer and the state before it could not be
  // seen.
  Step(3);  // frames without waiting for the answer, as in a window
  EXPECT_EQ(Caption(), "Daily Reward in: 00:00:00");
  EXPECT_FALSE(ButtonOn());
  Frame(2);
  EXPECT_EQ(Caption(), "Daily Reward in: 02:00:00");
}

TEST_F(StoreTest, AClaimWhileTheEndpointIsDownIsStampedAtTheNextStart) {
  // A server of its own, since stopping the shared one would take it away from the other tests.
  // Its address is kept in the environment after Stop, so requests go where nothing answers.
  gloomtest::WebTimeServer own("--now 2026-12-24/09:00:00 --freeze");
  ASSERT_TRUE(own.Running());
  setenv("GLOOMRUN_TIME_ENDPOINT", own.Url().c_str(), 1);
  const std::string url = own.Url();
  own.Stop();
  OpenStore();
  EXPECT_TRUE(ButtonOn()) << "an unclaimed reward needs no check";
  Claim();
  Frame(2);
  EXPECT_EQ(Coins(), 50);
  EXPECT_EQ(Timer(), "Standby");
  EXPECT_EQ(Date(), 0);
  EXPECT_FALSE(ButtonOn());
  EXPECT_EQ(Caption(), StoreManager::kCannotReach) << "claimed, and no word of a reward still on offer";
  EXPECT_GE(LogCount(kRetrieveError), 1);
  Frame(120);
  EXPECT_EQ(Timer(), "Standby") << "the endpoint is still down";
  CloseStore();

  // The next start, with the endpoint back.
  setenv("GLOOMRUN_TIME_ENDPOINT", server->Url().c_str(), 1);
  // The stamp is the time of the first check that succeeds, not of the press, so the three hours
  // count from 15:00:00. The coins stay at 50: stamping a waiting claim does not pay it again.
  ASSERT_TRUE(SetNow("2026-12-24/15:00:00"));
  OpenStore();
  Frame(2);
  EXPECT_EQ(Timer(), "15:00:00");
  EXPECT_EQ(Date(), 20261224);
  EXPECT_EQ(Caption(), "Daily Reward in: 03:00:00");
  EXPECT_EQ(Coins(), 50);
}

TEST_F(StoreTest, BadAnswersNeverChangeTheSavedClaim) {
  // Nothing listens on this port, so the connection is refused at once, with no need to wait for a
  // timeout.
  const std::string refused = "http://127.0.0.1:" + std::to_string(gloomtest::ClosedLoopbackPort()) + "/time";
  struct Case {
    const char* name;
    std::string control;  // how the endpoint answers
    std::string url;      // another address than the endpoint's
    std::string error;    // "" when the check ends without an error of its own
  } cases[] = {
      {"empty body", "body=", "", kRetrieveError},
      {"no slash", "body=2026-12-24 11:00:00", "", kRetrieveError},
      {"letters in the date", "body=2026-1x-24/11:00:00", "", "is not a date and a time of day"},
      {"a time of 25:61:61", "body=2026-12-24/25:61:61", "", "is not a date and a time of day"},
      {"a month of 13", "body=2026-13-24/11:00:00", "", "is not a date and a time of day"},
      {"date and time swapped", "body=11:00:00/2026-12-24", "", "is not a date and a time of day"},
      {"huge body", "huge=100000", "", kRetrieveError},
      {"slow answer", "delay=2", "", kRetrieveError},
      {"never answers", "silent=1", "", kRetrieveError},
      {"server error", "status=500", "", kRetrieveError},
      {"reset mid-body", "reset=1", "", kRetrieveError},
      {"refused connection", "", refused, kRetrieveError},
  };
  // Every bad answer meets both kinds of saved claim: a stamped one, which must not be moved, and
  // a waiting one, which must not be stamped.
  for (const char* saved : {"10:00:00", "Standby"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(saved) + ": " + c.name);
      server = &gloomtest::SharedWebTimeServer();
      ASSERT_TRUE(SetNow("2026-12-24/11:00:00"));
      if (!c.control.empty()) {
        ASSERT_TRUE(server->Set(c.control));
      }
      // Set again for each case, as the refused connection uses another address and the next
      // TimeManager reads it when created.
      setenv("GLOOMRUN_TIME_ENDPOINT", (c.url.empty() ? server->Url() : c.url).c_str(), 1);
      Saved(saved, 20261224);
      log.clear();
      OpenStore();
      Frame(90);  // the answer, and time for a second check if one were (wrongly) made
      EXPECT_EQ(Timer(), saved);
      EXPECT_EQ(Date(), 20261224);
      EXPECT_FALSE(ButtonOn());
      EXPECT_FALSE(NoticeShown());
      EXPECT_GE(LogCount(c.error) + int(LogText().find(c.error) != std::string::npos), 1) << LogText();
      // An answer that cannot be read is a failed fetch; the date error is kept for readable dates
      // that do not fit.
      EXPECT_EQ(LogCount(kDateError), 0);
      CloseStore();
    }
  }
}

TEST_F(StoreTest, OneRewardedVideoPerVisitAndOnlyAFinishedOnePays) {
  const struct {
    const char* name;
    plat::Ads::Result result;
    int paid;
    const char* says;
    const char* hint;  // what the page tells the player
  } cases[] = {
      {"finished", plat::Ads::Result::Finished, 25, "The ad was successfully shown", StoreManager::kVideoPaid},
      {"skipped", plat::Ads::Result::Skipped, 0, "The ad was skipped", StoreManager::kVideoSkipped},
      {"failed", plat::Ads::Result::Failed, 0, "The ad was failed", StoreManager::kVideoFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 100 shows both a missing payment and one that overwrites the balance: a
    // finished video must give 125, the others 100.
    plat::PrefStore::Instance().SetInt("Player_Coin", 100);
    log.clear();
    OpenStore();
    EXPECT_TRUE(plat::Ads::IsInitialized());
    EXPECT_EQ(AdCaption(), kAdOn);
    EXPECT_EQ(AdHint(), "25 coins a video");
    EXPECT_TRUE(AdButtonOn());
    plat::UI::Press("Rewareded_Ad");
    EXPECT_TRUE(plat::Ads::Showing());
    Frame();
    // The caption follows on the frame after the press, not within the press itself.
    EXPECT_EQ(AdCaption(), kAdOff);
    EXPECT_FALSE(AdButtonOn()) << "it no longer looks pressable";
    plat::Ads::Close(c.result);
    EXPECT_EQ(Coins(), 100 + c.paid);
    EXPECT_EQ(LogCount(c.says), 1);
    Frame();
    EXPECT_EQ(AdHint(), c.hint);
    // A second press in the same visit shows nothing.
    plat::UI::Press("Rewareded_Ad");
    EXPECT_FALSE(plat::Ads::Showing());
    Frame();
    EXPECT_EQ(AdCaption(), kAdOff);
    EXPECT_EQ(Coins(), 100 + c.paid);
    // Leaves the scene without resetting the game, so the analytics events of all three visits are
    // still there for the count at the end.
    LeaveStore();
  }
  // The next visit offers a video again.
  OpenStore();
  EXPECT_EQ(AdCaption(), kAdOn);
  int clicked = 0;
  for (const json& e : AnalyticsEvents()) clicked += e.value("text", "") == "Rewarded ad clicked!";
  // One for each visit; the second presses, which showed no video, are not counted.
  EXPECT_EQ(clicked, 3);
}

TEST_F(StoreTest, ASecondPressOfTheClaimButtonInOneFramePaysOnce) {
  ASSERT_TRUE(SetNow("2026-12-24/10:00:00"));
  OpenStore();
  // Called directly, so that both calls arrive before any frame runs and whatever state the button
  // is in.
  store->RewardClicked();
  store->RewardClicked();
  Frame(2);
  EXPECT_EQ(Coins(), 50);
}

TEST_F(StoreTest, TheWebTimeManagerIsOneForTheWholeGame) {
  OpenStore();
  TimeManager* first = TimeManager::timeManager_instance.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->_url, server->Url());
  Frame(2);
  EXPECT_FALSE(first->current_date.empty()) << "it fetched the time once at its start";
  // Brings in a second TimeManager. The instance must stay the first one, and the newcomer's
  // object must be gone after a frame.
  Build(json::parse(R"([{"name": "Time copy", "components": [{"type": "TimeManager"}]}])"));
  Frame();
  EXPECT_EQ(TimeManager::timeManager_instance.get(), first);
  EXPECT_EQ(plat::Eng().Find("Time copy"), nullptr);
  EXPECT_TRUE(first->object->KeepAlive());
}

TEST(WebTimeText, DatesTimesAndSpans) {
  // Spaces around the numbers are accepted, but a one-digit month is not, nor a month of 00, extra
  // parts or a number too large.
  const struct {
    const char* text;
    int number;  // 0: unreadable
  } dates[] = {{"2026-12-24", 20261224}, {" 2026 - 01 - 05 ", 20260105}, {"2026-1-05", 0}, {"2026-12-24-1", 0},
               {"2026/12/24", 0},        {"20261224", 0},              {"2026-12-3x", 0}, {"2026-00-10", 0},
               {"99999999999-12-24", 0}, {"", 0},                      {"-12-24", 0}};
  for (const auto& d : dates) {
    SCOPED_TRACE(d.text);
    EXPECT_EQ(WebTime::DateNumber(d.text).value_or(0), d.number);
  }
  // The marker here is -1 because 0 is a valid time, midnight. A one-digit hour is allowed:
  // 7:05:09 is 7 * 3600 + 5 * 60 + 9 = 25509.
  const struct {
    const char* text;
    int seconds;  // -1: unreadable
  } times[] = {{"10:00:00", 36000}, {"00:00:00", 0},  {"23:59:59", 86399}, {" 7:05:09\n", 25509},
               {"24:00:00", -1},    {"25:61:61", -1}, {"10:00", -1},       {"10:00:00:00", -1},
               {"1a:00:00", -1},    {"", -1},         {"-1:00:00", -1}};
  for (const auto& t : times) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(WebTime::TimeOfDay(t.text).value_or(-1), t.seconds);
  }
  EXPECT_EQ(WebTime::FormatSpan(2 * 3600 + 5 * 60 + 9), "02:05:09");
  EXPECT_EQ(WebTime::FormatSpan(0), "00:00:00");
  // The sign stands once, before the whole span, and from 24 hours on the days come first with a
  // dot: 97200 seconds are one day and three hours.
  EXPECT_EQ(WebTime::FormatSpan(-5), "-00:00:05");
  EXPECT_EQ(WebTime::FormatSpan(86400 + 3 * 3600), "1.03:00:00");
  // Here the calendar itself is checked: 2000 has a 29 February and 2023 has not, November ends on
  // the 30th, and 86399 is the last second of a day, so 86400 is refused.
  const struct {
    int date;
    int time;
    long long seconds;  // -1: not a calendar date
  } instants[] = {{19700101, 0, 0},           {20261224, 36000, 1798106400}, {20000229, 0, 951782400},
                  {99991231, 86399, 253402300799}, {20230229, 0, -1}, {20261131, 0, -1}, {20261200, 0, -1},
                  {20261224, 86400, -1}};
  for (const auto& i : instants) {
    SCOPED_TRACE(std::to_string(i.date) + " " + std::to_string(i.time));
    EXPECT_EQ(WebTime::UnixSeconds(i.date, i.time).value_or(-1), i.seconds);
  }
}

}  // namespace
