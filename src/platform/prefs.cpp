/*
 * Keeps integer and text settings in a map in memory and writes each change through to one SQLite
 * table. Open loads the table into values_, and from then on reads are answered from the map
 * alone. A set commits to the write-ahead log on the caller's thread, while a flusher thread syncs
 * that log to disk. A file that is damaged or foreign is renamed aside and replaced by a fresh
 * one; a store that cannot be written leaves the map working for the session. Keys whose write is
 * still owed wait in unsaved_, also while no store is open, and Open carries those over.
 */
#include "platform/prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

// How long SQLite retries a lock held by another connection before it reports busy. The wait
// happens on the thread that sets a value, so it adds directly to the time a set can take.
constexpr int kBusyTimeoutMs = 50;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Access checks with the effective user, the one open() uses.
bool Can(const std::string& path, int mode) { return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

// A bare file name has an empty parent, which access checks and open() would not accept, so
// "prefs.sqlite" gives "." while "/a/prefs.sqlite" gives "/a".
std::string FolderOf(const std::string& path) {
  fs::path dir = fs::path(path).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

// Uses lstat so that a link whose target is gone still counts as existing; it occupies the name
// all the same.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A file: URI for the path, for opening a store read-only without its WAL index.
std::string ImmutableUri(const std::string& path) {
  // Characters with a meaning in a URI, control characters and bytes from 0x7f up are
  // percent-encoded: '#' is 0x23 and becomes "%23". The loop variable must be unsigned, or bytes
  // above 0x7f would be negative and index outside the hex table.
  std::string uri = "file:";
  const char* hex = "0123456789ABCDEF";
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  for (unsigned char c : (ec ? fs::path(path) : full).string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    } else {
      uri += char(c);
    }
  }
  return uri + "?immutable=1";
}

// Extended result codes carry the primary code in their low byte, so SQLITE_CORRUPT_VTAB, 267,
// reduces to 11, which is SQLITE_CORRUPT.
bool IsDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Runs one statement with no result rows of interest.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace

PrefStore& PrefStore::Instance() {
  // Never destroyed: the log it reports to may already be gone at exit. Every set is
  // committed when it returns, so nothing depends on a destructor running.
  static PrefStore* store = new PrefStore;
  return *store;
}

PrefStore::~PrefStore() { Close(); }

// Returns whether changes will reach the file. On false the store still counts as open and works
// from memory, so callers can go on using it.
bool PrefStore::Open(const std::string& path) {
  Close();
  path_ = path.empty() ? UserDataDir() + "prefs.sqlite" : path;
  open_ = true;
  reported_memory_only_ = false;
  reported_write_failure_ = false;

  // Values set while no store was open are newer than anything in the file.
  std::unordered_map<std::string, Value> carried;
  // Close drops unsaved_ only if a store was open, so the keys found here were set with none open.
  // They are copied out because values_ is about to be replaced by the file's contents.
  for (const std::string& key : unsaved_) carried[key] = values_[key];
  unsaved_.clear();
  values_.clear();

  std::string why;
  OpenResult result = OpenFile(why);
  // A damaged file gets one retry, with the path cleared by SetAside. If the fresh store fails in
  // the same way, the result is turned into Unwritable, so this cannot go round in circles.
  if (result == OpenResult::Damaged) {
    if (SetAside(why)) {
      result = OpenFile(why);
      if (result == OpenResult::Damaged) {
        // OpenFile may fail after it has already filled values_.
        values_.clear();
        result = OpenResult::Unwritable;
        why = "a fresh store is unusable too: " + why;
      }
    } else {
      result = OpenResult::Unwritable;
      why = "it is damaged and could not be set aside";
    }
  }
  if (result == OpenResult::Unwritable) GoMemoryOnly(why);

  // Carried values override what the file held. They are marked as owed only if there is a
  // database to write them to.
  for (auto& [key, value] : carried) {
    values_[key] = value;
    if (db_) unsaved_.insert(key);
  }
  WriteUnsaved();
  // Tested afresh because WriteUnsaved can itself fall back to memory and close the database.
  return db_ != nullptr;
}

// Makes one attempt at path_. Ok means that db_ and upsert_ are set and the flusher runs. Damaged
// asks the caller to move the file away, and Unwritable to go on in memory, perhaps with the
// values that could be read. On both failures `why` holds the reason and db_ stays null.
PrefStore::OpenResult PrefStore::OpenFile(std::string& why) {
  const std::string folder = FolderOf(path_);
  struct stat st;
  // stat follows links and Exists does not, so a name that only Exists finds is a dangling link.
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (!exists && Exists(path_)) {
    why = "it is a link to nothing";
    return OpenResult::Damaged;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "a folder is in its place" : "it is not a regular file";
    return OpenResult::Damaged;
  }
  if (!exists) {
    // The error is not looked at here: if the folder could not be made, the access check that
    // follows fails and the reason is reported from there.
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  // SQLite creates its -wal and -shm files beside the database, so a writable file in a read-only
  // folder still counts as not writable.
  const bool folder_writable = Can(folder, W_OK | X_OK);
  if (exists && !Can(path_, R_OK)) {
    why = std::string("it cannot be read: ") + std::strerror(errno);
    // An unreadable file can be renamed if its folder is writable, which makes room for a fresh
    // store; otherwise nothing can be done with the path.
    return folder_writable ? OpenResult::Damaged : OpenResult::Unwritable;
  }
  const bool writable = folder_writable && (!exists || Can(path_, W_OK));
  if (!writable && !exists) {
    why = "its folder " + folder + " cannot be written";
    return OpenResult::Unwritable;
  }
  // SQLite takes an empty file for a new database, so it has no header to compare.
  if (exists && st.st_size > 0) {
    // Not ours at all: say so before SQLite opens (and perhaps tidies away) its -wal and -shm.
    char magic[16] = {};
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t got = fd >= 0 ? ::read(fd, magic, sizeof magic) : -1;
    if (fd >= 0) ::close(fd);
    // The header is 15 characters and a terminating zero, which the literal supplies as its 16th
    // byte. A failed or short read counts as a mismatch too.
    if (got != ssize_t(sizeof magic) || std::memcmp(magic, "SQLite format 3", 16) != 0) {
      why = "it is not an SQLite database";
      return OpenResult::Damaged;
    }
  }
  std::string read_only_why =
      folder_writable ? "the file is read-only" : "its folder " + folder + " is read-only";

  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own locking on the connection. The flusher works on the WAL file
  // and never touches the connection, and the maps have no lock either, so callers must keep to
  // one thread at a time.
  int flags = (writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
  // The reason is taken by value because it is often built from sqlite3_errmsg, whose text belongs
  // to the connection closed here.
  auto fail = [&](OpenResult r, std::string reason) {
    why = std::move(reason);
    sqlite3_close(db);
    return r;
  };
  if (rc != SQLITE_OK) return fail(OpenResult::Damaged, std::string("it cannot be opened: ") + sqlite3_errmsg(db));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Until the file is known to be sound, closing must not copy its WAL into it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // The schema: exactly our table, or nothing at all (a new file).
  auto read_tables = [&](std::vector<std::string>& tables) {
    // Opening a database reads little or nothing of it, so damage and missing access often show
    // first in this query. The list is complete only if stepping ended in SQLITE_DONE, which is
    // returned as SQLITE_OK.
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
    if (r == SQLITE_OK) {
      while ((r = sqlite3_step(st)) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return r == SQLITE_DONE ? SQLITE_OK : r;
  };
  std::vector<std::string> tables;
  rc = read_tables(tables);
  if (rc != SQLITE_OK && !writable && !IsDamageCode(rc)) {
    // A WAL-mode file in a read-only folder has no WAL index to share; read the file as it is.
    sqlite3_close(db);
    db = nullptr;
    rc = sqlite3_open_v2(ImmutableUri(path_).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    struct stat wal;
    if (stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
      read_only_why += "; the newest changes, in " + path_ + "-wal, cannot be read from there";
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      // The first attempt may have added names before it failed.
      tables.clear();
      rc = read_tables(tables);
    }
  }
  if (rc != SQLITE_OK) {
    std::string msg = IsDamageCode(rc) ? sqlite3_errmsg(db) : std::string("it cannot be read: ") + sqlite3_errmsg(db);
    return fail(writable || IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Unwritable, msg);
  }

  {
    sqlite3_stmt* check = nullptr;
    std::string verdict;
    // The argument 1 stops the check at the first problem. A sound file yields the single row
    // "ok"; getting no row at all leaves rc at SQLITE_DONE and is treated as damage.
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      rc = SQLITE_OK;
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) return fail(OpenResult::Damaged, sqlite3_errmsg(db));
    // Newlines become spaces so that the verdict stays on one log line.
    for (char& c : verdict)
      if (c == '\n') c = ' ';
    if (verdict != "ok") return fail(OpenResult::Damaged, "its integrity check fails: " + verdict);
  }

  bool has_table = false;
  for (const std::string& t : tables) has_table |= t == "prefs";
  // No tables at all means a new file. Other tables without prefs mean that the database belongs
  // to something else, and creating a table in it would mix the two.
  if (!has_table && !tables.empty()) {
    std::string list;
    for (const std::string& t : tables) list += (list.empty() ? "" : ", ") + t;
    return fail(OpenResult::Damaged, "it holds other tables (" + list + ") and no prefs table");
  }

  std::unordered_map<std::string, Value> loaded;
  if (has_table) {
    // key TEXT PRIMARY KEY, value: anything else would break the upsert or mix up forms.
    sqlite3_stmt* info = nullptr;
    // upper() makes the type comparison ignore case. pk is the column's position within the
    // primary key counted from 1, or 0 outside it, so pk == 1 together with a count of 2 and an
    // unkeyed value rules out a compound key.
    rc = sqlite3_prepare_v2(db, "SELECT name, upper(type), pk FROM pragma_table_info('prefs')", -1, &info, nullptr);
    std::string columns;
    bool key_ok = false, value_ok = false;
    int count = 0;
    while (rc == SQLITE_OK && sqlite3_step(info) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
      std::string type = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      int pk = sqlite3_column_int(info, 2);
      columns += (columns.empty() ? "" : ", ") + name + (type.empty() ? "" : " " + type) + (pk ? " PRIMARY KEY" : "");
      ++count;
      key_ok |= name == "key" && type == "TEXT" && pk == 1;
      // The value column must have no declared type: with one, SQLite could convert on storing and
      // turn the text "5" into an integer.
      value_ok |= name == "value" && type.empty() && pk == 0;
    }
    sqlite3_finalize(info);
    if (count != 2 || !key_ok || !value_ok)
      return fail(OpenResult::Damaged, "its prefs table has the columns (" + columns +
                                           ") instead of (key TEXT PRIMARY KEY, value)");

    sqlite3_stmt* all = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &all, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      if ((rc = sqlite3_step(all)) != SQLITE_ROW) break;
      // The explicit length keeps zero bytes inside a key; a plain C string would be cut at the
      // first one.
      std::string key(reinterpret_cast<const char*>(sqlite3_column_blob(all, 0)), sqlite3_column_bytes(all, 0));
      Value v;
      switch (sqlite3_column_type(all, 1)) {
        case SQLITE_INTEGER: {
          sqlite3_int64 n = sqlite3_column_int64(all, 1);
          // For example 2147483648, one above INT_MAX, is logged and skipped. Its row stays in the
          // table until the key is set again.
          if (n < INT_MIN || n > INT_MAX) {
            LogError("Preference store " + path_ + ": key " + Quote(key) + " holds " + std::to_string(n) +
                     ", outside the 32-bit range; it reads as absent");
            continue;
          }
          v.number = int(n);
          break;
        }
        case SQLITE_TEXT:
          v.text = true;
          v.str.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)), sqlite3_column_bytes(all, 1));
          break;
        default:
          LogError("Preference store " + path_ + ": key " + Quote(key) +
                   " holds neither an integer nor a text; it reads as absent");
          continue;
      }
      loaded[std::move(key)] = std::move(v);
    }
    sqlite3_finalize(all);
    // Anything but SQLITE_DONE means that the rows ended early. The partial result is still in
    // `loaded`, so values_ has not been touched.
    if (rc != SQLITE_DONE) return fail(OpenResult::Damaged, sqlite3_errmsg(db));
  }
  // Filled before the test for writability, so a read-only store still supplies its saved values.
  values_ = std::move(loaded);

  if (!writable) return fail(OpenResult::Unwritable, read_only_why);

  // Commits go to the WAL without waiting for the disk; the flusher thread syncs it.
  // No automatic checkpoints: they would land on whichever set crossed the threshold.
  {
    sqlite3_stmt* mode = nullptr;
    std::string journal;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW)
      journal = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
    sqlite3_finalize(mode);
    // A refused switch can show up as a row naming the old mode and not as an error, so the
    // returned text is what decides.
    if (journal != "wal") {
      std::string msg = sqlite3_errmsg(db);
      return fail(IsDamageCode(sqlite3_errcode(db)) ? OpenResult::Damaged : OpenResult::Unwritable,
                  "it cannot be switched to WAL mode: " + msg);
    }
  }
  if (Exec(db, "PRAGMA synchronous=NORMAL") != SQLITE_OK || Exec(db, "PRAGMA wal_autocheckpoint=0") != SQLITE_OK ||
      (!has_table && Exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value)") != SQLITE_OK)) {
    std::string msg = sqlite3_errmsg(db);
    return fail(IsDamageCode(sqlite3_errcode(db)) ? OpenResult::Damaged : OpenResult::Unwritable, msg);
  }
  // Compiled once and reused by each write; CloseDb finalizes it. The conflict clause lets one
  // statement serve for new and existing keys.
  if (sqlite3_prepare_v3(db,
                         "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                         -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db);
    return fail(OpenResult::Damaged, msg);
  }
  // The file has passed its checks, so closing may copy the WAL into it again.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  db_ = db;
  StartFlusher();
  return OpenResult::Ok;
}

// Renames the database together with its -wal and -shm, so that the path is free and the copy
// keeps changes that were only in the WAL. The caller may start a fresh store only if this returns
// true.
bool PrefStore::SetAside(const std::string& why) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string aside = path_ + ".damaged-" + stamp;
  // rename() silently replaces an existing target, so all three names must be unused. A second
  // file within the same second gets "-2", the next one "-3".
  for (int n = 2; Exists(aside) || Exists(aside + "-wal") || Exists(aside + "-shm"); ++n)
    aside = path_ + ".damaged-" + stamp + "-" + std::to_string(n);

  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    LogError("Preference store " + path_ + " is damaged (" + why + ") and cannot be set aside as " + aside + ": " +
             std::strerror(errno));
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string from = path_ + suffix;
    if (Exists(from) && std::rename(from.c_str(), (aside + suffix).c_str()) != 0) {
      // A stale WAL left in place would be replayed into the fresh store.
      LogError("Preference store " + path_ + " is damaged (" + why + ") and its " + from +
               " cannot be set aside: " + std::strerror(errno));
      return false;
    }
  }
  LogError("Preference store " + path_ + " is damaged (" + why + "); it was set aside as " + aside +
           " and a fresh store was started");
  return true;
}

