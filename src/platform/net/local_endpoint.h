#pragma once
// A web endpoint of the application's own, served on this machine by a helper program that
// the application starts when a request first needs it and ends with itself, so that a
// player never has to start a server by hand.
//
// The application binds the endpoint's loopback port itself and hands the listening socket to
// the helper (as file descriptor 3), so a request made at once waits in the socket's queue
// while the helper starts, and a port that another program already listens on (another copy
// of the game, or an endpoint started by hand to pretend another time) is left to it and used.
// When that other program goes, the next request binds the port and starts a helper of ours.
// The helper ends with the application: stopped at the end, and (on Linux) told to end by the
// system should the application die first. POSIX only; elsewhere nothing is started.
#include <string>
#include <vector>

namespace plat {

class LocalEndpoint {
 public:
  // `url` is the address served: http://127.x.x.x:PORT/PATH. `program` is run with `args`
  // and the listening socket as file descriptor 3; its output is dropped.
  LocalEndpoint(std::string url, std::string program, std::vector<std::string> args);
  ~LocalEndpoint();
  LocalEndpoint(const LocalEndpoint&) = delete;
  LocalEndpoint& operator=(const LocalEndpoint&) = delete;

  // Whether a helper can serve `url`: http on a 127.x.x.x address with a port; sets the parts.
  static bool Servable(const std::string& url, std::string* host = nullptr, int* port = nullptr,
                       std::string* path = nullptr);

  const std::string& Url() const { return url_; }
  // Called before each request to Url(): when no helper of ours runs and nothing else listens
  // on the port, binds it and starts the helper there. True when a helper of ours serves it
  // now; false when another program has the port, or the helper cannot be started (said once
  // in the log; after three starts the session gives up starting it).
  bool EnsureRunning();
  // Whether a helper of ours is running.
  bool Running();
  // Ends our helper (a polite request, then after a second a forced one) and waits for it.
  void Stop();

 private:
  std::string url_, host_, program_;
  std::vector<std::string> args_;
  int port_ = 0;
  int pid_ = -1;
  int starts_ = 0;
  bool reported_missing_ = false;
  bool reported_given_up_ = false;
};

}  // namespace plat
