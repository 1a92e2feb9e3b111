// An endpoint of the game's own, served by a helper the game starts when a request needs it:
// a request made at once is answered, a port another program has is left to it, a helper
// that ends is started again (up to a limit), and nothing is left running by its owner.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/net/local_endpoint.h"
#include "platform/net/web.h"
#include "support/game_fixture.h"
#include "support/web_time_server.h"

using plat::LocalEndpoint;
namespace fs = std::filesystem;

namespace {

std::string WebTimeTool() { return std::string(GLOOMRUN_SOURCE_ASSETS) + "/../tools/webtime/webtime.py"; }

// Whether something accepts connections on the loopback port.
bool Listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

class LocalEndpointTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    port = gloomtest::ClosedLoopbackPort();
    url = "http://127.0.0.1:" + std::to_string(port) + "/time";
  }
  LocalEndpoint WebTime() { return LocalEndpoint(url, WebTimeTool(), {"--listen-fd", "3", "--path", "/time"}); }
  plat::HttpResponse Fetch() {
    auto request = plat::Http::Get(url, {});
    plat::Http::WaitFinished(10);
    Step();  // an answer is handed over in a frame after the one its request started in
    return request->Response();
  }
  // Lines of the log that hold `part`.
  int LogLines(const std::string& part) const {
    int n = 0;
    for (const auto& [level, text] : log) n += text.find(part) != std::string::npos;
    return n;
  }
  int port = 0;
  std::string url;
};

TEST_F(LocalEndpointTest, ARequestMadeAtOnceIsAnsweredAndTheHelperEndsWithItsOwner) {
  {
    LocalEndpoint endpoint = WebTime();
    EXPECT_FALSE(endpoint.Running());
    ASSERT_TRUE(endpoint.EnsureRunning()) << LogText();
    // No wait for the helper to come up: the request queues on the socket bound for it.
    const plat::HttpResponse r = Fetch();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body.size(), 19u) << r.body;  // yyyy-mm-dd/hh:mm:ss
    EXPECT_TRUE(endpoint.EnsureRunning());
    EXPECT_EQ(LogLines("Started the local endpoint " + url + " "), 1) << "one helper, started once";
  }
  EXPECT_FALSE(Listening(port)) << "the helper outlived its owner";
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(LocalEndpointTest, APortAnotherProgramServesIsLeftToIt) {
  gloomtest::WebTimeServer other("--now 2026-12-24/10:00:00 --freeze");
  ASSERT_TRUE(other.Running());
  url = other.Url();
  port = other.Port();
  LocalEndpoint endpoint = WebTime();
  EXPECT_FALSE(endpoint.EnsureRunning());
  EXPECT_EQ(Fetch().body, "2026-12-24/10:00:00");
  // The other one goes: the next request starts ours on the freed port.
  other.Stop();
  EXPECT_TRUE(endpoint.EnsureRunning()) << LogText();
  const plat::HttpResponse r = Fetch();
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.body, "2026-12-24/10:00:00");
}

TEST_F(LocalEndpointTest, AHelperThatKeepsEndingIsGivenUpAndAMissingOneIsSaidOnce) {
  const fs::path quitter = temp / "quitter.sh";
  std::ofstream(quitter) << "#!/bin/sh\nexit 3\n";
  fs::permissions(quitter, fs::perms::owner_all);
  LocalEndpoint endpoint(url, quitter.string(), {});
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    EXPECT_TRUE(endpoint.EnsureRunning());
    for (int i = 0; i < 500 && endpoint.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(endpoint.Running());
  }
  EXPECT_EQ(LogCount("The local endpoint " + url + " ended (exit status 3)"), 3) << LogText();
  EXPECT_FALSE(endpoint.EnsureRunning());
  EXPECT_FALSE(endpoint.EnsureRunning());
  EXPECT_EQ(LogLines("keeps ending; it is not started again"), 1) << LogText();
  EXPECT_FALSE(Listening(port));

  LocalEndpoint missing(url, (temp / "no-such-program").string(), {});
  EXPECT_FALSE(missing.EnsureRunning());
  EXPECT_FALSE(missing.EnsureRunning());
  EXPECT_EQ(LogLines("Cannot start the local endpoint " + url + ": no program at"), 1) << LogText();
  EXPECT_FALSE(Fetch().ok) << "a request to nothing fails as before";
}

TEST(LocalEndpointAddress, OnlyALoopbackHttpAddressWithAPortIsServable) {
  const struct {
    const char* url;
    bool servable;
    int port;
    const char* path;
  } cases[] = {
      {"http://127.0.0.1:8765/time", true, 8765, "/time"},
      {"http://127.1.2.3:80", true, 80, "/"},
      {"http://127.0.0.1/time", false, 0, ""},           // no port: whose would it be?
      {"https://127.0.0.1:8765/time", false, 0, ""},     // the helper speaks plain HTTP
      {"http://192.0.2.10:8080/time", false, 0, ""},     // another machine's
      {"http://localhost:8765/time", false, 0, ""},      // a name could mean another address
      {"http://127.0.0.1:0/time", false, 0, ""},
      {"http://127.0.0.1:70000/time", false, 0, ""},
      {"http://127.0.0.1:87a5/time", false, 0, ""},
      {"http://127.0.0.1.evil:8765/time", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    int port = 0;
    std::string path;
    EXPECT_EQ(LocalEndpoint::Servable(c.url, nullptr, &port, &path), c.servable);
    if (c.servable) {
      EXPECT_EQ(port, c.port);
      EXPECT_EQ(path, c.path);
    }
  }
}

}  // namespace
