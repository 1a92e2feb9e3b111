#pragma once
// The wall clock as text, for time stamps in file names and records (never for game time).
#include <string>

namespace plat {

enum class Zone { Utc, Local };

// Now, written with strftime's `format` ("%Y%m%d-%H%M%S" for a file name).
std::string NowText(const char* format, Zone zone);

}  // namespace plat
