#pragma once
// Numbers as text in their shortest form, the same on every platform (some standard libraries
// have no floating-point std::to_chars): the fewest digits that read back as the same float,
// written plainly or with an exponent, whichever is shorter (plainly on a tie), as
// std::to_chars(float) writes them: 2.5 as "2.5", 1200 as "1200", 1e6 as "1e+06".
#include <string>

namespace plat {

std::string ShortestText(float value);

}  // namespace plat
