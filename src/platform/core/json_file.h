#pragma once
// The one way data files are read: whole, never more than a size limit, parsed with caps on
// nesting depth and on the number of values, so no file can exhaust the stack or memory.
// Nothing here throws: a fault comes back as a text that says where it is
// ("line 3, column 14: ..."), and the caller names the file.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct JsonLimits {
  std::size_t max_bytes = 32u << 20;
  int max_depth = 136;                // objects and lists inside one another
  std::size_t max_values = 2000000;   // every number, text, list and object counts one
};

// The first `max_bytes` + 1 bytes of the regular file `path` (so a caller can tell a file that
// is too large), or nothing with `error` set ("not found", "is not a regular file", ...).
std::optional<std::string> ReadFileCapped(const std::string& path, std::size_t max_bytes, std::string& error);

// As ReadFileCapped, but logs the fault itself: "Cannot open <what> <path>".
std::optional<std::string> ReadCapped(const std::string& path, std::size_t max_bytes, const std::string& what);

// Parses JSON text within the limits. On failure `out` is left null and `error` reads, for
// example, "is not valid JSON: line 2, column 9: number 1e999 is out of range".
bool ParseJson(std::string_view text, nlohmann::json& out, std::string& error, const JsonLimits& limits = {});

// Parses the text of a data file that must hold one JSON object, within `limits`. A fault is
// logged as "<what> <source> ...": too large (N bytes), not valid JSON (with the place), or not
// an object; nothing comes back then.
std::optional<nlohmann::json> ParseJsonObject(std::string_view text, const std::string& what,
                                              const std::string& source, const JsonLimits& limits);

// Reads and parses a data file. `error` (when given) receives the reason without the path:
// "not found", "too large (N bytes)", "is not valid JSON: line L, column C: ...".
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string* error = nullptr,
                  const JsonLimits& limits = {});

// A number of the data as a whole number in [lo, hi]: an integer, or a number with no
// fraction (Tiled writes 16.0 now and then). Nothing when it is anything else or outside.
std::optional<int64_t> WholeNumber(const nlohmann::json& v, int64_t lo, int64_t hi);
// A value as error texts show it; text that is not UTF-8 (a damaged file) comes out replaced
// rather than thrown on.
std::string ShownJson(const nlohmann::json& v);
// A number of the data within [lo, hi] (finite by construction).
std::optional<double> NumberIn(const nlohmann::json& v, double lo, double hi);

// The largest magnitude a number read into a float may have: far beyond any size or time of
// the game, and well inside what a float holds, so sums of a few of them stay finite too.
constexpr double kMaxDataFloat = 1e30;

}  // namespace plat
