// Chunk maps drawn in Tiled: any bytes, read and turned into object data, then built.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/core/tiled.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzsupport::Start();
  (void)ready;
  nlohmann::json map, object;
  std::string why;
  if (!plat::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), map, why)) return 0;
  if (!plat::TiledJsonToObject(map, "fuzz.tmj", "Fuzz", object, why)) return 0;
  plat::Eng().InstantiateJson(object, "fuzz.tmj", plat::Vec3(), nullptr);
  plat::Eng().Step();
  plat::Eng().Reset();
  return 0;
}