// Ends writing but leaves values_ as it is. It can run in the middle of WriteOne, so callers of
// WriteOne must look at db_ again afterwards. The message appears once for each Open.
void PrefStore::GoMemoryOnly(const std::string& why) {
  CloseDb();
  unsaved_.clear();
  if (!reported_memory_only_)
    LogError("Preference store " + path_ + " cannot be written (" + why +
             "); settings and progress are kept in memory for this session only");
  reported_memory_only_ = true;
}

void PrefStore::Close() {
  if (!open_) return;  // values set while closed wait for the next Open
  if (db_) {
    WriteUnsaved();
    // If saving fell back to memory during WriteUnsaved, the set is empty by now and that failure
    // has its own message.
    if (!unsaved_.empty()) {
      std::string keys;
      for (const std::string& k : unsaved_) keys += (keys.empty() ? "" : ", ") + Quote(k);
      LogError("Preference store " + path_ + " is closing without saving " + keys);
    }
    Checkpoint();
  }
  CloseDb();
  unsaved_.clear();
  open_ = false;
  // The next stretch without an open store gets its own message. values_ is not cleared, so reads
  // keep working after closing.
  reported_closed_ = false;
}

void PrefStore::CloseDb() {
  // The order matters: the flusher is joined before the state changes, and sqlite3_close refuses
  // with SQLITE_BUSY while a prepared statement remains. Finalizing a null statement does nothing,
  // so this also serves when no database was opened.
  StopFlusher();
  sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_ && sqlite3_close(db_) != SQLITE_OK)
    LogError("Preference store " + path_ + " did not close cleanly: " + sqlite3_errmsg(db_));
  db_ = nullptr;
}

