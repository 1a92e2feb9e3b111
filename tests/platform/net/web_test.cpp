// The web request against a real local HTTP server: answers, failures, limits, cancelling,
// and frames that go on while a request is out.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/engine.h"
#include "platform/net/web.h"
#include "support/game_fixture.h"
#include "support/web_time_server.h"

using namespace plat;
using Clock = std::chrono::steady_clock;

namespace {

class Fetcher : public Behaviour {
 public:
  std::optional<HttpResponse> got;
  long frame_done = -1;
  void Fetch(std::string url, HttpOptions options) { StartRoutine(Run(std::move(url), options)); }
  Routine Run(std::string url, HttpOptions options) {
    got = co_await HttpGet(url, options);
    frame_done = Eng().time().frame_count;
  }
};

// Short limits, so that failing cases end quickly.
HttpOptions Quick() {
  HttpOptions o;
  o.connect_timeout_ms = 500;
  o.total_timeout_ms = 600;
  o.max_body_bytes = 4096;
  return o;
}

class WebTest : public gloomtest::GameFixture {
 protected:
  Fetcher* NewFetcher() { return Eng().CreateObject("fetcher")->AddComponent<Fetcher>(); }
  // Steps frames, a millisecond apart in real time, until `done` or `seconds` have passed.
  template <class F>
  int StepUntil(F done, double seconds = 5) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    while (!done() && Clock::now() < end) {
      Step();
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
  }
  HttpResponse FetchOnce(const std::string& url, HttpOptions options = Quick()) {
    Fetcher* f = NewFetcher();
    f->Fetch(url, options);
    StepUntil([f] { return f->got.has_value(); });
    EXPECT_TRUE(f->got.has_value()) << url;
    return f->got.value_or(HttpResponse{});
  }
};

TEST_F(WebTest, AGoodAnswerReachesTheRoutineOnTheGameThreadAndIsTraced) {
  gloomtest::WebTimeServer server("--now 2026-12-24/10:00:00 --freeze");
  ASSERT_TRUE(server.Running());
  Fetcher* f = NewFetcher();
  f->Fetch(server.Url(), Quick());
  EXPECT_FALSE(f->got.has_value());  // never at once: the answer comes in a later frame
  StepUntil([f] { return f->got.has_value(); });
  ASSERT_TRUE(f->got.has_value());
  EXPECT_TRUE(f->got->ok) << f->got->error;
  EXPECT_EQ(f->got->status, 200);
  EXPECT_EQ(f->got->body, "2026-12-24/10:00:00");
  EXPECT_EQ(Http::Outstanding(), 0);

  bool traced = false;
  for (const auto& line : FinishTrace())
    if (line["kind"] == "http") {
      traced = true;
      EXPECT_EQ(line["url"], server.Url());
      EXPECT_EQ(line["status"], 200);
      EXPECT_EQ(line["bytes"], 19);
      EXPECT_EQ(line["frame"], f->frame_done);
    }
  EXPECT_TRUE(traced);
}

TEST_F(WebTest, FailedRequestsGiveNoBodyAndSayWhy) {
  gloomtest::WebTimeServer server;
  ASSERT_TRUE(server.Running());
  const std::string refused = "http://127.0.0.1:" + std::to_string(gloomtest::ClosedLoopbackPort()) + "/time";
  struct Case {
    const char* name;
    std::string control;  // how the server answers
    std::string url;      // empty: the server's
    long status;
    const char* says;
  } cases[] = {
      {"not found", "", server.Url() + "x", 404, "HTTP status 404"},
      {"server error", "status=503", "", 503, "HTTP status 503"},
      {"redirect", "status=302", "", 302, "HTTP status 302"},
      {"huge body", "status=200&huge=100000", "", 200, "longer than 4096 bytes"},
      {"reset mid-body", "huge=0&reset=1", "", 200, ""},
      {"slow answer", "reset=0&delay=3", "", 0, "within 600 ms"},
      {"never answers", "delay=0&silent=1", "", 0, "within 600 ms"},
      {"refused", "", refused, 0, "onnect"},
      {"not a web address", "", "file:///etc/passwd", 0, ""},
      {"empty address", "", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.control.empty()) {
      ASSERT_TRUE(server.Set(c.control));
    }
    const std::string url = c.url.empty() && std::string(c.name) != "empty address" ? server.Url() : c.url;
    const HttpResponse r = FetchOnce(url);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.error.empty());
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto& l) {
      return l.first == LogLevel::Error && l.second.find("The web request to ") == 0;
    }));
    log.clear();
  }
}

TEST_F(WebTest, ANeverAnsweringRequestEndsWithinTheTotalTimeoutWhileFramesGoOn) {
  gloomtest::WebTimeServer server("--silent");
  ASSERT_TRUE(server.Running());
  HttpOptions o = Quick();
  o.total_timeout_ms = 400;
  Fetcher* f = NewFetcher();
  const auto t0 = Clock::now();
  f->Fetch(server.Url(), o);
  const long frame0 = Eng().time().frame_count;
  int frames = StepUntil([f] { return f->got.has_value(); }, 10);
  const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
  ASSERT_TRUE(f->got.has_value());
  EXPECT_FALSE(f->got->ok);
  EXPECT_GE(waited, 0.35);
  EXPECT_LT(waited, 3.0);  // the timeout holds (with room for a loaded machine)
  // The frames went on meanwhile, each its own step, with the request out.
  EXPECT_GT(frames, 20);
  EXPECT_EQ(f->frame_done, frame0 + frames);
}

