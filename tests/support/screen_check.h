#pragma once
// Helpers for tests that draw through SDL and check the pixels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace gloomtest {

// Puts SDL on a named video driver for one test and back afterwards.
class VideoDriver {
 public:
  explicit VideoDriver(const char* name) { SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE); }
  ~VideoDriver() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
};

// Holds the test run's display for one test. Tests run in parallel, and two windows on one
// display without a window manager take the keyboard focus from each other: the game pauses
// itself when its window loses focus, so a screenshot would show the pause screen.
class DisplayLock {
 public:
  DisplayLock() {
    const char* display = std::getenv("DISPLAY");
    const std::string path = std::string("/tmp/gloomrun-tests-display") + (display ? display : "") + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~DisplayLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  int fd_ = -1;
};

// Whether the build runs under the leak checker (AddressSanitizer).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
inline constexpr bool kLeakChecked = __has_feature(address_sanitizer);
#else
inline constexpr bool kLeakChecked = false;
#endif

// Whether two colours (anything with int-like r, g, b) agree within `tol` in each of red,
// green and blue.
template <class Colour>
::testing::AssertionResult NearColour(const Colour& got, const Colour& want, int tol) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ")";
}

}  // namespace gloomtest
