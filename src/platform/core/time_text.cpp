/*
 * Formats the current time in the chosen zone; a result that does not fit 64 bytes comes back
 * empty.
 */
#include "platform/core/time_text.h"

#include <ctime>

namespace plat {

std::string NowText(const char* format, Zone zone) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (zone == Zone::Utc) gmtime_r(&now, &tm);
  else localtime_r(&now, &tm);
  char text[64];
  const size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

}  // namespace plat
