#pragma once
// The web request: one HTTP GET, made by libcurl on a worker thread (in a browser, by the
// browser's own fetch) and handed back to the game thread, where a timed routine waits for it:
//
//   plat::HttpResponse r = co_await plat::HttpGet(url);
//   if (r.ok) Use(r.body);
//
// The frame never waits on the network: the worker does the talking, and the frame loop
// hands finished requests to their routines (Http::DeliverFinished, before the routines run).
// Every request ends by itself: a connect timeout, a total timeout, a cap on the body and no
// redirects. A routine that ends while its request is out (its object destroyed, the scene or
// the game over) cancels it; the answer, if any, is dropped unseen.
#include <atomic>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/routine.h"

namespace plat {

struct HttpOptions {
  /// Time allowed to open the connection, in milliseconds.
  long connect_timeout_ms = 3000;
  /// Time allowed for the whole request, answer included, in milliseconds.
  long total_timeout_ms = 5000;
  /// Largest body accepted, in bytes; a longer answer fails as a whole.
  size_t max_body_bytes = 4096;
};

struct HttpResponse {
  bool ok = false;     // a 2xx answer that arrived whole within the limits
  long status = 0;     // the HTTP status, 0 when no answer arrived
  std::string body;    // the answer's body; empty unless ok
  std::string error;   // why it failed, in words for the log; empty when ok
  /// This computer's clock when the answer was handed to the game, in seconds since
  /// 1970-01-01 UTC (a replay gives the recorded one); 0 when unknown.
  long long clock = 0;
};

// One request in flight, shared by the game thread and the worker.
class HttpRequest {
 public:
  // Game thread: the response has been delivered (Response is final from then on).
  bool Done() const { return delivered_; }
  const HttpResponse& Response() const { return response_; }
  // Drops the request: the worker stops it, and nothing is delivered. Safe at any time.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  friend class Http;
  friend struct HttpWorker;
  friend struct HttpTransport;
  friend struct FetchDone;
  std::string url_;
  HttpOptions options_;
  std::function<void()> on_done_;
  long seq_ = 0;  // the n-th request of the process, from 1
  long start_frame_ = 0;  // the engine's frame count when it was started
  std::atomic<bool> cancelled_{false};
  bool delivered_ = false;
  bool finished_ = false;  // the worker has handed it back (guarded by the worker's mutex)
  HttpResponse response_;  // written by the worker before it hands the request back
};

class Http {
 public:
  // Starts a GET of `url`; `on_done` runs on the game thread, in DeliverFinished, unless the
  // request was cancelled first.
  static std::shared_ptr<HttpRequest> Get(const std::string& url, const HttpOptions& options = {},
                                          std::function<void()> on_done = nullptr);
  // Game thread, once a frame (the engine calls it before the routines): hands each finished
  // request its response, writes its trace line and calls its completion. A request started
  // in this same frame waits for the next one even when its answer is already back, so the
  // frame an answer lands in never depends on how fast the network or this computer was.
  static void DeliverFinished();
  // Requests started and not yet delivered or cancelled.
  static int Outstanding();
  // Real-time wait until every outstanding request has finished (not delivered), or `seconds`
  // have passed; returns whether all had. Only for runs without a player: headless mode uses it
  // so that its runs repeat exactly, never the window's frame loop.
  static bool WaitFinished(double seconds);
  // `before` (game thread) is told the address of each request about to go out, so that an
  // endpoint of the game's own can be started first; null stops it. Replayed requests, which
  // go nowhere, are not told.
  static void BeforeRequest(std::function<void(const std::string& url)> before);
  // Cancels every request and stops the worker (end of the game; a later Get starts it again).
  static void Shutdown();
  // The address as it may be logged: scheme, host, port and path, without any user name,
  // password, query or fragment.
  static std::string PublicAddress(const std::string& url);

  // What the web answered is input to a session like a key press: a recording keeps each
  // delivered answer, and its replay feeds the same answers back in the same frames.
  // `on_delivered` (game thread, in DeliverFinished) is told each delivered request's number
  // (requests count from 1 in the order they were started) and its response; null stops it.
  static void OnDelivered(std::function<void(long seq, const HttpResponse&)> on_delivered);
  // While replaying, no request reaches the network: each waits for its recorded answer.
  static void SetReplaying(bool on);
  // Replaying: request `seq` finishes with `response`, delivered at the next DeliverFinished
  // (a request not yet started when its answer comes takes it as it starts).
  static void Answer(long seq, const HttpResponse& response);
};

// co_await HttpGet(url, options) inside a timed routine or task: starts the request and
// resumes with its response once it has finished. Destroyed unfinished (the routine ended
// first), it cancels the request.
class HttpGet {
 public:
  explicit HttpGet(std::string url, HttpOptions options = {}) : url_(std::move(url)), options_(options) {}
  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;
  ~HttpGet();

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().state->resume_at = h;
    h.promise().state->waiting_external = true;
    Begin(h.promise().state);
  }
  HttpResponse await_resume() const;

 private:
  void Begin(const std::shared_ptr<RoutineState>& state);
  std::string url_;
  HttpOptions options_;
  std::shared_ptr<HttpRequest> request_;
};

}  // namespace plat
