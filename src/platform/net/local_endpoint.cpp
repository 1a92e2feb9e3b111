/*
 * Runs at most one helper process per object and gives it a listening loopback socket.
 * EnsureRunning is the entry point: it asks Running whether the last child still lives, and
 * otherwise binds the port, forks and execs the program with the socket in place. The process id
 * is the shared state: Running and Stop both reset it to -1 once the child is reaped, so no later
 * signal can reach a stranger that got the same number. On platforms without POSIX the same
 * methods do nothing.
 */
#include "platform/net/local_endpoint.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/diag/log.h"

#if defined(__unix__) || defined(__APPLE__)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#define GLOOMRUN_POSIX 1
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace plat {
namespace {
// Counts successful forks over the object's whole life; a helper that ran well for hours still
// uses up one of the three.
constexpr int kMaxStarts = 3;  // a helper that keeps ending is not started for ever
constexpr int kHandedFd = 3;   // where the helper finds the listening socket

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

LocalEndpoint::LocalEndpoint(std::string url, std::string program, std::vector<std::string> args)
    : url_(std::move(url)), program_(std::move(program)), args_(std::move(args)) {
  Servable(url_, &host_, &port_);
}

LocalEndpoint::~LocalEndpoint() { Stop(); }

bool LocalEndpoint::Servable(const std::string& url, std::string* host, int* port, std::string* path) {
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return false;
  const size_t colon = url.find(':', scheme.size());
  const size_t slash = url.find('/', scheme.size());
  // A colon after the first slash belongs to the path, not to a port.
  if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) return false;
  const std::string h = url.substr(scheme.size(), colon - scheme.size());
  const std::string p = url.substr(colon + 1, slash == std::string::npos ? std::string::npos : slash - colon - 1);
  if (h.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : h) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  // Five digits at most keep atoi within int: 99999 still converts, and the range check then
  // refuses it.
  if (dots != 3 || !AllDigits(p) || p.size() > 5) return false;
  const int n = std::atoi(p.c_str());
  if (n < 1 || n > 65535) return false;
  if (host) *host = h;
  if (port) *port = n;
  if (path) *path = slash == std::string::npos ? "/" : url.substr(slash);
  return true;
}

#ifdef GLOOMRUN_POSIX

bool LocalEndpoint::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child lives and its id once it has ended, which also
  // reaps the zombie.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  std::string how = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
                    : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                          : "an unknown status";
  LogInfo("The local endpoint " + url_ + " ended (" + how + ")");
  return false;
}

bool LocalEndpoint::EnsureRunning() {
  if (port_ == 0) return false;
  if (Running()) return true;
  if (starts_ >= kMaxStarts) {
    if (!reported_given_up_) LogError("The local endpoint " + url_ + " keeps ending; it is not started again");
    reported_given_up_ = true;
    return false;
  }
  if (access(program_.c_str(), X_OK) != 0) {
    if (!reported_missing_)
      LogError("Cannot start the local endpoint " + url_ + ": no program at " + program_);
    reported_missing_ = true;
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  // Lets a restart bind while connections of the ended helper linger in TIME_WAIT; otherwise bind
  // would fail as if another program held the port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port_));
  if (inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);  // another program listens there: its answers are used
    return false;
  }
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<char*> argv;
  argv.push_back(program_.data());
  for (std::string& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  const long open_max = sysconf(_SC_OPEN_MAX);
  const int last_fd = open_max > 0 && open_max < 65536 ? int(open_max) : 65536;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the game died first: the helper goes too
#endif
    // Covers a parent that died between fork and prctl: no death signal would come then, but the
    // parent id has already changed.
    if (getppid() != parent) _exit(0);
    if (devnull >= 0)
      for (int std_fd = 0; std_fd < 3; ++std_fd) dup2(devnull, std_fd);
    // dup2 onto the same number changes nothing and would leave close-on-exec set, so that case
    // clears the flag by hand.
    if (fd == kHandedFd) fcntl(fd, F_SETFD, 0);
    else dup2(fd, kHandedFd);  // the copy is kept open across exec
    for (int other = kHandedFd + 1; other < last_fd; ++other) close(other);
    // Blocked and ignored signals survive exec, so both are reset, or the helper might never see
    // the SIGTERM that Stop sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(program_.c_str(), argv.data());
    // Reached only when execv failed; Running then logs exit status 127. _exit skips the parent's
    // exit handlers and static destructors.
    _exit(127);
  }
  // The parent must not keep its copy: the port would stay taken after the helper ends, and the
  // next bind would fail.
  close(fd);
  if (devnull >= 0) close(devnull);
  if (pid < 0) {
    LogError("Cannot start the local endpoint " + url_ + ": fork failed");
    return false;
  }
  pid_ = pid;
  ++starts_;
  LogInfo("Started the local endpoint " + url_ + " (" + program_ + ", process " + std::to_string(pid) + ")");
  return true;
}

void LocalEndpoint::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // 100 polls of 10 ms each; a child still alive after that is killed, and the blocking waitpid
  // below reaps it.
  for (int i = 0; i < 100; ++i) {  // up to a second
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

#else  // no way to start a helper here: requests go to whatever answers

bool LocalEndpoint::Running() { return false; }
bool LocalEndpoint::EnsureRunning() { return false; }
void LocalEndpoint::Stop() {}

#endif

}  // namespace plat
