// The browser's web transport: the page's own fetch (XMLHttpRequest), through emscripten_fetch.
// It runs on the game thread and calls back between frames, so nothing here is shared.
// A browser follows redirects by itself and asks a server of another origin for its
// permission (CORS): the time endpoint answers with Access-Control-Allow-Origin.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/net/http_transport.h"

namespace plat {
namespace {

struct Transfer {
  std::shared_ptr<HttpRequest> request;
  emscripten_fetch_t* fetch = nullptr;
};
std::vector<Transfer>* g_active = nullptr;
std::vector<std::shared_ptr<HttpRequest>>* g_finished = nullptr;

std::vector<Transfer>& Active() {
  if (!g_active) g_active = new std::vector<Transfer>();
  return *g_active;
}

}  // namespace

struct FetchDone {
  static void Finish(emscripten_fetch_t* fetch, bool transferred) {
    auto& active = Active();
    auto it = std::find_if(active.begin(), active.end(), [fetch](const Transfer& t) { return t.fetch == fetch; });
    if (it != active.end()) {
      std::shared_ptr<HttpRequest> request = std::move(it->request);
      active.erase(it);
      HttpResponse& r = request->response_;
      const HttpOptions& o = request->options_;
      r.status = transferred || fetch->status ? long(fetch->status) : 0;
      const size_t bytes = size_t(fetch->numBytes);
      if (transferred && r.status >= 200 && r.status < 300 && bytes <= o.max_body_bytes) {
        r.ok = true;
        r.body.assign(fetch->data, bytes);
      } else {
        r.ok = false;
        r.body.clear();
        if (transferred && bytes > o.max_body_bytes)
          r.error = "the answer is longer than " + std::to_string(o.max_body_bytes) + " bytes";
        else if (r.status > 0)
          r.error = "answered with HTTP status " + std::to_string(r.status);
        else
          r.error = "no answer within " + std::to_string(o.total_timeout_ms) +
                    " ms (refused, timed out, or not allowed to this page by the server)";
      }
      request->finished_ = true;
      if (!g_finished) g_finished = new std::vector<std::shared_ptr<HttpRequest>>();
      g_finished->push_back(std::move(request));
    }
    emscripten_fetch_close(fetch);
  }
  static void OnSuccess(emscripten_fetch_t* fetch) { Finish(fetch, true); }
  static void OnError(emscripten_fetch_t* fetch) { Finish(fetch, false); }
};

void HttpTransport::Start(const std::shared_ptr<HttpRequest>& request) {
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  // The browser has one timeout, for the whole request.
  attr.timeoutMSecs = unsigned(std::max(1L, request->options_.total_timeout_ms));
  attr.onsuccess = &FetchDone::OnSuccess;
  attr.onerror = &FetchDone::OnError;
  Active().push_back({request, nullptr});
  emscripten_fetch_t* fetch = emscripten_fetch(&attr, request->url_.c_str());
  // A fetch that failed at once has called back already and is gone from the list.
  for (Transfer& a : Active())
    if (a.request == request && !a.fetch) a.fetch = fetch;
}

void HttpTransport::Cancelled() {
  auto& active = Active();
  for (auto it = active.begin(); it != active.end();) {
    if (it->request->Cancelled()) {
      emscripten_fetch_close(it->fetch);  // aborts the transfer; no callback follows
      it = active.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpTransport::TakeFinished(std::vector<std::shared_ptr<HttpRequest>>& out) {
  if (g_finished) out.swap(*g_finished);
}

// The page cannot wait: answers arrive between frames.
bool HttpTransport::WaitFinished(double, const std::function<bool()>& all_back) { return all_back(); }

void HttpTransport::Stop() {
  if (!g_active) return;
  for (Transfer& t : *g_active)
    if (t.fetch) emscripten_fetch_close(t.fetch);
  g_active->clear();
  if (g_finished) g_finished->clear();
}

std::string HttpTransport::PublicAddress(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return "(an unreadable address)";
  const size_t authority = scheme_end + 3;
  const size_t path_at = std::min(url.find_first_of("/?#", authority), url.size());
  std::string host = url.substr(authority, path_at - authority);
  if (size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (host.empty()) return "(an unreadable address)";
  std::string path = "/";
  if (path_at < url.size() && url[path_at] == '/') path = url.substr(path_at, url.find_first_of("?#", path_at) - path_at);
  return url.substr(0, scheme_end) + "://" + host + path;
}

}  // namespace plat
