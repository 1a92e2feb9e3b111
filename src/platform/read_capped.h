#pragma once
// Reads a data file whole, but never more than one byte past a size limit, so that a parser
// can tell a file that is too large without holding all of it.
#include <cstddef>
#include <fstream>
#include <optional>
#include <string>

#include "platform/log.h"

namespace plat {

// The first `maxBytes` + 1 bytes of `path`, or nothing (with an error naming `what` and the
// path) when it cannot be opened or read.
inline std::optional<std::string> ReadCapped(const std::string& path, std::size_t maxBytes, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LogError("Cannot open " + what + " " + path);
    return std::nullopt;
  }
  std::string text;
  text.resize(maxBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    LogError("Cannot read " + what + " " + path);
    return std::nullopt;
  }
  return text;
}

}  // namespace plat
