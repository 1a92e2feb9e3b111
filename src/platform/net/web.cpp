#include "platform/net/web.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/diag/trace.h"

namespace plat {

// The worker: one thread running every transfer through one curl multi handle. The game thread
// hands it requests through `incoming` and takes them back from `finished`; nothing else is
// shared, and both lists are guarded by `mutex`.
struct HttpWorker {
  std::mutex mutex;
  std::condition_variable finished_cv;
  std::vector<std::shared_ptr<HttpRequest>> incoming;
  std::vector<std::shared_ptr<HttpRequest>> finished;
  bool stop = false;
  CURLM* multi = nullptr;
  std::thread thread;

  struct Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    std::string body;
    bool too_large = false;
    char error[CURL_ERROR_SIZE] = {};
  };
  std::vector<std::unique_ptr<Transfer>> active;  // worker thread only

  HttpWorker() {
    multi = curl_multi_init();
    thread = std::thread([this] { Loop(); });
  }
  ~HttpWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }
  void Wake() { curl_multi_wakeup(multi); }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body.size() + n > t->request->options_.max_body_bytes) {
      t->too_large = true;
      return 0;  // stops the transfer
    }
    t->body.append(data, n);
    return n;
  }

  void Begin(std::shared_ptr<HttpRequest> request) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    const HttpOptions& o = t->request->options_;
    CURL* e = t->easy = curl_easy_init();
    if (!e) {
      Finish(*t, CURLE_OUT_OF_MEMORY);
      return;
    }
    curl_easy_setopt(e, CURLOPT_URL, t->request->url_.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect is an answer we do not take
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, o.connect_timeout_ms));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, o.total_timeout_ms));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.max_body_bytes));
    // The loopback address is never reached through a proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpWorker::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      Finish(*t, CURLE_FAILED_INIT);
      curl_easy_cleanup(e);
      return;
    }
    active.push_back(std::move(t));
  }

  // Fills the response and hands the request back to the game thread.
  void Finish(Transfer& t, CURLcode code) {
    HttpResponse& r = t.request->response_;
    const HttpOptions& o = t.request->options_;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (code == CURLE_OK && r.status >= 200 && r.status < 300) {
      r.ok = true;
      r.body = std::move(t.body);
    } else {
      r.ok = false;
      r.body.clear();
      if (code == CURLE_OK)
        r.error = "answered with HTTP status " + std::to_string(r.status);
      else if (t.too_large || code == CURLE_FILESIZE_EXCEEDED)
        r.error = "the answer is longer than " + std::to_string(o.max_body_bytes) + " bytes";
      else if (code == CURLE_OPERATION_TIMEDOUT)
        r.error = "no whole answer within " + std::to_string(o.total_timeout_ms) + " ms (" + t.error + ")";
      else
        r.error = std::string(curl_easy_strerror(code)) + (t.error[0] ? std::string(": ") + t.error : "");
    }
    std::lock_guard<std::mutex> lock(mutex);
    t.request->finished_ = true;
    finished.push_back(std::move(t.request));
    finished_cv.notify_all();
  }

  void Drop(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }

  void Loop() {
    while (true) {
      std::vector<std::shared_ptr<HttpRequest>> fresh;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) break;
        fresh.swap(incoming);
      }
      for (auto& r : fresh)
        if (!r->Cancelled()) Begin(std::move(r));
      // Cancelled transfers stop here, whatever state they are in.
      for (auto it = active.begin(); it != active.end();) {
        if ((*it)->request->Cancelled()) {
          Drop(**it);
          it = active.erase(it);
        } else {
          ++it;
        }
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        const CURLcode code = msg->data.result;
        Finish(*t, code);
        Drop(*t);
        active.erase(std::find_if(active.begin(), active.end(), [t](auto& a) { return a.get() == t; }));
      }
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    for (auto& t : active) Drop(*t);
    active.clear();
  }
};

namespace {
// Game thread only. A plain pointer, so that a request cancelled during the program's own
// teardown never touches a destroyed object.
HttpWorker* g_worker = nullptr;
std::vector<std::shared_ptr<HttpRequest>>* g_outstanding = nullptr;

// What the web client keeps for the running game (the engine's, dropped by its Reset): the
// requests numbered so far, whether answers come from a recording, and who is told of each
// delivered answer. The worker thread and the list of requests out are the process's.
struct WebState : SubsystemState {
  long started = 0;
  bool replaying = false;
  // Replaying: answered requests, delivered at the next DeliverFinished, and answers whose
  // request has not started yet.
  std::vector<std::shared_ptr<HttpRequest>> answered;
  std::vector<std::pair<long, HttpResponse>> early_answers;
  std::function<void(long, const HttpResponse&)> on_delivered;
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

struct CurlGlobal {
  bool ready = false;
  void Init() {
    if (!ready) ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }
  ~CurlGlobal() {
    Http::Shutdown();
    delete g_outstanding;
    g_outstanding = nullptr;
    if (ready) curl_global_cleanup();
  }
};
CurlGlobal g_curl;
}  // namespace

void HttpRequest::Cancel() {
  if (cancelled_.exchange(true)) return;
  if (g_worker) g_worker->Wake();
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
  if (!g_worker) {
    g_curl.Init();
    g_worker = new HttpWorker();
  }
  {
    std::lock_guard<std::mutex> lock(g_worker->mutex);
    g_worker->incoming.push_back(r);
  }
  g_worker->Wake();
  return r;
}

void Http::DeliverFinished() {
  std::vector<std::shared_ptr<HttpRequest>> done;
  if (g_worker) {
    std::lock_guard<std::mutex> lock(g_worker->mutex);
    done.swap(g_worker->finished);
  }
  WebState& web = Web();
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
  if (!g_worker || OutList().empty()) return true;
  auto all_back = [] {
    for (auto& r : OutList())
      if (!r->Cancelled() && !r->finished_) return false;
    return true;
  };
  std::unique_lock<std::mutex> lock(g_worker->mutex);
  return g_worker->finished_cv.wait_for(lock, std::chrono::duration<double>(seconds), all_back);
}

void Http::Shutdown() {
  if (g_outstanding) {
    for (auto& r : *g_outstanding) r->cancelled_ = true;
    g_outstanding->clear();
  }
  delete g_worker;  // stops the thread, which drops what it still holds
  g_worker = nullptr;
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

std::string Http::PublicAddress(const std::string& url) {
  CURLU* u = curl_url();
  std::string out = "(an unreadable address)";
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    auto part = [u](CURLUPart p) {
      char* v = nullptr;
      std::string s;
      if (curl_url_get(u, p, &v, 0) == CURLUE_OK && v) s = v;
      curl_free(v);
      return s;
    };
    const std::string port = part(CURLUPART_PORT);
    out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST) + (port.empty() ? "" : ":" + port) +
          part(CURLUPART_PATH);
  }
  curl_url_cleanup(u);
  return out;
}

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
