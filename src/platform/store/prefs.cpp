// The store's values: reading and setting them in memory, handing a set to the writer, and
// closing. Opening is in prefs_open.cpp, saving on the writer thread in prefs_writer.cpp.
#include "platform/store/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "platform/diag/log.h"
#include "platform/diag/trace.h"
#include "platform/store/prefs_shared.h"

namespace plat {
namespace {

using prefs::Quote;

// At the end of the game nothing waits on a frame: another program holding the file for a
// moment (a backup, an SQLite client) is waited for rather than losing the session's values.
constexpr int kClosingBusyTimeoutMs = 5000;

}  // namespace

PrefStore& PrefStore::Instance() {
  // Never destroyed: the log it reports to may already be gone at exit. The game closes it
  // when it ends (Close waits for the writer's last commit); no destructor is relied on.
  static PrefStore* store = new PrefStore;
  return *store;
}

PrefStore::~PrefStore() { Close(); }

void PrefStore::GoMemoryOnly(const std::string& why) {
  CloseDb();
  unsaved_.clear();
  if (!reported_memory_only_)
    LogError("Preference store " + path_ + " cannot be written (" + why +
             "); the file is kept as it is, and settings and progress are kept in memory for this session only");
  reported_memory_only_ = true;
}

void PrefStore::Close() {
  if (!open_) return;  // values set while closed wait for the next Open
  if (db_) {
    WaitWriter();
    sqlite3_busy_timeout(db_, kClosingBusyTimeoutMs);
    WriteUnsaved();
    if (!unsaved_.empty()) {
      std::string keys;
      for (const std::string& k : unsaved_) keys += (keys.empty() ? "" : ", ") + Quote(k);
      LogError("Preference store " + path_ + " is closing without saving " + keys);
    }
    FoldJournal();
  }
  CloseDb();
  ReleaseLock();
  in_use_ = false;
  unsaved_.clear();
  open_ = false;
  reported_closed_ = false;
}

void PrefStore::CloseDb() {
  StopWriter();
  StopFlusher();
  sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_ && sqlite3_close(db_) != SQLITE_OK)
    LogError("Preference store " + path_ + " did not close cleanly: " + sqlite3_errmsg(db_));
  db_ = nullptr;  // Nothing more will be committed: lines held for this store's commits go out.
  Trace::Settle(&committed_);
}

bool PrefStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int PrefStore::GetInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  if (it->second.text) {
    ReportForm(key, "a whole number", it->second);
    return 0;
  }
  return it->second.number;
}

std::string PrefStore::GetString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string();
  if (!it->second.text) {
    ReportForm(key, "a text", it->second);
    return std::string();
  }
  return it->second.str;
}

// The value stays as it is: it may be the player's, written by another version of the game.
void PrefStore::ReportForm(const std::string& key, const char* asked, const Value& found) const {
  if (!reported_forms_.insert(key).second) return;
  const std::string shown = found.text ? "the text " + Quote(found.str.substr(0, 40)) : "the number " + std::to_string(found.number);
  LogError("Preference store " + path_ + ": key " + Quote(key) + " holds " + shown + " where " + asked +
           " is expected; it reads as if absent");
}

std::vector<PrefStore::Entry> PrefStore::Entries() const {
  std::vector<Entry> out;
  out.reserve(values_.size());
  for (const auto& [key, v] : values_) out.push_back({key, v.text, v.number, v.str});
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

void PrefStore::SetInt(const std::string& key, int value) {
  auto it = values_.find(key);
  if (it != values_.end() && !it->second.text && it->second.number == value) return;
  Value v;
  v.number = value;
  Set(key, std::move(v));
}

void PrefStore::SetString(const std::string& key, const std::string& value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second.text && it->second.str == value) return;
  Value v;
  v.text = true;
  v.str = value;
  Set(key, std::move(v));
}

void PrefStore::Set(const std::string& key, Value value) {
  if (Trace::Enabled()) {
    nlohmann::json line = {{"key", key}};
    if (value.text)
      line["value"] = value.str;
    else
      line["value"] = value.number;
    // Written to the trace once the commit that takes it (the next one handed over) is done.
    if (db_)
      Trace::EmitAfter("pref", std::move(line), &committed_, tickets_ + 1);
    else
      Trace::Emit("pref", std::move(line));
  }
  Value& slot = values_[key];
  slot = std::move(value);
  if (!db_) {
    if (!open_) {
      MarkUnsaved(key);
      if (!reported_closed_)
        LogError("No preference store is open; " + Quote(key) + " is kept in memory until one is");
      reported_closed_ = true;
    }
    return;
  }
  // Earlier failed writes go first, in the same commit.
  MarkUnsaved(key);
  Submit();
}

void PrefStore::MarkUnsaved(const std::string& key) {
  if (std::find(unsaved_.begin(), unsaved_.end(), key) == unsaved_.end()) unsaved_.push_back(key);
}

}  // namespace plat
