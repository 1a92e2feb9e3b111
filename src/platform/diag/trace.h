#pragma once
// The run trace: one JSON object per line for each thing a player or a service
// would notice (sound, log line, analytics event, advert, preference write, scene load).
// Ids and codes from the settings never go into it.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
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
  // The same for a line that may only reach the file once `*done` has reached `ticket` (a
  // preference write, once its commit is done: the trace never says more was saved than a kill
  // would find in the store). Later lines wait behind it, so the order stays as emitted; held
  // lines go out at the next Emit, at the next frame, or at Close.
  static void EmitAfter(const char* kind, nlohmann::json fields, const std::atomic<uint64_t>* done, uint64_t ticket);
  // True once a line could not be written (reported once, on standard error and in the log).
  static bool Failed();
  // `done` is going away with every commit done: the lines held on it go out now.
  static void Settle(const std::atomic<uint64_t>* done);

 private:
  static void WriteLine(const std::string& text);
  static void WriteHeld(bool all);
};

}  // namespace plat
