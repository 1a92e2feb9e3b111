// Scenes and templates: any bytes, read as a data file and built into objects.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzsupport::Start();
  (void)ready;
  nlohmann::json doc;
  std::string why;
  if (!plat::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), doc, why)) return 0;
  // A scene holds its objects under "objects"; a template is one object.
  const nlohmann::json& objects = doc.is_object() && doc.contains("objects") ? doc["objects"] : doc;
  plat::Eng().InstantiateJson(objects, "fuzz.json", plat::Vec3(), nullptr);
  for (int i = 0; i < 3; ++i) plat::Eng().Step();
  plat::Eng().Reset();
  return 0;
}
