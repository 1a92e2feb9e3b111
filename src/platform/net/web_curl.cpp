// The desktop's web transport: libcurl on a worker thread.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/http_transport.h"

namespace plat {

// The worker: one thread running every transfer through one curl multi handle. The game thread
// hands it requests through `incoming` and takes them back from `finished`; nothing else is
// shared, and both lists are guarded by `mutex`.
struct HttpWorker {
  std::mutex mutex;
  std::condition_variable finished_cv;
  std::vector<std::shared_ptr<HttpRequest>> incoming;
  std::vector<std::shared_ptr<HttpRequest>> finished;
  // Written by the destructor and read at the top of each Loop pass, both under the mutex.
  bool stop = false;
  // The worker thread drives this handle; from other threads only curl_multi_wakeup is called
  // while the worker runs, as libcurl allows that call from any thread.
  CURLM* multi = nullptr;
  std::thread thread;

  // One download in progress. It lives on the heap because curl keeps raw pointers to it and to
  // its error buffer, which must stay valid when the active vector moves its elements.
  struct Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    std::string body;
    // Tells a body over the cap from other write errors, since curl reports only that the callback
    // refused data.
    bool too_large = false;
    char error[CURL_ERROR_SIZE] = {};
  };
  std::vector<std::unique_ptr<Transfer>> active;  // worker thread only

  // The multi handle comes first because Loop uses it as soon as the thread starts.
  HttpWorker() {
    multi = curl_multi_init();
    thread = std::thread([this] { Loop(); });
  }
  ~HttpWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    // Cuts short the poll Loop may be sleeping in. The join must come before the cleanup, as the
    // thread still drops its transfers from the multi handle.
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }
  void Wake() { curl_multi_wakeup(multi); }

  // Checks the cap before appending, so the body never exceeds it: with a cap of 4096 and 4000
  // bytes held, 96 more are taken and 97 end the transfer.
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

  // Runs on the worker thread. Each way out either puts the transfer in the active list or
  // finishes the request with an error, so a waiting game thread gets an answer.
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
    // Keeps libcurl from using signals for timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // At least 1 ms, because curl reads 0 as its own long default here, and as no limit at all for
    // the total time below.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, o.connect_timeout_ms));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, o.total_timeout_ms));
    // Refuses early when the server announces its size; OnBody catches answers that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.max_body_bytes));
    // The loopback address is never reached through a proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpWorker::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    // On failure the transfer never enters the active list, so the handle is freed here, after
    // Finish has read the status from it.
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      Finish(*t, CURLE_FAILED_INIT);
      curl_easy_cleanup(e);
      return;
    }
    active.push_back(std::move(t));
  }

  // Fills the response and hands the request back to the game thread.
  void Finish(Transfer& t, CURLcode code) {
    // Filled without the lock: the game thread takes the response only after finished_ and the
    // list below are set under the mutex.
    HttpResponse& r = t.request->response_;
    const HttpOptions& o = t.request->options_;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    // Redirects are not followed, so a 302 arrives as CURLE_OK and fails here by its status.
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
    // Empties t.request; afterwards the caller may use only the curl handle, which Drop releases.
    finished.push_back(std::move(t.request));
    finished_cv.notify_all();
  }

  // Detaches the handle before freeing it, the order libcurl requires. It reports nothing, so a
  // transfer dropped without Finish never reaches the finished list.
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
        // Swapping keeps the lock short: the curl work below runs without it, and the game thread
        // can queue more meanwhile.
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
        // Copied out before Drop, because removing the handle invalidates the message.
        const CURLcode code = msg->data.result;
        Finish(*t, code);
        Drop(*t);
        // Frees the transfer, so it comes after the last use of t.
        active.erase(std::find_if(active.begin(), active.end(), [t](auto& a) { return a.get() == t; }));
      }
      // Sleeps until a socket is ready, a wakeup comes or 200 ms pass. A wakeup sent just before
      // the call still ends it at once, so a request queued meanwhile is not delayed.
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
// Stays true across Stop, so a later worker does not initialise libcurl again.
bool g_curl_ready = false;
}  // namespace

void HttpTransport::Start(const std::shared_ptr<HttpRequest>& request) {
  if (!g_worker) {
    if (!g_curl_ready) g_curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    g_worker = new HttpWorker();
  }
  {
    std::lock_guard<std::mutex> lock(g_worker->mutex);
    g_worker->incoming.push_back(request);
  }
  g_worker->Wake();
}

void HttpTransport::Cancelled() {
  if (g_worker) g_worker->Wake();
}

void HttpTransport::TakeFinished(std::vector<std::shared_ptr<HttpRequest>>& out) {
  if (!g_worker) return;
  std::lock_guard<std::mutex> lock(g_worker->mutex);
  // Swaps rather than appends: anything already in `out` would land in the worker's list, hence
  // the caller's empty vector.
  out.swap(g_worker->finished);
}

bool HttpTransport::WaitFinished(double seconds, const std::function<bool()>& all_back) {
  if (!g_worker) return true;
  std::unique_lock<std::mutex> lock(g_worker->mutex);
  // The predicate is evaluated with the mutex held, which lets it read finished_; the lock is
  // released while waiting so that Finish can get in.
  return g_worker->finished_cv.wait_for(lock, std::chrono::duration<double>(seconds), all_back);
}

void HttpTransport::Stop() {
  delete g_worker;  // stops the thread, which drops what it still holds
  g_worker = nullptr;
}

// Rebuilds the address from parsed parts, so user, password, query and fragment are left out
// because they are never asked for. Text curl cannot parse gives the fixed phrase instead of the
// raw input.
std::string HttpTransport::PublicAddress(const std::string& url) {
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
    // Empty unless the url names a port, and then no colon is written either.
    const std::string port = part(CURLUPART_PORT);
    out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST) + (port.empty() ? "" : ":" + port) +
          part(CURLUPART_PATH);
  }
  curl_url_cleanup(u);
  return out;
}

}  // namespace plat
