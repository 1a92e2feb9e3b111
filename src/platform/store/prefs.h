#pragma once
// The persistent preference store: text keys mapped to a 32-bit integer or a text,
// kept in one SQLite file (table prefs(key TEXT PRIMARY KEY, value), WAL mode).
//
// Reads come from an in-memory copy loaded at Open. A set that changes a value is handed to
// a writer thread (woken between frames: HandOver), which commits it (its WAL frame handed to
// the operating system, so no end of the process can lose it from then on) while the frame
// goes on; sets handed over while a
// commit runs go together into the next one, so a set never waits for the disk or the writer. Its trace line reaches the trace file only once its
// commit is done, so a game killed at any moment leaves a store holding at least what its
// trace says was saved. A flusher thread forces the WAL onto the disk right after (within about
// one disk flush), so a power cut loses at most the sets of the last moment. A set that does
// not change the value writes nothing.
//
// The writer folds the WAL into the file once it passes kFoldJournalBytes, off the frame; the
// game also calls Checkpoint() at scene loads and when it goes to the background, and Close()
// does it too. A WAL that starts over (a new file, or one emptied by
// a checkpoint) begins with a header SQLite forces onto the disk before any frame follows;
// Open and Checkpoint start it there and then, so that wait never falls on a set.
//
// A damaged store (one SQLite itself finds broken, whose integrity check fails, or that holds
// anything besides our table and its index, a trigger say) is set aside under a new name with
// its -wal and -shm files and a fresh one is started. So is the player's own store (the default
// place) when it is no SQLite file at all; an empty one is reported. Anything else at the path
// (a folder, a device, a link to nothing, and for a store named by the caller a file that is no
// SQLite database) is refused and left untouched. A store that cannot be used for now (permissions,
// a full disk, an I/O error, a lock) is kept as it is for the next start, and this session's
// values live in memory. A journal (-wal) broken before its end is reported and copied aside
// before SQLite drops what follows the damage. Each case is logged once. Used from the game
// thread only.
//
// One copy of the game writes into a store at a time (a lock on <store>.lock): a second copy
// started on the same store says so, reads what is saved and keeps its session apart in memory,
// so that neither overwrites a coin total the other has changed since.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace plat {

class PrefStore {
 public:
  // The store the game uses.
  static PrefStore& Instance();

  PrefStore() = default;
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // Opens (creating when needed) the store at PATH, or at UserDataDir()/prefs.sqlite when
  // PATH is empty, and loads its values. Returns false when values can only be kept in
  // memory for this session (the reason is logged); the store is usable either way.
  bool Open(const std::string& path = "");
  // Removes the store at PATH with its journal, so that a session can start it afresh from
  // values of its own (a replay). Only an absent path, an empty file or one of our own stores
  // is removed; anything else (another program's database, a document, a pipe, a device, a
  // link) is refused with the reason in `why` and left exactly as it was.
  static bool RemoveForFreshStart(const std::string& path, std::string& why);
  // Saves anything still unsaved, checkpoints and closes the file. Values stay readable.
  void Close();
  const std::string& Path() const { return path_; }
  // True while sets are written to a file (false when closed or kept in memory only).
  bool Persistent() const { return db_ != nullptr; }
  // True when another copy of the game had the store open at Open: this session reads what was
  // saved, keeps its own values apart in memory and saves none of them.
  bool InUseElsewhere() const { return in_use_; }
  // Whether a copy of the game holds the store at PATH now.
  static bool InUseElsewhere(const std::string& path);

  bool HasKey(const std::string& key) const;
  // An absent key reads 0; one holding a text also reads 0, and says so once per key.
  int GetInt(const std::string& key) const;
  void SetInt(const std::string& key, int value);
  // An absent key reads ""; one holding an integer also reads "", and says so once per key.
  std::string GetString(const std::string& key) const;
  void SetString(const std::string& key, const std::string& value);

  // Sets made while a Batch lives are committed together when the outermost one ends: after
  // an end of the game (a kill, a power cut) the file holds all of them or none. One player
  // action that writes several keys (a purchase, a claim) is one batch.
  class Batch {
   public:
    explicit Batch(PrefStore& store) : store_(store) { ++store_.batch_depth_; }
    ~Batch() {
      if (--store_.batch_depth_ == 0) store_.Submit();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    PrefStore& store_;
  };

  // Every key with its value, in key order (a snapshot of the store, as a session recording keeps).
  struct Entry {
    std::string key;
    bool text = false;
    int number = 0;
    std::string str;
  };
  std::vector<Entry> Entries() const;

  // Waits until every set so far is committed (or has failed and is kept for a retry).
  void WaitSaved();
  // Wakes the writer for the sets made since the last call. The game calls it between frames:
  // on a busy machine, waking a thread can cost the waking one its processor for a round of
  // the other programs, and between frames that delays no frame's work. Sets nobody hands
  // over are taken by the writer within kLateHandOverMs all the same.
  void HandOver();
  static constexpr int kLateHandOverMs = 100;
  // Copies the WAL into the main file and starts it afresh. Costs a few disk flushes: call
  // it where a pause does not show (scene loads, going to the background). Nothing to do
  // when nothing was saved since the last one.
  void Checkpoint();

