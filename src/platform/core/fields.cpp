/*
 * Reads typed values out of one JSON record for a load, collecting complaints instead of stopping.
 * Each reader goes through Find, which looks the name up and marks it as asked for; the reader
 * then checks the value's form and either writes the caller's variable or adds a line to the load
 * context's errors. Paths to other objects are not followed here but queued in the context with
 * the address to fill. The marks and the running count of fields found let Unread and
 * AllReadExcept tell, after the last reader, which fields nobody wanted. The data and the context
 * are held by reference and must outlive the reader.
 */
#include "platform/core/fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/core/load_context.h"

using nlohmann::json;

namespace plat {

// where_ points at this object's own member, which is why copying is deleted: a copy would still
// point into the original.
Fields::Fields(const json& data, LoadContext& ctx, Object* owner, std::string where)
    : data_(data), ctx_(ctx), owner_(owner), own_where_(std::move(where)), where_(&own_where_) {}

Fields::Fields(const json& data, LoadContext& ctx, Object* owner, const std::string* where)
    : data_(data), ctx_(ctx), owner_(owner), where_(where) {}

bool Fields::Has(const char* name) const { return data_.is_object() && data_.contains(name); }

// Stores the pointer, repeats included. The first 12 names fill the inline array, the 13th and
// later go to the vector.
void Fields::NoteRead(const char* name) {
  if (inline_count_ < kInlineNames) inline_read_[inline_count_++] = name;
  else more_read_.push_back(name);
}

bool Fields::WasRead(const std::string& key) const {
  for (size_t i = 0; i < inline_count_; ++i)
    if (key == inline_read_[i]) return true;
  return std::any_of(more_read_.begin(), more_read_.end(), [&key](const char* r) { return key == r; });
}

const json* Fields::Find(const char* name) {
  if (!data_.is_object()) {
    NoteRead(name);
    return nullptr;
  }
  auto it = data_.find(std::string_view(name));
  // Must come before NoteRead, or the name would already look read and never be counted.
  // RecordList finds the same field twice, through Raw and then Records, and found_ still rises by
  // one.
  if (it != data_.end() && !WasRead(it.key())) ++found_;
  NoteRead(name);
  return it == data_.end() ? nullptr : &*it;
}

// Counts as a read although const, so the field no longer shows up in Unread and the caller must
// report a bad value itself.
const json* Fields::Raw(const char* name) const {
  return const_cast<Fields*>(this)->Find(name);
}

// Only appends and returns, so one load can report several bad fields.
void Fields::Error(const char* field, const std::string& message) {
  ctx_.errors.push_back(*where_ + ": field \"" + field + "\": " + message);
}

std::vector<std::string> Fields::Unread() const {
  std::vector<std::string> out;
  // Equal counts prove that nothing is left over, because found_ counts a field once; names are
  // compared only when they differ.
  if (!data_.is_object() || found_ == data_.size()) return out;
  for (const auto& [k, v] : data_.items())
    if (!WasRead(k)) out.push_back(k);
  return out;
}

bool Fields::AllReadExcept(const char* except) const {
  if (!data_.is_object()) return true;
  size_t wanted = data_.size();
  // With five fields, one of them `except` and not yet read, four finds are enough. Had it been
  // read, it would be in found_ already, so all five are wanted.
  if (data_.contains(std::string_view(except)) && !WasRead(except)) --wanted;
  return found_ == wanted;
}

int EnumLookupFailed(Fields& f, const char* name, const json& v) {
  f.Error(name, "unknown value " + ShownJson(v));
  return 0;
}

void Fields::Get(const char* name, float& out) {
  if (const json* v = Find(name)) {
    if (auto d = NumberIn(*v, -kMaxDataFloat, kMaxDataFloat)) out = float(*d);
    else Error(name, "expected a number, found " + ShownJson(*v));
  }
}

void Fields::Get(const char* name, int& out) {
  if (const json* v = Find(name)) {
    // WholeNumber alone would take 3.0; the second test keeps to numbers written as integers, so 3
    // passes and 3.0 is an error.
    if (auto n = WholeNumber(*v, INT32_MIN, INT32_MAX); n && v->is_number_integer())
      out = int(*n);
    else Error(name, "expected a whole number, found " + ShownJson(*v));
  }
}

void Fields::Get(const char* name, bool& out) {
  if (const json* v = Find(name)) {
    if (v->is_boolean()) out = v->get<bool>();
    else Error(name, "expected true or false, found " + ShownJson(*v));
  }
}

void Fields::Get(const char* name, std::string& out) {
  if (const json* v = Find(name)) {
    if (v->is_string()) out = v->get<std::string>();
    else Error(name, "expected a text, found " + ShownJson(*v));
  }
}

namespace {
// On failure `out` may hold the numbers before the bad entry, so callers pass a local list and
// copy it only on success.
bool Numbers(const json& v, size_t min, size_t max, std::vector<float>& out) {
  if (!v.is_array() || v.size() < min || v.size() > max) return false;
  out.clear();
  for (auto& e : v) {
    std::optional<double> d = NumberIn(e, -kMaxDataFloat, kMaxDataFloat);
    if (!d) return false;
    out.push_back(float(*d));
  }
  return true;
}
}  // namespace

void Fields::Get(const char* name, Vec2& out) {
  if (const json* v = Find(name)) {
    std::vector<float> n;
    if (Numbers(*v, 2, 2, n)) out = {n[0], n[1]};
    else Error(name, "expected [x, y], found " + ShownJson(*v));
  }
}

void Fields::Get(const char* name, Vec3& out) {
  if (const json* v = Find(name)) {
    std::vector<float> n;
    // Two numbers are enough: [3, 4] reads as (3, 4, 0).
    if (Numbers(*v, 2, 3, n)) out = {n[0], n[1], n.size() > 2 ? n[2] : 0.f};
    else Error(name, "expected [x, y, z], found " + ShownJson(*v));
  }
}

void Fields::Get(const char* name, Tint& out) {
  if (const json* v = Find(name)) {
    std::vector<float> n;
    if (v->is_string()) {
      // "#rrggbb" or "#rrggbbaa"
      const std::string& s = v->get_ref<const std::string&>();
      unsigned value = 0;
      // The length is tested first so that s[0] exists. With only hex digits let through, at most
      // eight of them, stoul below cannot throw and the value fits 32 bits.
      bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
      for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i]));
      if (ok) {
        value = unsigned(std::stoul(s.substr(1), nullptr, 16));
        // Six digits get a full alpha byte: "#ff8000" becomes 0xff8000ff, so red 1, green 128/255,
        // blue 0, alpha 1.
        if (s.size() == 7) value = (value << 8) | 0xff;
        out = {float((value >> 24) & 0xff) / 255.f, float((value >> 16) & 0xff) / 255.f,
               float((value >> 8) & 0xff) / 255.f, float(value & 0xff) / 255.f};
      } else {
        Error(name, "expected a colour \"#rrggbb\", found " + ShownJson(*v));
      }
    } else if (Numbers(*v, 3, 4, n)) {
      // List components are taken as they stand, neither divided by 255 nor clamped; three of them
      // mean alpha 1.
      out = {n[0], n[1], n[2], n.size() > 3 ? n[3] : 1.f};
    } else {
      Error(name, "expected a colour, found " + ShownJson(*v));
    }
  }
}

