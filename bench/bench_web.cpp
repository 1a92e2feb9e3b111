// The web request and the frame: what one frame costs while a request to an endpoint that
// never answers is out (against no request at all), and how long such a request takes to end
// with the total timeout of 250 ms. The endpoint is a loopback socket that takes connections
// and never answers.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/net/web.h"

namespace {

// Listens on a free loopback port and never accepts: the connection opens (the kernel's
// backlog), the request goes out, no answer ever comes.
struct SilentEndpoint {
  int fd = -1;
  std::string url;
  SilentEndpoint() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 16);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/time";
  }
  ~SilentEndpoint() { close(fd); }
};

class Asker : public plat::Behaviour {
 public:
  std::optional<plat::HttpResponse> got;
  plat::Routine Ask(std::string url, plat::HttpOptions o) { got = co_await plat::HttpGet(url, o); }
};

void Frames(benchmark::State& state) {
  plat::SetLogToStderr(false);
  plat::Eng().Reset();
  SilentEndpoint endpoint;
  auto* asker = plat::Eng().CreateObject("asker")->AddComponent<Asker>();
  plat::HttpOptions o;
  o.total_timeout_ms = 600000;  // stays out for the whole measurement
  if (state.range(0)) asker->StartRoutine(asker->Ask(endpoint.url, o));
  for (auto _ : state) plat::Eng().Step();
  state.counters["requests_out"] = plat::Http::Outstanding();
  plat::Eng().Reset();
  plat::Http::Shutdown();
}
BENCHMARK(Frames)->Arg(0)->Arg(1)->ArgName("request_out");

void NeverAnsweringRequestEnds(benchmark::State& state) {
  plat::SetLogToStderr(false);
  SilentEndpoint endpoint;
  plat::HttpOptions o;
  o.total_timeout_ms = 250;
  long frames = 0;
  for (auto _ : state) {
    plat::Eng().Reset();
    auto* asker = plat::Eng().CreateObject("asker")->AddComponent<Asker>();
    const auto t0 = std::chrono::steady_clock::now();
    asker->StartRoutine(asker->Ask(endpoint.url, o));
    frames = 0;
    while (!asker->got) {
      plat::Eng().Step();
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["frames_meanwhile"] = double(frames);
  plat::Eng().Reset();
  plat::Http::Shutdown();
}
BENCHMARK(NeverAnsweringRequestEnds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