TEST_F(WebTest, TheLoggedAddressLeavesOutCredentialsAndQueries) {
  EXPECT_EQ(Http::PublicAddress("http://user:secret@example.test:8080/time?key=abc#x"),
            "http://example.test:8080/time");
  EXPECT_EQ(Http::PublicAddress("https://example.test/a/b"), "https://example.test/a/b");
  EXPECT_EQ(Http::PublicAddress("not an address"), "(an unreadable address)");
}

TEST_F(WebTest, DestroyingTheOwnerCancelsTheRequestAndNothingArrives) {
  gloomtest::WebTimeServer server("--delay 0.3");
  ASSERT_TRUE(server.Running());
  Fetcher* f = NewFetcher();
  f->Fetch(server.Url(), Quick());
  Step();
  EXPECT_EQ(Http::Outstanding(), 1);
  Eng().Destroy(f->object);
  Step();  // the fetcher is gone; its request with it
  EXPECT_EQ(Http::Outstanding(), 0);
  // Well past the answer: frames go on, nothing is delivered to the freed routine.
  StepUntil([] { return false; }, 0.6);
  for (const auto& line : FinishTrace()) EXPECT_NE(line["kind"], "http");
}

TEST_F(WebTest, ASceneEndOrAShutdownWithRequestsOutIsClean) {
  gloomtest::WebTimeServer server("--silent");
  ASSERT_TRUE(server.Running());
  for (int i = 0; i < 3; ++i) NewFetcher()->Fetch(server.Url(), Quick());
  Step();
  EXPECT_EQ(Http::Outstanding(), 3);
  Eng().UnloadScene();  // what a scene load does to its objects
  EXPECT_EQ(Http::Outstanding(), 0);
  Fetcher* f = NewFetcher();
  f->Fetch(server.Url(), Quick());
  Step();
  Http::Shutdown();  // the game ends with the request out
  EXPECT_EQ(Http::Outstanding(), 0);
  StepUntil([] { return false; }, 0.2);
  EXPECT_FALSE(f->got.has_value());
  // And requests work again afterwards.
  ASSERT_TRUE(server.Set("silent=0"));
  EXPECT_TRUE(FetchOnce(server.Url()).ok);
}

// A request nobody owns (the replay asks that way) is still ended by the engine's reset: the
// next game numbers its requests afresh, and a stale one must not take their answers.
TEST_F(WebTest, AResetEndsEveryRequestOutSoNoneTakesTheNextGamesAnswers) {
  gloomtest::WebTimeServer server("--silent");
  ASSERT_TRUE(server.Running());
  std::shared_ptr<HttpRequest> stale = Http::Get(server.Url(), Quick());
  Step();
  EXPECT_EQ(Http::Outstanding(), 1);
  Eng().Reset();
  EXPECT_EQ(Http::Outstanding(), 0);
  EXPECT_TRUE(stale->Cancelled());
  Http::SetReplaying(true);
  std::shared_ptr<HttpRequest> fresh = Http::Get("http://127.0.0.1:9/time");
  HttpResponse answer;
  answer.ok = true;
  answer.status = 200;
  answer.body = "2026-12-24/10:00:00";
  Http::Answer(1, answer);
  Http::DeliverFinished();
  Http::SetReplaying(false);
  ASSERT_TRUE(fresh->Done()) << "the first request of the new game takes the first answer";
  EXPECT_EQ(fresh->Response().body, answer.body);
  EXPECT_FALSE(stale->Done());
}

TEST_F(WebTest, WaitFinishedHoldsUntilTheAnswerIsBack) {
  gloomtest::WebTimeServer server("--delay 0.2");
  ASSERT_TRUE(server.Running());
  Fetcher* f = NewFetcher();
  f->Fetch(server.Url(), Quick());
  EXPECT_TRUE(Http::WaitFinished(5));
  Step();
  ASSERT_TRUE(f->got.has_value());
  EXPECT_TRUE(f->got->ok);
}

// A request whose answer is already back when its own frame hands answers over (a fast
// endpoint, a slow frame) still lands in the next frame, as it does on any other machine.
class EagerFetcher : public Fetcher {
 public:
  std::string url;
  long frame_started = -1;
  void Update() override {
    if (frame_started >= 0) return;
    frame_started = Eng().time().frame_count;
    Fetch(url, Quick());
    Http::WaitFinished(5);  // the rest of this frame took longer than the answer
  }
};

TEST_F(WebTest, AnAnswerBackWithinItsOwnFrameLandsInTheNext) {
  gloomtest::WebTimeServer server("--now 2026-12-24/10:00:00 --freeze");
  ASSERT_TRUE(server.Running());
  auto* f = Eng().CreateObject("eager")->AddComponent<EagerFetcher>();
  f->url = server.Url();
  Step();
  ASSERT_GE(f->frame_started, 0);
  EXPECT_FALSE(f->got.has_value()) << "delivered in the frame that asked";
  Step();
  ASSERT_TRUE(f->got.has_value());
  EXPECT_TRUE(f->got->ok) << f->got->error;
  EXPECT_EQ(f->frame_done, f->frame_started + 1);
}

}  // namespace