void Fields::Get(const char* name, std::vector<std::string>& out) {
  if (const json* v = Find(name)) {
    std::vector<std::string> items;
    if (v->is_string()) {
      // Comma-separated, each item trimmed of spaces and tabs, empty items left out.
      const std::string_view text = v->get_ref<const std::string&>();
      // An item that runs to the end sets start to size + 1, which ends the loop. " a, ,b" gives
      // "a" and "b"; an empty text makes one pass and gives nothing.
      for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(start, end - start);
        const size_t first = item.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
          item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
          items.emplace_back(item);
        }
        start = end + 1;
      }
    } else if (v->is_array()) {
      // A null keeps its place as an empty text: ["a", null, "b"] gives three items, where the
      // text "a,,b" gives two.
      for (auto& e : *v) {
        if (e.is_string()) items.push_back(e.get<std::string>());
        else if (e.is_null()) items.emplace_back();
        else return Error(name, "expected a list of texts, found " + ShownJson(*v));
      }
    } else {
      return Error(name, "expected a list of texts, found " + ShownJson(*v));
    }
    // Reached only when the whole value was good, so a faulty list leaves `out` untouched.
    out = std::move(items);
  }
}

void Fields::Get(const char* name, std::vector<float>& out) {
  if (const json* v = Find(name)) {
    std::vector<float> n;
    if (Numbers(*v, 0, 100000, n)) out = n;
    else Error(name, "expected a list of numbers, found " + ShownJson(*v).substr(0, 80));
  }
}

