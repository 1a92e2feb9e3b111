#pragma once
// The run trace: one JSON object per line for each thing a player or a service
// would notice (sound, log line, analytics event, advert, preference write, scene load).
// Ids and codes from the settings never go into it.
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
  // Writes {"frame":F,"kind":KIND, ...fields} as one whole line, handed to the system at
  // once, so a run killed at any moment leaves only whole lines.
  static void Emit(const char* kind, nlohmann::json fields);
  // True once a line could not be written (reported once, on standard error and in the log).
  static bool Failed();
};

}  // namespace plat
