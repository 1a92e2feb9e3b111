#include "platform/diag/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/diag/log.h"

namespace plat {
namespace {
int g_fd = -1;
std::string g_path;
long g_frame = 0;
bool g_failed = false;
bool g_reporting = false;

// Lines held until their commit is done, in the order they were emitted.
struct Held {
  std::string text;
  const std::atomic<uint64_t>* done;
  uint64_t ticket;
};
std::deque<Held>& HeldLines() {
  static auto* held = new std::deque<Held>();
  return *held;
}

void ReportFailure(int error) {
  if (g_failed) return;
  g_failed = true;
  // The log would write into the trace again: it is told with the trace switched off.
  const int fd = g_fd;
  g_fd = -1;
  g_reporting = true;
  LogError("Cannot write the trace file " + g_path + ": " + std::strerror(error) + "; the trace is incomplete");
  g_reporting = false;
  g_fd = fd;
}
}  // namespace

bool Trace::Open(const std::string& path) {
  Close();
  g_failed = false;
  g_path = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "[error] Cannot write the trace file %s: it is a folder\n", path.c_str());
    return false;
  }
  g_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (g_fd < 0) std::fprintf(stderr, "[error] Cannot write the trace file %s: %s\n", path.c_str(), std::strerror(errno));
  return g_fd >= 0;
}
void Trace::Close() {
  WriteHeld(true);
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
}
bool Trace::Enabled() { return g_fd >= 0 && !g_failed && !g_reporting; }
bool Trace::Failed() { return g_failed; }
void Trace::SetFrame(long frame) {
  g_frame = frame;
  WriteHeld(false);
}
long Trace::Frame() { return g_frame; }

namespace {
std::string LineText(const char* kind, nlohmann::json& fields) {
  nlohmann::json line = {{"frame", g_frame}, {"kind", kind}};
  if (fields.is_object()) line.update(fields);
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  return text;
}
}  // namespace

// One write per line, straight to the system: nothing waits in a buffer for a kill to lose.
void Trace::WriteLine(const std::string& text) {
  if (!Enabled()) return;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(g_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ReportFailure(n < 0 ? errno : ENOSPC);
    p += n;
    left -= size_t(n);
  }
}

// Writes the held lines whose commits are done, in order; all of them when `all`.
void Trace::WriteHeld(bool all) {
  std::deque<Held>& held = HeldLines();
  while (!held.empty() && (all || !held.front().done || held.front().done->load() >= held.front().ticket)) {
    const std::string text = std::move(held.front().text);
    held.pop_front();
    WriteLine(text);
  }
}

void Trace::Settle(const std::atomic<uint64_t>* done) {
  for (Held& h : HeldLines())
    if (h.done == done) h.done = nullptr;
  WriteHeld(false);
}

void Trace::Emit(const char* kind, nlohmann::json fields) {
  if (!Enabled()) return;
  std::string text = LineText(kind, fields);
  WriteHeld(false);
  if (HeldLines().empty())
    WriteLine(text);
  else
    HeldLines().push_back({std::move(text), nullptr, 0});
}

void Trace::EmitAfter(const char* kind, nlohmann::json fields, const std::atomic<uint64_t>* done, uint64_t ticket) {
  if (!Enabled()) return;
  std::string text = LineText(kind, fields);
  WriteHeld(false);
  if (HeldLines().empty() && done->load() >= ticket)
    WriteLine(text);
  else
    HeldLines().push_back({std::move(text), done, ticket});
}

}  // namespace plat