void Fields::Get(const char* name, std::vector<int>& out) {
  if (const json* v = Find(name)) {
    std::vector<int> n;
    if (!v->is_array()) return Error(name, "expected a list of whole numbers");
    for (auto& e : *v) {
      std::optional<int64_t> whole = e.is_number_integer() ? WholeNumber(e, INT32_MIN, INT32_MAX) : std::nullopt;
      if (!whole) return Error(name, "expected a list of whole numbers");
      n.push_back(int(*whole));
    }
    out = n;
  }
}

void Fields::ObjectRef(const char* name, Ref<Object>& out) {
  if (const json* v = Find(name)) {
    if (v->is_null()) return;
    if (!v->is_string()) return Error(name, "expected an object path, found " + ShownJson(*v));
    // The address of `out` is queued, so the variable must stay where it is until the load fills
    // its references.
    ctx_.refs.push_back({&out, nullptr, v->get<std::string>(), *where_ + ": field \"" + name + "\"", owner_});
  }
}

void Fields::ObjectRefs(const char* name, std::vector<Ref<Object>>& out) {
  if (const json* v = Find(name)) {
    if (!v->is_array()) return Error(name, "expected a list of object paths, found " + ShownJson(*v));
    out.clear();
    for (auto& e : *v) {
      if (!e.is_string()) return Error(name, "expected a list of object paths, found " + ShownJson(*v));
      ctx_.refs.push_back({nullptr, &out, e.get<std::string>(), *where_ + ": field \"" + name + "\"", owner_});
    }
  }
}

void Fields::Mask(const char* name, uint32_t& out) {
  if (const json* v = Find(name)) {
    if (v->is_number_integer()) {
      // A number is the bit pattern itself, not a layer: 5 means layers 0 and 2, and -1 wraps to
      // all 32. In a list, [5] means layer 5 alone.
      out = uint32_t(v->get<int64_t>());
      return;
    }
    if (!v->is_array()) return Error(name, "expected a layer mask (a number or a list of layers)");
    uint32_t m = 0;
    for (auto& e : *v) {
      int layer = -1;
      if (e.is_string()) layer = Layers::FromName(e.get<std::string>());
      else if (auto n = WholeNumber(e, 0, 31)) layer = int(*n);
      // Catches unknown names and entries of the wrong kind, both left at -1, before the shift,
      // which is undefined outside 0..31.
      if (layer < 0 || layer > 31) return Error(name, "unknown layer " + ShownJson(e));
      m |= 1u << layer;
    }
    out = m;
  }
}

void Fields::Template(const char* name, std::string& out) {
  if (const json* v = Find(name)) {
    if (v->is_null()) {
      // Null is a value here, unlike an absent field: it clears a template set by default.
      out.clear();
      return;
    }
    if (!v->is_string()) return Error(name, "expected a template name, found " + ShownJson(*v));
    out = v->get<std::string>();
    if (!Engine::Get().TemplateExists(out)) Error(name, "no such template \"" + out + "\"");
  }
}

void Fields::Templates(const char* name, std::vector<std::string>& out) {
  std::vector<std::string> names;
  Get(name, names);
  // An absent field leaves `names` empty, which must not wipe the caller's defaults.
  if (!Has(name)) return;
  for (auto& n : names)
    if (!n.empty() && !Engine::Get().TemplateExists(n)) Error(name, "no such template \"" + n + "\"");
  out = names;
}

}  // namespace plat
