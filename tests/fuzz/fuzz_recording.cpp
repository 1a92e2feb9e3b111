// Session recordings as a replay sets them up: the lines read, the header judged (seed, scene,
// screen, preferences, settings, length), the recorded preferences put into a store, then the
// first frames' input and web answers played.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/input_script.h"
#include "app/recording.h"
#include "fuzz_support.h"
#include "platform/net/web.h"
#include "platform/store/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzsupport::Start();
  (void)ready;
  plat::Http::SetReplaying(true);  // answers come from the recording, never from a network
  InputScript script;
  std::string why;
  if (!script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.jsonl", why)) return 0;
  if (!CheckRecording(script, 100000000, why)) return 0;
  plat::PrefStore store;  // never opened: the values stay in memory
  for (auto& [key, value] : script.Header()["prefs"].items()) {
    if (value.is_number_integer())
      store.SetInt(key, value.get<int>());
    else
      store.SetString(key, value.get<std::string>());
  }
  (void)script.Header()["seed"].get<uint64_t>();
  (void)script.Header()["scene"].get<std::string>();
  for (long frame = 1; frame <= 4; ++frame) script.Apply(frame);
  plat::Http::Shutdown();
  return 0;
}
