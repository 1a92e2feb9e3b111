#include "platform/core/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat {

std::string ShortestText(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  // The fewest significant digits that read back as this float (9 always do).
  char buf[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, double(std::fabs(value)));
    if (std::strtof(buf, nullptr) == std::fabs(value)) break;
  }
  // buf is "d.ddde+XX": the digits without the point, and the power of ten of the first one.
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(p + 1);
  const int n = int(digits.size());

  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += "." + digits.substr(1);
  char power[16];
  std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += power;

  std::string plain;
  if (exponent < 0) {
    plain = "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else if (n <= exponent + 1) {
    // A whole number: of the plain forms that long, its exact digits are the closest.
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", double(std::fabs(value)));
    plain = whole;
  } else {
    plain = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
  }
  return sign + (scientific.size() < plain.size() ? scientific : plain);
}

}  // namespace plat
