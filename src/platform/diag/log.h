#pragma once
// The game's log: information and error lines to standard error, to a log file
// beside the preferences once one is opened, and to the trace.
#include <functional>
#include <string>
#include <string_view>

namespace plat {

enum class LogLevel { Info, Error };

void LogInfo(std::string_view msg);
void LogError(std::string_view msg);

// Opens (appends to) a log file; failure is reported once and the log goes on without it. Each
// line in the file starts with its UTC time, to the millisecond.
void OpenLogFile(const std::string& path);
// Starts this session's own log in `dir` (created when missing): <name>-<yyyymmdd-hhmmss>.log,
// the time in UTC, keeping the newest `keep` of them (older ones are removed) and pointing the
// link <name>.log at the new one. Returns its path, "" when it cannot be written (said once).
std::string OpenSessionLogFile(const std::string& dir, const std::string& name, int keep);
// The log file in use, "" when none.
const std::string& LogFilePath();
void CloseLogFile();
// Standard error output can be silenced (tests, benchmarks).
void SetLogToStderr(bool on);
// An extra listener, for example the headless trace or a test's capture.
using LogListener = std::function<void(LogLevel, std::string_view)>;
void SetLogListener(LogListener listener);
// While one is alive, lines logged on its thread are dropped: for trial readings whose
// errors are reported later, where and when the player would expect them.
class QuietLog {
 public:
  QuietLog();
  ~QuietLog();
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};
// Number of error lines logged since start (or the last reset).
int ErrorCount();
void ResetErrorCount();

}  // namespace plat
