// Opening a store: judging what is at its path, checking the file, its journal and its
// contents, loading its values, setting a damaged one aside, and the lock that keeps a second
// copy of the game from writing into it.
#include "platform/store/prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/time_text.h"
#include "platform/diag/log.h"
#include "platform/store/prefs_contents.h"
#include "platform/store/prefs_journal.h"
#include "platform/store/prefs_shared.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

using prefs::Exec;
using prefs::FolderOf;
using prefs::Quote;

constexpr int kBusyTimeoutMs = 50;

// Access checks with the effective user, the one open() uses.
bool Can(const std::string& path, int mode) { return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A file: URI for the path, for opening a store read-only without its WAL index.
std::string ImmutableUri(const std::string& path) {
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

bool IsDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// A time stamp for the names of files kept aside.
std::string Stamp() { return NowText("%Y%m%d-%H%M%S", Zone::Local); }

// `name`, or `name`-2, -3... when that is taken.
std::string FreeName(const std::string& name) {
  std::string out = name;
  for (int n = 2; Exists(out); ++n) out = name + "-" + std::to_string(n);
  return out;
}

// The names of the tables in the file.
int ReadTables(sqlite3* db, std::vector<std::string>& tables) {
  sqlite3_stmt* st = nullptr;
  int r = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
  if (r == SQLITE_OK) {
    while ((r = sqlite3_step(st)) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  return r == SQLITE_DONE ? SQLITE_OK : r;
}

bool SamePlace(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  const fs::path pa = fs::weakly_canonical(a, ec1), pb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && pa == pb;
}

}  // namespace

PrefStore::OpenResult PrefStore::Classify(int rc) { return IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Unwritable; }

bool PrefStore::Open(const std::string& path) {
  Close();
  path_ = path.empty() ? UserDataDir() + "prefs.sqlite" : path;
  own_ = path.empty() || SamePlace(path, UserDataDir() + "prefs.sqlite");
  open_ = true;
  reported_memory_only_ = false;
  reported_write_failure_ = false;

  // Values set while no store was open are newer than anything in the file.
  std::vector<std::pair<std::string, Value>> carried;
  for (const std::string& key : unsaved_) carried.emplace_back(key, values_[key]);
  unsaved_.clear();
  values_.clear();
  reported_forms_.clear();

  std::string why;
  in_use_ = !TakeLock();
  OpenResult result = in_use_ ? OpenResult::InUse : OpenFile(why);
  if (result == OpenResult::InUse) {
    // Another copy of the game saves into it: this one reads what is saved and writes nothing,
    // so neither overwrites what the other has earned with a total read before.
    ReadWhileInUse();
    LogError("Preference store " + path_ +
             " is in use by another copy of the game; this copy keeps its settings and progress apart, in memory "
             "only, and saves none of them");
    reported_memory_only_ = true;
  } else if (result == OpenResult::Damaged) {
    if (SetAside(why)) {
      result = OpenFile(why);
      if (result == OpenResult::Damaged) {
        values_.clear();
        result = OpenResult::Unwritable;
        why = "a fresh store is unusable too: " + why;
      }
    } else {
      result = OpenResult::Unwritable;
      why = "it is damaged and could not be set aside";
    }
  }
  if (result == OpenResult::Refused) {
    CloseDb();
    LogError("Preference store " + path_ + " is refused (" + why +
             "); it is left as it is, and settings and progress are kept in memory for this session only");
    reported_memory_only_ = true;
  } else if (result == OpenResult::Unwritable) {
    GoMemoryOnly(why);
  }

  for (auto& [key, value] : carried) {
    values_[key] = value;
    if (db_) MarkUnsaved(key);
  }
  // A journal left with changes (the last session ended without closing) is folded in at
  // the next checkpoint and appended to meanwhile; an empty one is started now.
  struct stat wal;
  saved_since_checkpoint_ = stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
  WriteUnsaved();
  if (!saved_since_checkpoint_) StartJournal();
  return db_ != nullptr;
}

// Opening, step by step. Each step says why it stops: Damaged only on proof that the file is
// a broken store of ours (SQLite finds it corrupt, its integrity check fails, its tables are
// not ours); Refused when the path holds something that is not a store at all; Unwritable for
// everything that may pass (permissions, a full disk, an I/O error, a lock), which keeps the
// file as it is for the next start.
PrefStore::OpenResult PrefStore::OpenFile(std::string& why) {
  Place place;
  OpenResult r = CheckPlace(place, why);
  if (r == OpenResult::Ok && place.exists) r = CheckSignature(why);
  if (r != OpenResult::Ok) return r;

  sqlite3* db = nullptr;
  std::vector<std::string> tables;
  r = Connect(place, db, tables, why);
  if (r == OpenResult::Ok) r = CheckContents(db, tables, why);
  // Reading leaves the journal as it is; only a write or a checkpoint would drop its tail.
  if (r == OpenResult::Ok && place.exists) r = CheckJournal(why);
  const bool has_table = std::find(tables.begin(), tables.end(), "prefs") != tables.end();
  if (r == OpenResult::Ok && has_table) r = LoadValues(db, why);
  if (r == OpenResult::Ok && !place.writable) {
    r = OpenResult::Unwritable;
    why = place.folder_writable ? "the file is read-only" : "its folder " + place.folder + " is read-only";
    if (!place.read_only_note.empty()) why += place.read_only_note;
  }
  if (r == OpenResult::Ok) r = PrepareWrites(db, has_table, why);
  if (r != OpenResult::Ok) {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close(db);
    return r;
  }
  db_ = db;
  StartFlusher();
  StartWriter();
  return OpenResult::Ok;
}

PrefStore::OpenResult PrefStore::CheckPlace(Place& place, std::string& why) {
  place.folder = FolderOf(path_);
  struct stat st;
  place.exists = stat(path_.c_str(), &st) == 0;
  const int stat_errno = errno;
  if (!place.exists && Exists(path_)) {
    why = "it is a link to nothing";
    return OpenResult::Refused;
  }
  if (place.exists && !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "a folder is in its place" : "it is not a regular file but a device, a pipe or a socket";
    return OpenResult::Refused;
  }
  if (!place.exists && stat_errno != ENOENT) {
    why = std::string("it cannot be looked at: ") + std::strerror(stat_errno);
    return OpenResult::Unwritable;
  }
  if (!place.exists) {
    std::error_code ec;
    fs::create_directories(place.folder, ec);
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    struct stat side;
    if (lstat((path_ + suffix).c_str(), &side) == 0 && !S_ISREG(side.st_mode)) {
      why = "its " + path_ + suffix + " is not a regular file";
      return OpenResult::Refused;
    }
  }
  place.folder_writable = Can(place.folder, W_OK | X_OK);
  if (place.exists && !Can(path_, R_OK)) {
    why = std::string("it cannot be read: ") + std::strerror(errno);
    return OpenResult::Unwritable;
  }
  place.writable = place.folder_writable && (!place.exists || Can(path_, W_OK));
  if (!place.writable && !place.exists) {
    why = "its folder " + place.folder + " cannot be written";
    return OpenResult::Unwritable;
  }
  return OpenResult::Ok;
}

// Before SQLite opens (and perhaps tidies away) anything: only an SQLite file is ours. A
// document or anything else named by mistake is never moved.
PrefStore::OpenResult PrefStore::CheckSignature(std::string& why) {
  static const char kMagic[16] = "SQLite format 3";  // with its closing zero: 16 bytes
  unsigned char head[100] = {};
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("it cannot be opened: ") + std::strerror(errno);
    return OpenResult::Unwritable;
  }
  ssize_t got = ::read(fd, head, sizeof head);
  const int read_errno = errno;
  ::close(fd);
  if (got < 0) {
    why = std::string("it cannot be read: ") + std::strerror(read_errno);
    return OpenResult::Unwritable;
  }
  if (got == 0) {
    // SQLite takes an empty file for a new database and deletes the journal beside it: a
    // journal with changes in it is kept aside instead.
    struct stat wal;
    if (stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0) {
      why = "it is empty (0 bytes) while its journal holds changes";
      return OpenResult::Damaged;
    }
    // The player's own store is never empty once the game has saved into it.
    if (own_)
      LogError("Preference store " + path_ +
               " is empty (0 bytes): whatever progress it held is gone; a fresh store is started in its place");
    return OpenResult::Ok;
  }
  if (std::memcmp(head, kMagic, std::min<size_t>(size_t(got), 16)) != 0) {
    why = "it is not an SQLite database";
    // The player's own store is ours whatever it holds; a file named with --prefs may be
    // anybody's.
    return own_ ? OpenResult::Damaged : OpenResult::Refused;
  }
  if (got < ssize_t(sizeof head)) {
    why = "it is cut short inside its header";
    return OpenResult::Damaged;
  }
  // The fixed fields of the header; SQLite would refuse the file, but only after it has
  // started on the journal beside it.
  const unsigned page = unsigned(head[16]) << 8 | head[17];
  const bool page_ok = page == 1 || (page >= 512 && (page & (page - 1)) == 0);
  if (!page_ok || head[18] < 1 || head[18] > 2 || head[19] < 1 || head[19] > 2 || head[21] != 64 || head[22] != 32 ||
      head[23] != 32) {
    why = "its header is damaged";
    return OpenResult::Damaged;
  }
  return OpenResult::Ok;
}

// SQLite replays a journal only up to its first broken frame and drops the rest without a
// word. A journal broken before its end is reported, and a copy of it is kept beside the
// store before SQLite ever sees it; the store then opens with what can still be read.
PrefStore::OpenResult PrefStore::CheckJournal(std::string& why) {
  const std::string wal = path_ + "-wal";
  const std::string fault = FindJournalDamage(wal);
  if (fault.empty()) return OpenResult::Ok;
  const std::string copy = FreeName(wal + ".damaged-" + Stamp());
  std::error_code ec;
  fs::copy_file(wal, copy, ec);
  if (ec) {
    // Without a copy nothing may be rolled back: the store stays as it is.
    why = "its journal " + wal + " is damaged (" + fault + ") and cannot be copied: " + ec.message();
    return OpenResult::Unwritable;
  }
  LogError("Preference store " + path_ + ": its journal " + wal + " is damaged (" + fault +
           "); the changes saved after the damage cannot be read back. A copy of the journal was kept as " + copy);
  return OpenResult::Ok;
}

PrefStore::OpenResult PrefStore::Connect(Place& place, sqlite3*& db, std::vector<std::string>& tables,
                                         std::string& why) {
  int flags = (place.writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    why = std::string("it cannot be opened: ") + sqlite3_errmsg(db);
    return Classify(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Until the file is known to be sound, closing must not copy its WAL into it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  rc = ReadTables(db, tables);
  if (rc != SQLITE_OK && !place.writable && !IsDamageCode(rc)) {
    // A WAL-mode file in a read-only folder has no WAL index to share; read the file as it is.
    sqlite3_close(db);
    db = nullptr;
    rc = sqlite3_open_v2(ImmutableUri(path_).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    struct stat wal;
    if (stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
      place.read_only_note = "; the newest changes, in " + path_ + "-wal, cannot be read from there";
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      tables.clear();
      rc = ReadTables(db, tables);
    }
  }
  if (rc != SQLITE_OK) {
    why = IsDamageCode(rc) ? sqlite3_errmsg(db) : std::string("it cannot be read: ") + sqlite3_errmsg(db);
    return Classify(rc);
  }
  return OpenResult::Ok;
}

// The file's integrity, and exactly our table and its index, or nothing at all (a new file).
PrefStore::OpenResult PrefStore::CheckContents(sqlite3* db, const std::vector<std::string>& tables, std::string& why) {
  sqlite3_stmt* check = nullptr;
  std::string verdict;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_OK) {
    why = std::string("its integrity cannot be checked: ") + sqlite3_errmsg(db);
    return Classify(rc);
  }
  for (char& c : verdict)
    if (c == '\n') c = ' ';
  if (verdict != "ok") {
    why = "its integrity check fails: " + verdict;
    return OpenResult::Damaged;
  }

  // A trigger or any other object besides our table would act behind the game's back.
  const StoreContents contents = CheckStoreContents(db);
  if (contents.rc != SQLITE_OK) {
    why = std::string("its tables cannot be read: ") + sqlite3_errmsg(db);
    return Classify(contents.rc);
  }
  if (!contents.fault.empty()) {
    why = contents.fault;
    return OpenResult::Damaged;
  }
  return OpenResult::Ok;
}

PrefStore::OpenResult PrefStore::LoadValues(sqlite3* db, std::string& why) {
  std::unordered_map<std::string, Value> loaded;
  sqlite3_stmt* all = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &all, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    if ((rc = sqlite3_step(all)) != SQLITE_ROW) break;
    std::string key(reinterpret_cast<const char*>(sqlite3_column_blob(all, 0)), sqlite3_column_bytes(all, 0));
    Value v;
    switch (sqlite3_column_type(all, 1)) {
      case SQLITE_INTEGER: {
        sqlite3_int64 n = sqlite3_column_int64(all, 1);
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
  if (rc != SQLITE_DONE) {
    why = std::string("its values cannot be read: ") + sqlite3_errmsg(db);
    return Classify(rc);
  }
  values_ = std::move(loaded);
  return OpenResult::Ok;
}

// Commits go to the WAL without waiting for the disk; the flusher thread syncs it.
// No automatic checkpoints: they would land on whichever set crossed the threshold.
PrefStore::OpenResult PrefStore::PrepareWrites(sqlite3* db, bool has_table, std::string& why) {
  sqlite3_stmt* mode = nullptr;
  std::string journal;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
      sqlite3_step(mode) == SQLITE_ROW)
    journal = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
  sqlite3_finalize(mode);
  if (journal != "wal") {
    why = std::string("it cannot be switched to WAL mode: ") + sqlite3_errmsg(db);
    return Classify(sqlite3_extended_errcode(db));
  }
  if (Exec(db, "PRAGMA synchronous=NORMAL") != SQLITE_OK || Exec(db, "PRAGMA wal_autocheckpoint=0") != SQLITE_OK ||
      (!has_table && Exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value)") != SQLITE_OK)) {
    why = sqlite3_errmsg(db);
    return Classify(sqlite3_extended_errcode(db));
  }
  sqlite3_stmt* version = nullptr;
  user_version_ = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
      sqlite3_step(version) == SQLITE_ROW)
    user_version_ = sqlite3_column_int(version, 0);
  sqlite3_finalize(version);
  if (sqlite3_prepare_v3(db,
                         "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                         -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    return Classify(sqlite3_extended_errcode(db));
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return OpenResult::Ok;
}

bool PrefStore::SetAside(const std::string& why) {
  std::string aside = path_ + ".damaged-" + Stamp();
  for (int n = 2; Exists(aside) || Exists(aside + "-wal") || Exists(aside + "-shm"); ++n)
    aside = path_ + ".damaged-" + Stamp() + "-" + std::to_string(n);
  // Only regular files are ever moved (CheckPlace refused anything else already).
  for (const std::string& p : {path_, path_ + "-wal", path_ + "-shm"}) {
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      LogError("Preference store " + path_ + " is damaged (" + why + ") and " + p +
               " is not a regular file; nothing is set aside");
      return false;
    }
  }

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

// An exclusive lock on a file beside the store, held from Open to Close: one copy of the game
// writes into a store at a time. Where no lock file can be made (a read-only folder) nothing is
// written anyway, and the store opens without one.
bool PrefStore::TakeLock() {
  ReleaseLock();
  lock_fd_ = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (lock_fd_ < 0) return true;
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
  const bool busy = errno == EWOULDBLOCK;
  ReleaseLock();
  return !busy;
}

void PrefStore::ReleaseLock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

bool PrefStore::InUseElsewhere(const std::string& path) {
  const int fd = ::open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

// The values of a store another copy holds, read without writing anything.
void PrefStore::ReadWhileInUse() {
  sqlite3* db = nullptr;
  std::string why;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const StoreContents contents = CheckStoreContents(db);
    if (contents.rc == SQLITE_OK && contents.fault.empty() && contents.has_table) LoadValues(db, why);
  }
  sqlite3_close(db);
}

bool PrefStore::RemoveForFreshStart(const std::string& path, std::string& why) {
  const std::string sides[] = {path + "-wal", path + "-shm"};
  struct stat st;
  const bool exists = lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    why = std::string("it cannot be looked at: ") + std::strerror(errno);
    return false;
  }
  for (const std::string& side : sides) {
    struct stat s2;
    if (lstat(side.c_str(), &s2) != 0) continue;
    if (!exists || !S_ISREG(s2.st_mode)) {
      why = !exists ? side + " is there without a store beside it" : side + " is not a regular file";
      return false;
    }
  }
  if (!exists) return true;
  if (InUseElsewhere(path)) {
    why = "a copy of the game is using it";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "it is a folder"
          : S_ISLNK(st.st_mode) ? "it is a link, not a store file"
                                : "it is not a regular file but a device, a pipe or a socket";
    return false;
  }
  if (st.st_size > 0) {
    static const char kMagic[16] = "SQLite format 3";
    char head[16] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const ssize_t got = fd >= 0 ? ::read(fd, head, sizeof head) : -1;
    if (fd >= 0) ::close(fd);
    if (got != ssize_t(sizeof head) || std::memcmp(head, kMagic, sizeof head) != 0) {
      why = got < 0 ? std::string("it cannot be read: ") + std::strerror(errno) : "it is not an SQLite database";
      return false;
    }
    // Read as it is, journal included, without creating anything beside it that was not there.
    bool had[2];
    for (int i = 0; i < 2; ++i) had[i] = Exists(sides[i]);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    StoreContents contents;
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      contents = CheckStoreContents(db);
      rc = contents.rc;
    }
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    for (int i = 0; i < 2; ++i)
      if (!had[i]) ::unlink(sides[i].c_str());
    if (rc != SQLITE_OK || !contents.fault.empty()) {
      why = rc != SQLITE_OK ? "it cannot be read as a store: " + msg : contents.fault;
      return false;
    }
  }
  for (const std::string& p : {path, sides[0], sides[1]})
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
      why = "cannot remove " + p + ": " + std::strerror(errno);
      return false;
    }
  return true;
}

}  // namespace plat
