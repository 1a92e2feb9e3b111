/*
 * Sends a log line to standard error, the open file, the trace and the listener, all from Write,
 * which LogInfo and LogError call. The targets and the error count sit in one shared LogState,
 * while the silence set by QuietLog is counted per thread. OpenSessionLogFile first removes old
 * logs, then picks a free name, hands it to OpenLogFile and renews the link.
 */
#include "platform/diag/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/diag/trace.h"

namespace plat {
namespace {
struct LogState {
  FILE* file = nullptr;
  std::string path;
  bool to_stderr = true;
  LogListener listener;
  int errors = 0;
};
// A count, not a flag, so that with nested QuietLogs the thread stays silent until the last one
// ends.
thread_local int t_quiet = 0;

LogState& State() {
  static LogState s;
  return s;
}

void Write(LogLevel level, std::string_view msg) {
  // Comes before the count below: a dropped error does not show in ErrorCount either.
  if (t_quiet > 0) return;
  LogState& s = State();
  const char* tag = level == LogLevel::Error ? "error" : "info";
  if (level == LogLevel::Error) ++s.errors;
  if (s.to_stderr) std::fprintf(stderr, "[%s] %.*s\n", tag, int(msg.size()), msg.data());
  if (s.file) {
    // The time of the line, so that a player's log can be read against what happened when.
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    std::fprintf(s.file, "%04d-%02d-%02d %02d:%02d:%02d.%03ldZ [%s] %.*s\n", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, tag, int(msg.size()), msg.data());
    std::fflush(s.file);
  }
  // Enabled is false while the trace reports its own write failure through LogError, which keeps
  // the two from calling each other without end.
  if (Trace::Enabled()) Trace::Emit("log", {{"level", tag}, {"msg", std::string(msg)}});
  if (s.listener) s.listener(level, msg);
}
}  // namespace

QuietLog::QuietLog() { ++t_quiet; }
QuietLog::~QuietLog() { --t_quiet; }

void LogInfo(std::string_view msg) { Write(LogLevel::Info, msg); }
void LogError(std::string_view msg) { Write(LogLevel::Error, msg); }

void OpenLogFile(const std::string& path) {
  CloseLogFile();
  State().file = std::fopen(path.c_str(), "a");
  if (State().file) State().path = path;
  else LogError("Cannot open the log file " + path + "; logging to standard error only");
}

std::string OpenSessionLogFile(const std::string& dir, const std::string& name, int keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The older sessions' logs, oldest first (their names sort by their time).
  std::vector<fs::path> old;
  const std::string prefix = name + "-";
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(prefix, 0) == 0 && entry.path().extension() == ".log" && entry.is_regular_file(ec))
      old.push_back(entry.path());
  }
  std::sort(old.begin(), old.end());
  // Leaves room for the new log: with keep 5 and 7 old files, i = 0, 1 and 2 go, and the 4 left
  // plus the new one make 5. A keep below 1 counts as 1.
  for (size_t i = 0; i + size_t(std::max(keep, 1)) <= old.size(); ++i) fs::remove(old[i], ec);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path path = fs::path(dir) / (prefix + stamp + ".log");
  for (int n = 2; fs::exists(path, ec); ++n)
    path = fs::path(dir) / (prefix + stamp + "-" + std::to_string(n) + ".log");
  OpenLogFile(path.string());
  if (!State().file) return "";
  const fs::path link = fs::path(dir) / (name + ".log");
  // symlink_status looks at the link itself, so a link whose log was just removed is still found
  // and replaced. A real file of that name stays, and then no link is made.
  if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
  if (!fs::exists(fs::symlink_status(link, ec))) fs::create_symlink(path.filename(), link, ec);
  return path.string();
}

const std::string& LogFilePath() { return State().path; }

void CloseLogFile() {
  if (State().file) std::fclose(State().file);
  State().file = nullptr;
  State().path.clear();
}
void SetLogToStderr(bool on) { State().to_stderr = on; }
void SetLogListener(LogListener listener) { State().listener = std::move(listener); }
int ErrorCount() { return State().errors; }
void ResetErrorCount() { State().errors = 0; }

}  // namespace plat
