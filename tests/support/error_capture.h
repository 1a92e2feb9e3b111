#pragma once
// Error lines logged during a test, with the log kept off stderr meanwhile.
#include <string>
#include <vector>

namespace gloomtest {

// Sends every error line logged from now on to `into`, and no log line to stderr, until
// StopCapturingErrors().
void CaptureErrors(std::vector<std::string>& into);
void StopCapturingErrors();

// Collects the error lines logged while it lives.
struct ErrorCapture {
  std::vector<std::string> lines;
  ErrorCapture() { CaptureErrors(lines); }
  ~ErrorCapture() { StopCapturingErrors(); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;
  // Whether one line holds both `a` and `b`.
  bool Mentions(const std::string& a, const std::string& b) const;
};

}  // namespace gloomtest
