// Sound definitions (SFXJ), parsed and synthesised.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/audio/sfxr.h"

// Runs arbitrary bytes through the sound parser and synthesises only what it accepts; the shared
// setup happens once, on the first input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzsupport::Start();
  (void)ready;
  auto params = plat::ParseSfxj(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.sfxj");
  if (params) plat::SynthesizeSfxr(*params);
  return 0;
}