 private:
  struct Value {
    bool text = false;
    int number = 0;
    std::string str;
    bool operator==(const Value& o) const {
      return text == o.text && (text ? str == o.str : number == o.number);
    }
  };
  enum class OpenResult { Ok, Damaged, Unwritable, Refused, InUse };
  // What CheckPlace found at the path.
  struct Place {
    std::string folder;
    bool exists = false;
    bool writable = false;
    bool folder_writable = false;
    std::string read_only_note;  // what a read-only session cannot see
  };

  void Set(const std::string& key, Value value);
  void ReportForm(const std::string& key, const char* asked, const Value& found) const;
  static OpenResult Classify(int sqlite_code);
  OpenResult OpenFile(std::string& why);
  OpenResult CheckPlace(Place& place, std::string& why);
  OpenResult CheckSignature(std::string& why);
  OpenResult CheckJournal(std::string& why);
  OpenResult Connect(Place& place, sqlite3*& db, std::vector<std::string>& tables, std::string& why);
  OpenResult CheckContents(sqlite3* db, const std::vector<std::string>& tables, std::string& why);
  OpenResult LoadValues(sqlite3* db, std::string& why);
  OpenResult PrepareWrites(sqlite3* db, bool has_table, std::string& why);
  bool SetAside(const std::string& why);
  void MarkUnsaved(const std::string& key);
  using Writes = std::vector<std::pair<std::string, Value>>;
  // Commits `writes` in their order, as one transaction when several, on whichever thread holds
  // the connection; SQLite's result code, its message in `msg`.
  int Commit(const Writes& writes, std::string& msg);
  // Game thread: takes in what a commit of `keys` came to (a failure keeps them for a retry).
  bool AfterCommit(int rc, const std::string& msg, const std::vector<std::string>& keys);
  // Commits every unsaved key now, on the game thread (opening, closing, checkpoints).
  bool WriteUnsaved();
  // Hands the unsaved keys to the writer, into the commit it starts next.
  void Submit();
  void WaitWriter();
  void StartWriter();
  void StopWriter();
  void WriterLoop();
  bool FoldOnWriter();
  // Writes one key inside the commit under way; SQLite's result code, its message in `msg`.
  int WriteOne(const std::string& key, const Value& value, std::string& msg);
  // Copies the WAL into the main file and empties it.
  bool FoldJournal();
  void StartJournal();
  void CloseDb();
  void GoMemoryOnly(const std::string& why);
  bool TakeLock();
  void ReleaseLock();
  void ReadWhileInUse();
  void StartFlusher();
  void StopFlusher();
  void FlusherLoop();

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::unordered_map<std::string, Value> values_;
  // Keys whose latest value is not yet in the file (a batch under way, a failed write, or a
  // set while closed), in the order they were first set.
  std::vector<std::string> unsaved_;
  int batch_depth_ = 0;
  bool open_ = false;  // between Open and Close, also when kept in memory only
  bool own_ = false;   // the player's own store, at the default place
  bool in_use_ = false;  // another copy of the game holds it
  int lock_fd_ = -1;     // the lock file beside the store, held from Open to Close
  int user_version_ = 0;  // the file's own, written back unchanged to start the WAL
  bool saved_since_checkpoint_ = false;
  bool reported_memory_only_ = false;
  bool reported_write_failure_ = false;
  bool reported_closed_ = false;
  // Keys already reported for holding the other form.
  mutable std::set<std::string> reported_forms_;

  // The writer: commits what the game thread hands over, one transaction at a time. Sets
  // handed over while a commit runs gather into the next one, so a set never waits for one.
  struct Result {
    int rc = 0;
    std::string msg;
    std::vector<std::string> keys;
    bool folded = false;
  };
  std::thread writer_;
  std::mutex writer_mutex_;
  std::condition_variable writer_cv_;
  bool writer_stop_ = false;
  bool writer_busy_ = false;
  Writes pending_;                   // the next commit, gathering
  uint64_t pending_ticket_ = 0;      // the last hand-over it holds
  bool wake_due_ = false;            // game thread: sets wait in pending_ for HandOver
  std::vector<Result> results_;      // finished commits, for the game thread to take in
  uint64_t tickets_ = 0;                // hand-overs and commits made (game thread)
  std::atomic<uint64_t> committed_{0};  // the last hand-over committed, for the trace's held lines
  void TakeResults();

  // The flusher: forces the WAL onto the disk after commits, off the game thread.
  std::thread flusher_;
  std::mutex flush_mutex_;
  std::condition_variable flush_cv_;
  bool flush_requested_ = false;
  bool flush_stop_ = false;
};

}  // namespace plat