bool PrefStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int PrefStore::GetInt(const std::string& key) const {
  auto it = values_.find(key);
  // An absent key and one holding text both give 0; HasKey tells an absent key from a stored 0.
  return it == values_.end() || it->second.text ? 0 : it->second.number;
}

std::string PrefStore::GetString(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() || !it->second.text ? std::string() : it->second.str;
}

std::vector<PrefStore::Entry> PrefStore::Entries() const {
  std::vector<Entry> out;
  out.reserve(values_.size());
  for (const auto& [key, v] : values_) out.push_back({key, v.text, v.number, v.str});
  // The map has no defined order, so sorting by key makes the list repeatable.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

void PrefStore::SetInt(const std::string& key, int value) {
  auto it = values_.find(key);
  // An equal value costs no write. If an earlier write of it failed, the key is still in unsaved_.
  // Text "5" does not equal the number 5, so a change of form is stored.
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
    if (value.text)
      Trace::Emit("pref", {{"key", key}, {"value", value.str}});
    else
      Trace::Emit("pref", {{"key", key}, {"value", value.number}});
  }
  Value& slot = values_[key];
  slot = std::move(value);
  // Without a database there are two cases: with no store open the key is noted for the next Open,
  // and in memory-only mode the map is all there is.
  if (!db_) {
    if (!open_) {
      unsaved_.insert(key);
      if (!reported_closed_)
        LogError("No preference store is open; " + Quote(key) + " is kept in memory until one is");
      reported_closed_ = true;
    }
    return;
  }
  if (unsaved_.empty()) {
    // A failed write that closed the database must not leave the key in unsaved_, hence the second
    // test of db_.
    if (!WriteOne(key, slot) && db_) unsaved_.insert(key);
  } else {
    // Earlier failed writes go first, in the same pass.
    unsaved_.insert(key);
    WriteUnsaved();
  }
}

