// Tunes, parsed and rendered.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/audio/tune.h"

// Parses arbitrary bytes as a tune and renders it only if parsing gave one, after a setup done
// once per process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzsupport::Start();
  (void)ready;
  auto tune = plat::ParseTune(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
  if (tune) plat::RenderTune(*tune);
  return 0;
}
