// Saving: commits on the writer thread, the flusher that forces the journal onto the disk,
// and the checkpoints that fold the journal into the file.
#include "platform/store/prefs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/core/threads.h"
#include "platform/diag/log.h"
#include "platform/store/persist.h"
#include "platform/store/prefs_shared.h"

namespace plat {
namespace {

using prefs::Exec;
using prefs::FolderOf;
using prefs::Quote;

// Past this size the writer folds the WAL into the file (about 250 coins' worth of commits),
// so that a long session does not fill a small disk with its journal.
constexpr long long kFoldJournalBytes = 1 << 20;

// The writer is woken by a set and wakes the flusher in turn. Either one, woken as an ordinary
// thread, may take the processor of the frame that set the value there and then, and on a busy
// machine the frame then waits a round of the other programs (10-30 ms). A batch thread is
// never given the processor on waking up: it runs when its turn comes.
void AsBatchThread() {
#ifdef SCHED_BATCH
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

}  // namespace

int PrefStore::WriteOne(const std::string& key, const Value& value, std::string& msg) {
  sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
  if (value.text)
    sqlite3_bind_text(upsert_, 2, value.str.data(), int(value.str.size()), SQLITE_STATIC);
  else
    sqlite3_bind_int(upsert_, 2, value.number);
  const int rc = sqlite3_step(upsert_);
  if (rc != SQLITE_DONE) msg = sqlite3_errmsg(db_);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  return rc;
}

int PrefStore::Commit(const Writes& writes, std::string& msg) {
  // One key commits by itself; several go in one transaction, all or nothing.
  const bool several = writes.size() > 1;
  int rc = several ? Exec(db_, "BEGIN IMMEDIATE") : SQLITE_OK;
  if (rc != SQLITE_OK) msg = sqlite3_errmsg(db_);
  for (size_t i = 0; rc == SQLITE_OK && i < writes.size(); ++i) {
    rc = WriteOne(writes[i].first, writes[i].second, msg);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK && several && (rc = Exec(db_, "COMMIT")) != SQLITE_OK) msg = sqlite3_errmsg(db_);
  if (rc != SQLITE_OK && several && !sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
  if (rc == SQLITE_OK) {
    {
      std::lock_guard<std::mutex> lock(flush_mutex_);
      flush_requested_ = true;
    }
    flush_cv_.notify_one();
    PersistSavedFiles();
  }
  return rc;
}

bool PrefStore::AfterCommit(int rc, const std::string& msg, const std::vector<std::string>& keys) {
  if (rc == SQLITE_OK) {
    if (reported_write_failure_) LogInfo("Preference store " + path_ + " saves again");
    reported_write_failure_ = false;
    saved_since_checkpoint_ = true;
    return true;
  }
  // Kept for the next commit, ahead of anything set since.
  std::vector<std::string> again = keys;
  for (const std::string& k : unsaved_)
    if (std::find(again.begin(), again.end(), k) == again.end()) again.push_back(k);
  unsaved_ = std::move(again);
  std::string list;
  for (const std::string& k : keys) list += (list.empty() ? "" : ", ") + Quote(k);
  if ((rc & 0xff) == SQLITE_READONLY) {
    GoMemoryOnly("saving " + list + " failed: " + msg);
    return false;
  }
  if (!reported_write_failure_)
    LogError("Preference store " + path_ + " could not save " + list + " (" + msg +
             "); the values are kept in memory and saving is retried with the next change");
  reported_write_failure_ = true;
  return false;
}

bool PrefStore::WriteUnsaved() {
  WaitWriter();
  if (!db_ || unsaved_.empty() || batch_depth_ > 0) return unsaved_.empty();
  Writes writes;
  for (const std::string& k : unsaved_) writes.emplace_back(k, values_[k]);
  const std::vector<std::string> keys = std::move(unsaved_);
  unsaved_.clear();
  std::string msg;
  const int rc = Commit(writes, msg);
  committed_.store(++tickets_);
  return AfterCommit(rc, msg, keys);
}

void PrefStore::Submit() {
  if (!db_ || batch_depth_ > 0 || unsaved_.empty()) return;
  TakeResults();  // a failure taken in puts its keys back first, or closes the store
  if (!db_ || unsaved_.empty()) return;
  if (!writer_.joinable()) {
    WriteUnsaved();
    return;
  }
  std::lock_guard<std::mutex> lock(writer_mutex_);
  for (const std::string& k : unsaved_) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&k](const auto& w) { return w.first == k; });
    if (it != pending_.end())
      it->second = values_[k];
    else
      pending_.emplace_back(k, values_[k]);
  }
  unsaved_.clear();
  pending_ticket_ = ++tickets_;
  saved_since_checkpoint_ = true;
  wake_due_ = true;
}

