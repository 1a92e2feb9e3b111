// What the web time endpoint answers, read as the store reads it: the body split at "/", the
// date and the time of day, the moment they name, and the countdown text made from them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "menus/time_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const size_t slash = body.find('/');
  const std::string date = body.substr(0, slash);
  const std::string time = slash == std::string::npos ? "" : body.substr(slash + 1, body.find('/', slash + 1) - slash - 1);
  const std::optional<int> day = WebTime::DateNumber(date);
  const std::optional<int> second = WebTime::TimeOfDay(time);
  if (day && second) {
    const std::optional<long long> at = WebTime::UnixSeconds(*day, *second);
    (void)WebTime::FormatSpan(at ? *at : *second);
  }
  // The countdown text of any span, also the far ends.
  if (size >= 8) {
    long long span = 0;
    for (int i = 0; i < 8; ++i) span = (span << 8) | data[i];
    (void)WebTime::FormatSpan(span);
  }
  return 0;
}
