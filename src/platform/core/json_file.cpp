/*
 * Reads files and JSON text under limits on bytes, nesting and number of values, and reports
 * failure by return value and message. ReadJsonFile takes the whole path: ReadFileCapped fetches
 * at most one byte over the cap, ParseJson refuses an oversized text, then the parser feeds
 * CappedBuilder, which builds the document and stops the parse at the first limit passed.
 * ReadCapped and ParseJsonObject do parts of that path and log what went wrong. The number checks
 * and ShownJson at the end serve code that reads values out of a parsed document.
 */
#include "platform/core/json_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/diag/log.h"

using nlohmann::json;

namespace plat {
namespace {

// "line L, column C" of byte `offset` of `text` (both counted from 1).
std::string Place(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the nesting first goes deeper than `max_depth` (texts skipped).
std::size_t TooDeepAt(std::string_view text, int max_depth) {
  // Must count as CappedBuilder::Open does, or the place would not match the refusal: with a limit
  // of 2, "[[[1]]]" gives offset 2, the third bracket.
  int depth = 0;
  bool in_string = false, escape = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (in_string) {
      if (escape) escape = false;
      else if (ch == '\\') escape = true;
      else if (ch == '"') in_string = false;
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '{' || ch == '[') {
      if (++depth > max_depth) return i;
    } else if (ch == '}' || ch == ']') {
      --depth;
    }
  }
  return text.size();
}

// The parser's own message without its "[json.exception...] parse error at ...: " preamble.
std::string PlainMessage(const std::string& what) {
  // Each cut is made only when its prefix is there, so a message worded otherwise passes through
  // whole.
  std::string m = what;
  if (m.rfind("[json.exception.", 0) == 0) {
    std::size_t close = m.find("] ");
    if (close != std::string::npos) m = m.substr(close + 2);
  }
  if (m.rfind("parse error", 0) == 0) {
    std::size_t colon = m.find(": ");
    if (colon != std::string::npos) m = m.substr(colon + 2);
  }
  return m;
}

// Builds the document from the parser's events, refusing to go deeper or grow larger than
// the limits; the parser stops at the first refusal.
class CappedBuilder {
 public:
  CappedBuilder(json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

  // The parser calls these handlers by name, one for each item it meets, and a false return ends
  // the parse.
  bool null() { return Put(nullptr) != nullptr; }
  bool boolean(bool v) { return Put(v) != nullptr; }
  bool number_integer(json::number_integer_t v) { return Put(v) != nullptr; }
  bool number_unsigned(json::number_unsigned_t v) { return Put(v) != nullptr; }
  bool number_float(json::number_float_t v, const json::string_t&) { return Put(v) != nullptr; }
  bool string(json::string_t& v) { return Put(std::move(v)) != nullptr; }
  bool binary(json::binary_t& v) { return Put(json::binary(std::move(v))) != nullptr; }
  bool start_object(std::size_t) { return Open(json::object()); }
  bool key(json::string_t& k) {
    // Kept until the value that follows reaches Put, which files it under this key.
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string& token, const json::exception& e) {
    failure_ = Failure::Syntax;
    position_ = position;
    // Number overflow comes without a place of its own; say which number.
    message_ = e.id == 406 ? "number " + token + " is out of range" : PlainMessage(e.what());
    return false;
  }

  enum class Failure { None, Syntax, Depth, Values };
  Failure failure() const { return failure_; }
  std::size_t position() const { return position_; }
  const std::string& message() const { return message_; }

 private:
  json* Put(json v) {
    // Containers count as values, keys do not: {"a": [1, 2]} counts four. Exactly max_values is
    // still allowed.
    if (++values_ > limits_.max_values) {
      failure_ = Failure::Values;
      return nullptr;
    }
    // No container is open only when the document's outermost value arrives.
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      // Growing the array may move its earlier elements, but those are closed by now and no
      // pointer in stack_ refers to them.
      top.push_back(std::move(v));
      return &top.back();
    }
    // A repeated key overwrites: {"a": 1, "a": 2} ends with 2, though both values were counted.
    json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool Open(json container) {
    // Tested before Put, so a refused container is neither counted nor stored.
    if (int(stack_.size()) >= limits_.max_depth) {
      failure_ = Failure::Depth;
      return false;
    }
    json* p = Put(std::move(container));
    if (!p) return false;
    stack_.push_back(p);
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  const JsonLimits& limits_;
  std::vector<json*> stack_;  // open containers; each one's address is stable while it is open
  json::string_t key_;
  std::size_t values_ = 0;
  Failure failure_ = Failure::None;
  std::size_t position_ = 0;
  std::string message_;
};

}  // namespace

std::optional<std::string> ReadFileCapped(const std::string& path, std::size_t max_bytes, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = "not found";
    return std::nullopt;
  }
  // A folder, a device or a pipe is never a data file (a device could be read forever).
  if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return std::nullopt;
  }
  // Sized by the file, not by the cap: filling a buffer of the whole cap cost milliseconds per
  // file. One byte over the cap is read so that callers can tell a file that is too large; a
  // file that grew since it was looked at is read on, up to that byte.
  std::string text(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_bytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  std::size_t got = static_cast<std::size_t>(in.gcount());
  // A full buffer means there may be more, so it doubles up to the cap plus one. With a cap of 100
  // and a file grown from 40 to 100 bytes, the buffer goes 41, 82, 101 and the last read comes up
  // short at 100.
  while (got == text.size() && text.size() <= max_bytes) {
    const std::size_t more = std::min(text.size(), max_bytes + 1 - text.size());
    text.resize(text.size() + more);
    in.read(text.data() + got, static_cast<std::streamsize>(more));
    got += static_cast<std::size_t>(in.gcount());
  }
  text.resize(got);
  // Running into the end of the file sets the eof and fail bits as a matter of course; only the
  // bad bit means a real read error.
  if (in.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  return text;
}

// A file over the cap is no failure here: its text comes back one byte too long, for the caller to
// judge.
std::optional<std::string> ReadCapped(const std::string& path, std::size_t max_bytes, const std::string& what) {
  std::string why;
  std::optional<std::string> text = ReadFileCapped(path, max_bytes, why);
  if (!text) LogError("Cannot open " + what + " " + path + ": " + why);
  return text;
}

bool ParseJson(std::string_view text, json& out, std::string& error, const JsonLimits& limits) {
  // Cleared first, so a failed parse leaves null. `text` must therefore not view a string held
  // inside `out`.
  out = json();
  if (text.size() > limits.max_bytes) {
    error = "too large (" + std::to_string(text.size()) + " bytes, at most " + std::to_string(limits.max_bytes) + ")";
    return false;
  }
  // Built aside, so that a half-read document never reaches `out`.
  json doc;
  CappedBuilder builder(doc, limits);
  bool ok = false;
  try {
    // The final true makes anything but white space after the document a syntax error.
    ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    // The parser reports through the builder; this is only a last guard (memory, say).
    error = std::string("cannot be parsed: ") + e.what();
    return false;
  }
  switch (builder.failure()) {
    case CappedBuilder::Failure::None:
      if (!ok) {
        error = "is not valid JSON";
        return false;
      }
      out = std::move(doc);
      return true;
    case CappedBuilder::Failure::Syntax:
      // The parser's position counts the bytes read so far, so the offending one lies at position
      // - 1; the test for zero keeps the subtraction from wrapping.
      error = "is not valid JSON: " + Place(text, builder.position() ? builder.position() - 1 : 0) + ": " +
              builder.message();
      return false;
    case CappedBuilder::Failure::Depth:
      // The refusal carries no position, so the text is walked again to find it, at a cost paid
      // only on failure.
      error = "nested too deeply (more than " + std::to_string(limits.max_depth) + " levels) at " +
              Place(text, TooDeepAt(text, limits.max_depth));
      return false;
    case CappedBuilder::Failure::Values:
      error = "holds too many values (more than " + std::to_string(limits.max_values) + ")";
      return false;
  }
  return false;
}

std::optional<nlohmann::json> ParseJsonObject(std::string_view text, const std::string& what,
                                              const std::string& source, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    LogError(what + " " + source + " is too large (" + std::to_string(text.size()) + " bytes)");
    return std::nullopt;
  }
  nlohmann::json doc;
  std::string why;
  if (!ParseJson(text, doc, why, limits)) {
    LogError(what + " " + source + " " + why);
    return std::nullopt;
  }
  // Lists, numbers and other valid JSON are turned away, so a caller may use the result as an
  // object without checking.
  if (!doc.is_object()) {
    LogError(what + " " + source + " must be a JSON object");
    return std::nullopt;
  }
  return doc;
}

bool ReadJsonFile(const std::string& path, json& out, std::string* error, const JsonLimits& limits) {
  std::string why;
  std::optional<std::string> text = ReadFileCapped(path, limits.max_bytes, why);
  // `why` holds the reason of whichever step failed, since the parse runs only after a good read.
  if (text && ParseJson(*text, out, why, limits)) return true;
  // Needed when the read failed, as ParseJson has then not cleared `out`.
  out = json();
  if (error) *error = why;
  return false;
}

std::optional<int64_t> WholeNumber(const json& v, int64_t lo, int64_t hi) {
  // Must come before the integer test, which is true for unsigned numbers too: 2^63 read as
  // int64_t would turn negative.
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    // Signed bounds are compared only where the cast keeps their value: a `lo` of -10 cast to
    // unsigned would be huge and wrongly refuse 5.
    if (hi < 0 || n > uint64_t(hi) || (lo > 0 && n < uint64_t(lo))) return std::nullopt;
    return int64_t(n);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) return std::nullopt;
    return n;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 passes and 3.5 does not. The 9e18 bound is needed because INT64_MAX as a double rounds
    // up to 2^63, which would pass the range test and yet not fit an int64_t.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi) || std::fabs(d) > 9e18)
      return std::nullopt;
    return int64_t(d);
  }
  return std::nullopt;
}

std::optional<double> NumberIn(const json& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  // Infinity and NaN are refused first; NaN would slip through both comparisons.
  if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

std::string ShownJson(const nlohmann::json& v) {
  // Gives one line without indentation. Bytes that are not valid UTF-8 are replaced, where the
  // default handler would throw in the middle of building an error message.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace plat
