#pragma once
// The game's own web time endpoint (tools/webtime/webtime.py) as a real local HTTP server, on a
// free loopback port, started by a test and stopped when it goes out of scope.
#include <string>

namespace gloomtest {

class WebTimeServer {
 public:
  // Starts the endpoint with extra command-line words (for example "--now 2026-12-24/10:00:00
  // --freeze"); Running() says whether it came up.
  explicit WebTimeServer(const std::string& args = "");
  ~WebTimeServer();
  WebTimeServer(const WebTimeServer&) = delete;
  WebTimeServer& operator=(const WebTimeServer&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  // The address of the time, "http://127.0.0.1:PORT/time".
  std::string Url() const;
  // Changes how it answers, as its /control path takes it ("now=2026-12-24/10:00:00&freeze=1",
  // "silent=1", "body=abc"); returns whether it agreed.
  bool Set(const std::string& query) const;
  // Pretends a fixed time, "yyyy-mm-dd/hh:mm:ss".
  bool SetNow(const std::string& when) const { return Set("now=" + when + "&freeze=1"); }
  // Ends the server now (a later request meets a refused connection).
  void Stop();

 private:
  int pid_ = -1;
  int port_ = 0;
};

// One endpoint for the whole test run, started on first use, answering the real time plainly
// again (every misbehaviour and pretended time undone) at each call.
WebTimeServer& SharedWebTimeServer();

// A loopback port on which nothing listens (a request to it is refused).
int ClosedLoopbackPort();

}  // namespace gloomtest