void PrefStore::HandOver() {
  if (!wake_due_) return;
  wake_due_ = false;
  writer_cv_.notify_all();
}

void PrefStore::TakeResults() {
  std::vector<Result> results;
  {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    results.swap(results_);
  }
  for (const Result& r : results) {
    AfterCommit(r.rc, r.msg, r.keys);
    if (r.folded) saved_since_checkpoint_ = false;
    if (!db_) return;
  }
}

void PrefStore::WaitWriter() {
  if (!writer_.joinable()) return;
  HandOver();
  {
    std::unique_lock<std::mutex> lock(writer_mutex_);
    writer_cv_.wait(lock, [this] { return !writer_busy_ && pending_.empty(); });
  }
  TakeResults();
}

void PrefStore::WaitSaved() { WaitWriter(); }

void PrefStore::StartWriter() {
  if (!kWorkerThreads) return;  // without threads each set commits before it returns
  writer_stop_ = false;
  writer_busy_ = false;
  pending_.clear();
  results_.clear();
  writer_ = std::thread([this] { WriterLoop(); });
}

void PrefStore::StopWriter() {
  if (!writer_.joinable()) return;
  WaitWriter();  // what it takes in may close the store, and stop the writer, itself
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    writer_stop_ = true;
  }
  writer_cv_.notify_all();
  writer_.join();
}

void PrefStore::WriterLoop() {
  AsBatchThread();
  std::unique_lock<std::mutex> lock(writer_mutex_);
  for (;;) {
    while (pending_.empty() && !writer_stop_) writer_cv_.wait_for(lock, std::chrono::milliseconds(kLateHandOverMs));
    if (pending_.empty()) return;
    Result r;
    const Writes writes = std::move(pending_);
    pending_.clear();
    const uint64_t ticket = pending_ticket_;
    for (const auto& w : writes) r.keys.push_back(w.first);
    writer_busy_ = true;
    lock.unlock();
    r.rc = Commit(writes, r.msg);
    if (r.rc == SQLITE_OK) {
      struct stat wal;
      if (stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > kFoldJournalBytes) r.folded = FoldOnWriter();
    }
    lock.lock();
    writer_busy_ = false;
    results_.push_back(std::move(r));
    committed_.store(ticket);
    writer_cv_.notify_all();
  }
}

// On the writer, with the connection its own: the WAL copied into the file, emptied, and
// started again. A busy or failed fold is left for the next one (or the next scene load).
bool PrefStore::FoldOnWriter() {
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) return false;
  const std::string sql = "PRAGMA user_version=" + std::to_string(user_version_);
  Exec(db_, sql.c_str());
  return true;
}

void PrefStore::Checkpoint() {
  if (!db_) return;
  WriteUnsaved();
  if (!db_ || !saved_since_checkpoint_) return;
  if (FoldJournal()) StartJournal();
}

bool PrefStore::FoldJournal() {
  if (!db_) return false;
  WriteUnsaved();  // waits for the writer too
  if (!db_) return false;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  // Busy: another program is reading the store; the WAL is copied at the next checkpoint.
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
    LogError("Preference store " + path_ + " checkpoint failed: " + sqlite3_errmsg(db_));
  if (rc != SQLITE_OK) return false;
  saved_since_checkpoint_ = false;
  return true;
}

// The first frame written to an empty WAL comes after its header, which SQLite syncs to the
// disk before going on (a disk flush: milliseconds on a busy disk). Writing the file's own
// user version back, unchanged, writes such a frame now instead of in the next set. A
// failure here shows again, and is reported, at that set.
void PrefStore::StartJournal() {
  WaitWriter();
  if (!db_) return;
  const std::string sql = "PRAGMA user_version=" + std::to_string(user_version_);
  if (Exec(db_, sql.c_str()) != SQLITE_OK) return;
  {
    std::lock_guard<std::mutex> lock(flush_mutex_);
    flush_requested_ = true;
  }
  flush_cv_.notify_one();
  PersistSavedFiles();
}

void PrefStore::StartFlusher() {
  if (!kWorkerThreads) return;  // a browser's files are written back by PersistSavedFiles
  flush_requested_ = false;
  flush_stop_ = false;
  flusher_ = std::thread([this] { FlusherLoop(); });
}

void PrefStore::StopFlusher() {
  if (!flusher_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(flush_mutex_);
    flush_stop_ = true;
  }
  flush_cv_.notify_one();
  flusher_.join();
}

void PrefStore::FlusherLoop() {
  AsBatchThread();
  const std::string wal = path_ + "-wal";
  const std::string folder = FolderOf(path_);
  ino_t synced_inode = 0;
  std::unique_lock<std::mutex> lock(flush_mutex_);
  for (;;) {
    flush_cv_.wait(lock, [this] { return flush_requested_ || flush_stop_; });
    if (!flush_requested_) return;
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
