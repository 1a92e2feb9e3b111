// Recorded input scripts (JSON lines), read and played against an empty world.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/controls.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzsupport::Start();
  (void)ready;
  InputScript script;
  std::string error;
  if (!script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.jsonl", error)) return 0;
  for (long frame = 1; frame <= 4; ++frame) script.Apply(frame);
  return 0;
}