bool PrefStore::WriteOne(const std::string& key, const Value& value) {
  // SQLITE_STATIC means that SQLite does not copy the bytes, so key and value must stay unchanged
  // until the bindings are cleared below.
  sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
  if (value.text)
    sqlite3_bind_text(upsert_, 2, value.str.data(), int(value.str.size()), SQLITE_STATIC);
  else
    sqlite3_bind_int(upsert_, 2, value.number);
  // No transaction is open, so a step that ends in SQLITE_DONE has also committed.
  int rc = sqlite3_step(upsert_);
  // Copied before the reset and the clearing, which are further calls on the connection and may
  // change its message.
  std::string msg = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  if (rc == SQLITE_DONE) {
    if (reported_write_failure_) LogInfo("Preference store " + path_ + " saves again");
    reported_write_failure_ = false;
    {
      // Setting the flag under the mutex keeps the flusher from missing it between testing its
      // condition and falling asleep.
      std::lock_guard<std::mutex> lock(flush_mutex_);
      flush_requested_ = true;
    }
    flush_cv_.notify_one();
    return true;
  }
  // A read-only database will not recover by retrying, unlike a busy one, so writing is given up
  // for the session.
  if ((rc & 0xff) == SQLITE_READONLY) {
    GoMemoryOnly("saving " + Quote(key) + " failed: " + msg);
    return false;
  }
  if (!reported_write_failure_)
    LogError("Preference store " + path_ + " could not save " + Quote(key) + " (" + msg +
             "); the value is kept in memory and saving is retried with the next change");
  reported_write_failure_ = true;
  return false;
}

