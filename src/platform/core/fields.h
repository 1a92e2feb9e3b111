#pragma once
// Reading a component's fields from data, by name, with errors that name the file,
// the object path and the field.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace plat {

class Object;
struct LoadContext;

class Fields {
 public:
  Fields(const nlohmann::json& data, LoadContext& ctx, Object* owner, std::string where);
  // The same naming itself by a text that outlives the reader (a prepared template's).
  Fields(const nlohmann::json& data, LoadContext& ctx, Object* owner, const std::string* where);
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  bool Has(const char* name) const;
  // Each reader leaves `out` as it is when the field is absent; a present field of the wrong
  // form is an error of the load.
  void Get(const char* name, float& out);
  void Get(const char* name, int& out);
  void Get(const char* name, bool& out);
  void Get(const char* name, std::string& out);
  void Get(const char* name, Vec2& out);
  void Get(const char* name, Vec3& out);
  void Get(const char* name, Tint& out);
  void Get(const char* name, std::vector<std::string>& out);  // a list, or a comma-separated text
  void Get(const char* name, std::vector<float>& out);
  void Get(const char* name, std::vector<int>& out);
  template <class E>
  void Enum(const char* name, E& out, std::initializer_list<std::pair<std::string_view, E>> values);
  // A reference to another object of the same file, by its path ("Camera/Sensor"; "." is the root).
  // Inside a template nested in another file, "/Menu" names an object of the outermost file.
  void ObjectRef(const char* name, Ref<Object>& out);
  void ObjectRefs(const char* name, std::vector<Ref<Object>>& out);
  // A layer mask: a number, or a list of layer names or numbers.
  void Mask(const char* name, uint32_t& out);
  // A template name; checks that the template exists (a missing one is kept as "").
  void Template(const char* name, std::string& out);
  void Templates(const char* name, std::vector<std::string>& out);
  // A nested record: `read` gets a Fields over it (errors name the record's field).
  template <class F>
  void Record(const char* name, F&& read);
  // A list of nested records: `read(fields, index)` for each.
  template <class F>
  void Records(const char* name, F&& read);
  // A list of nested records read into `out`, which the data replaces: the list is sized
  // before any element is read, so the references its elements hold (filled in once the load
  // ends) point into elements that never move. `read(fields, element)` fills each one; the
  // list ends before the first entry that is not a record.
  template <class T, class F>
  void RecordList(const char* name, std::vector<T>& out, F&& read);
  // The raw value, or nullptr.
  const nlohmann::json* Raw(const char* name) const;

  void Error(const char* field, const std::string& message);
  // Fields present in the data that no reader asked for.
  std::vector<std::string> Unread() const;
  // Whether every field was asked for, `except` aside (a quick look before Unread).
  bool AllReadExcept(const char* except) const;
  const std::string& Where() const { return *where_; }

 private:
  const nlohmann::json* Find(const char* name);
  const nlohmann::json& data_;
  LoadContext& ctx_;
  Object* owner_;
  std::string own_where_;
  const std::string* where_;
  // Names asked for (the readers' own texts, which outlive this reader): a load builds
  // thousands of these, so no copies, and the first few need no allocation either.
  static constexpr size_t kInlineNames = 12;
  const char* inline_read_[kInlineNames];
  size_t inline_count_ = 0;
  std::vector<const char*> more_read_;
  size_t found_ = 0;  // fields of the data asked for, each counted once
  void NoteRead(const char* name);
  bool WasRead(const std::string& key) const;
};

template <class F>
void Fields::Record(const char* name, F&& read) {
  const nlohmann::json* v = Find(name);
  if (!v) return;
  if (!v->is_object()) return Error(name, "expected a record (an object)");
  Fields sub(*v, ctx_, owner_, *where_ + "." + name);
  read(sub);
  for (const std::string& extra : sub.Unread()) sub.Error(extra.c_str(), "unknown field");
}

template <class F>
void Fields::Records(const char* name, F&& read) {
  const nlohmann::json* v = Find(name);
  if (!v) return;
  if (!v->is_array()) return Error(name, "expected a list of records");
  for (size_t i = 0; i < v->size(); ++i) {
    const nlohmann::json& item = (*v)[i];
    if (!item.is_object()) return Error(name, "entry " + std::to_string(i) + " is not a record");
    Fields sub(item, ctx_, owner_, *where_ + "." + name + "[" + std::to_string(i) + "]");
    read(sub, i);
    for (const std::string& extra : sub.Unread()) sub.Error(extra.c_str(), "unknown field");
  }
}

template <class T, class F>
void Fields::RecordList(const char* name, std::vector<T>& out, F&& read) {
  const nlohmann::json* v = Raw(name);
  if (!v || !v->is_array()) return Records(name, [](Fields&, size_t) {});  // reports what is wrong
  out.clear();
  out.resize(v->size());
  size_t read_count = 0;
  Records(name, [&](Fields& sub, size_t i) {
    read(sub, out[i]);
    read_count = i + 1;
  });
  out.resize(read_count);  // shrinking moves nothing
}

int EnumLookupFailed(Fields& f, const char* name, const nlohmann::json& v);

template <class E>
void Fields::Enum(const char* name, E& out, std::initializer_list<std::pair<std::string_view, E>> values) {
  const nlohmann::json* v = Find(name);
  if (!v) return;
  if (v->is_string()) {
    for (auto& [text, value] : values)
      if (v->get_ref<const std::string&>() == text) {
        out = value;
        return;
      }
  } else if (v->is_number_integer()) {
    for (auto& [text, value] : values)
      if (static_cast<int64_t>(value) == v->get<int64_t>()) {
        out = value;
        return;
      }
  }
  EnumLookupFailed(*this, name, *v);
}

}  // namespace plat
