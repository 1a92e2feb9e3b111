// Numbers in their shortest text form, as std::to_chars(float) writes them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/core/number_text.h"

using plat::ShortestText;

TEST(ShortestText, WritesTheFewestDigitsInTheShorterForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {3, "3"},          {2.5f, "2.5"},        {-0.5f, "-0.5"},      {0.1f, "0.1"},
      {9.75f, "9.75"},   {0, "0"},             {-0.0f, "-0"},        {1200, "1200"},
      {100000, "1e+05"}, {123456, "123456"},   {1e6f, "1e+06"},      {1.5e6f, "1500000"},
      {0.001f, "0.001"}, {0.0001f, "1e-04"},  {0.00012f, "0.00012"}, {1e-5f, "1e-05"},
      {1.0f / 3, "0.33333334"}, {16777216, "16777216"}, {123456789.f, "123456792"}, {465620128.f, "465620128"},
      {3.4028235e38f, "3.4028235e+38"}, {1e-45f, "1e-45"}, {-1e30f, "-1e+30"},
      {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortestText(c.value), c.text);
  }
}

#if defined(__cpp_lib_to_chars)
// Where the standard library has it, the two agree on floats of every size and kind.
TEST(ShortestText, AgreesWithToCharsOverAllMagnitudes) {
  std::mt19937 rng(26);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns cover every exponent; every 4th is a short decimal, as a game shows.
    float v;
    if (i % 4 == 0) {
      v = float(int(bits(rng) % 200001) - 100000) / float(1 << (bits(rng) % 8));
    } else {
      const uint32_t b = bits(rng);
      std::memcpy(&v, &b, sizeof v);
      if (!std::isfinite(v)) continue;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    ASSERT_EQ(ec, std::errc());
    ASSERT_EQ(ShortestText(v), std::string(buf, end)) << "for the float with bits " << std::hexfloat << v;
  }
}
#endif