void PrefStore::WriteUnsaved() {
  // Works on a copy because keys are erased during the loop and GoMemoryOnly may clear the whole
  // set. It stops at the first failure: of three keys with the second failing, the second and
  // third stay owed.
  std::vector<std::string> keys(unsaved_.begin(), unsaved_.end());
  for (const std::string& key : keys) {
    if (!db_) return;
    if (!WriteOne(key, values_[key])) return;
    unsaved_.erase(key);
  }
}

void PrefStore::Checkpoint() {
  if (!db_) return;
  WriteUnsaved();
  if (!db_) return;
  // Copies the WAL into the database and cuts it to zero length. Automatic checkpoints are off, so
  // without these calls the WAL would keep growing while the store is open.
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  // Busy: another program is reading the store; the WAL is copied at the next checkpoint.
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
    LogError("Preference store " + path_ + " checkpoint failed: " + sqlite3_errmsg(db_));
}

void PrefStore::StartFlusher() {
  // No lock is needed, as the thread that shares these flags does not exist yet.
  flush_requested_ = false;
  flush_stop_ = false;
  flusher_ = std::thread([this] { FlusherLoop(); });
}

void PrefStore::StopFlusher() {
  if (!flusher_.joinable()) return;
  {
    // The lock is released before the join: the flusher needs the mutex to see the flag, and
    // holding it would block both threads for good.
    std::lock_guard<std::mutex> lock(flush_mutex_);
    flush_stop_ = true;
  }
  flush_cv_.notify_one();
  flusher_.join();
}

// Sets that arrive during one sync share the next, as the request is a single flag. The loop reads
// path_ once at its start, so the thread must be stopped before path_ changes.
void PrefStore::FlusherLoop() {
  const std::string wal = path_ + "-wal";
  const std::string folder = FolderOf(path_);
  ino_t synced_inode = 0;
  std::unique_lock<std::mutex> lock(flush_mutex_);
  for (;;) {
    flush_cv_.wait(lock, [this] { return flush_requested_ || flush_stop_; });
    // A pending request wins over a stop, so the last commit is synced before the thread ends.
    if (!flush_requested_) return;
    // Cleared before the sync, so that a commit made while it runs raises the flag again and gets
    // another round. The disk work is done unlocked, which keeps setters from waiting for it.
    flush_requested_ = false;
    lock.unlock();
    // fdatasync flushes the file's data whichever descriptor wrote it.
    int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fdatasync(fd);
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_ino != synced_inode) {
        // A new WAL file: its folder entry must reach the disk too.
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
          ::fsync(dir);
          ::close(dir);
        }
        synced_inode = st.st_ino;
      }
      ::close(fd);
    }
    lock.lock();
  }
}

}  // namespace plat
