#include "platform/net/web.h"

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
long g_started = 0;
bool g_replaying = false;
// Replaying: answered requests, delivered at the next DeliverFinished, and answers whose
// request has not started yet.
std::vector<std::shared_ptr<HttpRequest>>* g_answered = nullptr;
std::vector<std::pair<long, HttpResponse>>* g_early_answers = nullptr;
std::function<void(long, const HttpResponse&)>* g_on_delivered = nullptr;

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
  r->seq_ = ++g_started;
  OutList().push_back(r);
  Engine::Get().AddFramePoll(&Http::DeliverFinished);
  if (g_replaying) {  // its answer comes from the recording
    if (g_early_answers)
      for (auto it = g_early_answers->begin(); it != g_early_answers->end(); ++it)
        if (it->first == r->seq_) {
          const HttpResponse answer = std::move(it->second);
          g_early_answers->erase(it);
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
  std::vector<std::shared_ptr<HttpRequest>> done;
  HttpTransport::TakeFinished(done);
  if (g_answered) {
    done.insert(done.end(), g_answered->begin(), g_answered->end());
    g_answered->clear();
  }
  for (auto& r : done) {
    if (r->Cancelled()) continue;
    r->delivered_ = true;
    if (!g_replaying) r->response_.clock = (long long)std::time(nullptr);
    const HttpResponse& resp = r->response_;
    const std::string address = PublicAddress(r->url_);
    if (Trace::Enabled()) {
      nlohmann::json line = {{"url", address}, {"status", resp.status}, {"bytes", resp.body.size()}, {"ok", resp.ok}};
      if (!resp.ok) line["error"] = resp.error;
      Trace::Emit("http", std::move(line));
    }
    if (!resp.ok) LogError("The web request to " + address + " failed: " + resp.error);
    if (g_on_delivered && *g_on_delivered) (*g_on_delivered)(r->seq_, resp);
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
  if (g_replaying) return true;  // answers arrive from the recording, never by waiting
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
  if (g_answered) g_answered->clear();
  if (g_early_answers) g_early_answers->clear();
}

void Http::OnDelivered(std::function<void(long, const HttpResponse&)> on_delivered) {
  if (!g_on_delivered) g_on_delivered = new std::function<void(long, const HttpResponse&)>();
  *g_on_delivered = std::move(on_delivered);
}

void Http::SetReplaying(bool on) { g_replaying = on; }

void Http::Answer(long seq, const HttpResponse& response) {
  if (!g_replaying) return;
  for (auto& r : OutList()) {
    if (r->seq_ != seq) continue;
    if (r->Cancelled() || r->Done() || r->finished_) return;
    r->response_ = response;
    r->finished_ = true;
    if (!g_answered) g_answered = new std::vector<std::shared_ptr<HttpRequest>>();
    g_answered->push_back(r);
    return;
  }
  if (seq > g_started) {
    if (!g_early_answers) g_early_answers = new std::vector<std::pair<long, HttpResponse>>();
    g_early_answers->emplace_back(seq, response);
  }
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
