#include "platform/net/web.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/diag/trace.h"
#include "platform/net/http_transport.h"

namespace plat {

namespace {
// Game thread only.
std::vector<std::shared_ptr<HttpRequest>>* g_outstanding = nullptr;

// What the web client keeps for the running game (the engine's, dropped by its Reset): the
// requests numbered so far, whether answers come from a recording, and who is told of each
// delivered answer. The worker thread and the list of requests out are the process's; the
// requests on it end with the state.
struct WebState : SubsystemState {
  long started = 0;
  bool replaying = false;
  // Replaying: answered requests, delivered at the next DeliverFinished, and answers whose
  // request has not started yet.
  std::vector<std::shared_ptr<HttpRequest>> answered;
  std::vector<std::pair<long, HttpResponse>> early_answers;
  // Finished in the frame they were started in: delivered in the next one.
  std::vector<std::shared_ptr<HttpRequest>> held;
  std::function<void(long, const HttpResponse&)> on_delivered;
  // The requests still out were asked by the game that ends with this state: none of them is
  // answered into what runs next (a replay would take a stale one for its own).
  ~WebState() override {
    if (!g_outstanding) return;
    for (auto& r : *g_outstanding) r->Cancel();
    g_outstanding->clear();
  }
};
WebState& Web() { return Engine::Get().State<WebState>(); }

std::vector<std::shared_ptr<HttpRequest>>& OutList() {
  if (!g_outstanding) g_outstanding = new std::vector<std::shared_ptr<HttpRequest>>();
  return *g_outstanding;
}

void PruneOutstanding() {
  auto& out = OutList();
  out.erase(std::remove_if(out.begin(), out.end(), [](auto& r) { return r->Cancelled() || r->Done(); }), out.end());
}

// The program's end stops the transport before its own statics go.
struct Teardown {
  ~Teardown() {
    Http::Shutdown();
    delete g_outstanding;
    g_outstanding = nullptr;
  }
};
Teardown g_teardown;
}  // namespace

void HttpRequest::Cancel() {
  if (cancelled_.exchange(true)) return;
  HttpTransport::Cancelled();
}

namespace {
std::function<void(const std::string&)>& BeforeHook() {
  static std::function<void(const std::string&)> before;
  return before;
}
}  // namespace

void Http::BeforeRequest(std::function<void(const std::string& url)> before) { BeforeHook() = std::move(before); }

std::shared_ptr<HttpRequest> Http::Get(const std::string& url, const HttpOptions& options,
                                       std::function<void()> on_done) {
  auto r = std::make_shared<HttpRequest>();
  r->url_ = url;
  r->options_ = options;
  r->on_done_ = std::move(on_done);
  WebState& web = Web();
  r->seq_ = ++web.started;
  r->start_frame_ = Engine::Get().time().frame_count;
  OutList().push_back(r);
  Engine::Get().AddFramePoll(&Http::DeliverFinished);
  if (web.replaying) {  // its answer comes from the recording
    for (auto it = web.early_answers.begin(); it != web.early_answers.end(); ++it)
      if (it->first == r->seq_) {
        const HttpResponse answer = std::move(it->second);
        web.early_answers.erase(it);
        Answer(r->seq_, answer);
        break;
      }
    return r;
  }
  if (BeforeHook()) BeforeHook()(url);
  HttpTransport::Start(r);
  return r;
}

void Http::DeliverFinished() {
  std::vector<std::shared_ptr<HttpRequest>> done, fresh;
  WebState& web = Web();
  done.swap(web.held);
  HttpTransport::TakeFinished(fresh);
  const long frame = Engine::Get().time().frame_count;
  for (auto& r : fresh) {
    if (r->start_frame_ < frame)
      done.push_back(std::move(r));
    else
      web.held.push_back(std::move(r));
  }
  // A replay delivers in the frame its recording says.
  done.insert(done.end(), web.answered.begin(), web.answered.end());
  web.answered.clear();
  for (auto& r : done) {
    if (r->Cancelled()) continue;
    r->delivered_ = true;
    if (!web.replaying) r->response_.clock = (long long)std::time(nullptr);
    const HttpResponse& resp = r->response_;
    const std::string address = PublicAddress(r->url_);
    if (Trace::Enabled()) {
      nlohmann::json line = {{"url", address}, {"status", resp.status}, {"bytes", resp.body.size()}, {"ok", resp.ok}};
      if (!resp.ok) line["error"] = resp.error;
      Trace::Emit("http", std::move(line));
    }
    if (!resp.ok) LogError("The web request to " + address + " failed: " + resp.error);
    if (web.on_delivered) web.on_delivered(r->seq_, resp);
    if (r->on_done_) {
      auto f = std::move(r->on_done_);
      f();
    }
  }
  PruneOutstanding();
}

int Http::Outstanding() {
  PruneOutstanding();
  return int(OutList().size());
}

bool Http::WaitFinished(double seconds) {
  PruneOutstanding();
  if (Web().replaying) return true;  // answers arrive from the recording, never by waiting
  if (OutList().empty()) return true;
  return HttpTransport::WaitFinished(seconds, [] {
    for (auto& r : OutList())
      if (!r->Cancelled() && !r->finished_) return false;
    return true;
  });
}

void Http::Shutdown() {
  if (g_outstanding) {
    for (auto& r : *g_outstanding) r->cancelled_ = true;
    g_outstanding->clear();
  }
  HttpTransport::Stop();
}

void Http::OnDelivered(std::function<void(long, const HttpResponse&)> on_delivered) {
  Web().on_delivered = std::move(on_delivered);
}

void Http::SetReplaying(bool on) { Web().replaying = on; }

void Http::Answer(long seq, const HttpResponse& response) {
  WebState& web = Web();
  if (!web.replaying) return;
  for (auto& r : OutList()) {
    if (r->seq_ != seq) continue;
    if (r->Cancelled() || r->Done() || r->finished_) return;
    r->response_ = response;
    r->finished_ = true;
    web.answered.push_back(r);
    return;
  }
  if (seq > web.started) web.early_answers.emplace_back(seq, response);
}

std::string Http::PublicAddress(const std::string& url) { return HttpTransport::PublicAddress(url); }

HttpGet::~HttpGet() {
  if (request_ && !request_->Done()) request_->Cancel();
}

void HttpGet::Begin(const std::shared_ptr<RoutineState>& state) {
  std::weak_ptr<RoutineState> weak = state;
  request_ = Http::Get(url_, options_, [weak] {
    if (auto s = weak.lock()) CurrentScheduler().Wake(s);
  });
}

HttpResponse HttpGet::await_resume() const {
  if (request_ && request_->Done()) return request_->Response();
  HttpResponse failed;
  failed.error = "the request never finished";
  return failed;
}

}  // namespace plat
