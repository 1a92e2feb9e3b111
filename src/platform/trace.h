#pragma once
// The run trace: one JSON object per line for each thing a player or a service
// would notice (sound, log line, analytics event, advert, preference write, scene load).
#include <nlohmann/json.hpp>
#include <string>

namespace plat {

class Trace {
 public:
  // Opens FILE for writing; returns false (and logs) when it cannot be created.
  static bool Open(const std::string& path);
  static void Close();
  static bool Enabled();
  // Frame number stamped on every line; set by the frame loop.
  static void SetFrame(long frame);
  static long Frame();
  // Writes {"frame":F,"kind":KIND, ...fields}.
  static void Emit(const char* kind, nlohmann::json fields);
};

}  // namespace plat
