/*
 * Copies error lines from the log listener into a caller's vector while stderr stays quiet.
 */
#include "error_capture.h"

#include "platform/diag/log.h"

namespace gloomtest {

void CaptureErrors(std::vector<std::string>& into) {
  plat::SetLogToStderr(false);
  // The listener holds a reference, so the vector must stay alive until StopCapturingErrors.
  plat::SetLogListener([&into](plat::LogLevel level, std::string_view msg) {
    if (level == plat::LogLevel::Error) into.emplace_back(msg);
  });
}

void StopCapturingErrors() {
  plat::SetLogListener(nullptr);
  plat::SetLogToStderr(true);
}

bool ErrorCapture::Mentions(const std::string& a, const std::string& b) const {
  for (const auto& l : lines)
    if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
  return false;
}

}  // namespace gloomtest
