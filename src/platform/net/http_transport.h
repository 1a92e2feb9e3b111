#pragma once
// What carries a web request: libcurl on a worker thread on the desktop (web_curl.cpp), the
// browser's own fetch in a browser (web_fetch.cpp). Http (web.cpp) keeps the rest: the
// requests outstanding, delivery on the game thread, traces and recorded answers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/web.h"

namespace plat {

struct HttpTransport {
  // Game thread: starts the transfer of `request`; it fills the response and sets `finished_`.
  static void Start(const std::shared_ptr<HttpRequest>& request);
  // A request was cancelled: its transfer stops soon.
  static void Cancelled();
  // Game thread: moves the requests finished since the last call into `out` (which is empty).
  static void TakeFinished(std::vector<std::shared_ptr<HttpRequest>>& out);
  // Waits up to `seconds` of real time until `all_back` holds; false when it never did.
  static bool WaitFinished(double seconds, const std::function<bool()>& all_back);
  // Stops every transfer (end of the game; a later Start starts it again).
  static void Stop();
  // Scheme, host, port and path of `url`.
  static std::string PublicAddress(const std::string& url);
};

}  // namespace plat
