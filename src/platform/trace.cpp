/*
 * Writes JSON objects, one per line, to a single file held for the whole process; while no file is
 * open, Emit drops what it is given.
 */
#include "platform/trace.h"

#include <cstdio>

namespace plat {
namespace {
FILE* g_file = nullptr;
long g_frame = 0;
}  // namespace

bool Trace::Open(const std::string& path) {
  Close();
  g_file = std::fopen(path.c_str(), "w");
  if (!g_file) std::fprintf(stderr, "[error] Cannot write the trace file %s\n", path.c_str());
  return g_file != nullptr;
}
void Trace::Close() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}
bool Trace::Enabled() { return g_file != nullptr; }
void Trace::SetFrame(long frame) { g_frame = frame; }
long Trace::Frame() { return g_frame; }

void Trace::Emit(const char* kind, nlohmann::json fields) {
  if (!g_file) return;
  nlohmann::json line = {{"frame", g_frame}, {"kind", kind}};
  // Merged last, so a field called frame or kind replaces the stamped one.
  if (fields.is_object()) line.update(fields);
  // Invalid UTF-8 becomes replacement characters; the default handler would throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fputs(text.c_str(), g_file);
  std::fputc('\n', g_file);
}

}  // namespace plat
