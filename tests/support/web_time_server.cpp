/*
 * Starts the time endpoint as a child process, learns its port from the first line it prints, and
 * steers it over HTTP. A positive `port_` marks a running server, and Stop returns both fields to
 * their idle values. Set sends control requests through curl, and SharedWebTimeServer uses it to
 * restore plain answers before handing out the shared instance.
 */
#include "web_time_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gloomtest {

namespace {
std::string ToolPath() { return std::string(GLOOMRUN_SOURCE_ASSETS) + "/../tools/webtime/webtime.py"; }

// curl treats a return value other than the number of bytes offered as a write error and aborts
// the transfer.
size_t Keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}
}  // namespace

WebTimeServer::WebTimeServer(const std::string& args) {
  int out[2];
  if (pipe(out) != 0) return;
  // `exec` replaces the shell with Python, so `pid_` is the server itself and the signal in Stop
  // reaches it.
  const std::string command = "exec python3 " + ToolPath() + " --port 0 --control --exit-with-parent " + args;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit leaves without running the exit handlers copied from the
    // test process.
    _exit(127);
  }
  // With the parent's write end closed, the read below meets end of file if the child dies before
  // printing a line.
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  // The first line says where it serves: "webtime: serving on http://127.0.0.1:PORT/time".
  std::string line;
  char c;
  while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const size_t colon = line.rfind(':');
  if (line.find("serving on") != std::string::npos && colon != std::string::npos)
    port_ = std::atoi(line.c_str() + colon + 1);
  if (port_ <= 0) Stop();
}

WebTimeServer::~WebTimeServer() { Stop(); }

void WebTimeServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and ensures it has ended before Stop returns.
    waitpid(pid_, nullptr, 0);
  }
  // Clearing the pid makes a second Stop harmless, as when the destructor follows an explicit
  // call.
  pid_ = -1;
  port_ = 0;
}

std::string WebTimeServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/time"; }

bool WebTimeServer::Set(const std::string& query) const {
  if (!Running()) return false;
  CURL* e = curl_easy_init();
  if (!e) return false;
  char* escaped = nullptr;
  // Escape each value, keep the names and separators.
  std::string q;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    const std::string pair = query.substr(start, amp - start);
    const size_t eq = pair.find('=');
    if (!q.empty()) q += "&";
    if (eq == std::string::npos) {
      q += pair;
    } else {
      // For example, now=2026-12-24/10:00:00 is sent as now=2026-12-24%2F10%3A00%3A00.
      escaped = curl_easy_escape(e, pair.c_str() + eq + 1, int(pair.size() - eq - 1));
      q += pair.substr(0, eq + 1) + (escaped ? escaped : "");
      curl_free(escaped);
    }
    start = amp + 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/control?" + q;
  std::string body;
  long status = 0;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Keeps a proxy set in the environment from taking this loopback request.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 3000L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Keep);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  const bool sent = curl_easy_perform(e) == CURLE_OK;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  return sent && status == 200;
}

WebTimeServer& SharedWebTimeServer() {
  static WebTimeServer server;
  server.Set("delay=0&body=off&earlier=0&silent=0&status=200&huge=0&reset=0&now=off");
  return server;
}

int ClosedLoopbackPort() {
  // Bind a free port, then close it: nothing listens there until someone else takes it.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which lets the system choose a free one; getsockname then reveals it. If
  // either call fails, the result is 0.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

}  // namespace gloomtest
