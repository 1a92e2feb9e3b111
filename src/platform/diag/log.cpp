#include "platform/diag/log.h"

#include <cstdio>

#include "platform/diag/trace.h"

namespace plat {
namespace {
struct LogState {
  FILE* file = nullptr;
  bool to_stderr = true;
  LogListener listener;
  int errors = 0;
};
thread_local int t_quiet = 0;

LogState& State() {
  static LogState s;
  return s;
}

void Write(LogLevel level, std::string_view msg) {
  if (t_quiet > 0) return;
  LogState& s = State();
  const char* tag = level == LogLevel::Error ? "error" : "info";
  if (level == LogLevel::Error) ++s.errors;
  if (s.to_stderr) std::fprintf(stderr, "[%s] %.*s\n", tag, int(msg.size()), msg.data());
  if (s.file) {
    std::fprintf(s.file, "[%s] %.*s\n", tag, int(msg.size()), msg.data());
    std::fflush(s.file);
  }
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
  if (!State().file) LogError("Cannot open the log file " + path + "; logging to standard error only");
}
void CloseLogFile() {
  if (State().file) std::fclose(State().file);
  State().file = nullptr;
}
void SetLogToStderr(bool on) { State().to_stderr = on; }
void SetLogListener(LogListener listener) { State().listener = std::move(listener); }
int ErrorCount() { return State().errors; }
void ResetErrorCount() { State().errors = 0; }

}  // namespace plat
