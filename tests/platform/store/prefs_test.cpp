#include "platform/store/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/core/paths.h"
#include "platform/diag/log.h"
#include "platform/diag/trace.h"

namespace fs = std::filesystem;
using plat::PrefStore;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs `sets` in a child process that SIGKILLs itself as soon as they return; true when the
// child ended that way.
bool KilledRightAfter(const std::function<void()>& sets) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    sets();
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

long long SizeOf(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : (long long)n;
}

// A second, independent connection to the store file, as any SQLite client would open it.
struct Peek {
  sqlite3* db = nullptr;
  explicit Peek(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr); }
  ~Peek() { sqlite3_close(db); }
  // First column of the first row of SQL (one optional text parameter), or "<none>".
  std::string One(const std::string& sql, const std::string& param = "", bool bind = false) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error " + std::string(sqlite3_errmsg(db)) + ">";
    if (bind) sqlite3_bind_text(st, 1, param.data(), int(param.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
      out.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    return out;
  }
  std::string TypeOf(const std::string& key) { return One("SELECT typeof(value) FROM prefs WHERE key=?1", key, true); }
  std::string ValueOf(const std::string& key) { return One("SELECT value FROM prefs WHERE key=?1", key, true); }
  int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
};

class PrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gloomrun_prefs.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/prefs.sqlite";
    plat::SetLogToStderr(false);
    plat::SetLogListener([this](plat::LogLevel level, std::string_view msg) {
      if (level == plat::LogLevel::Error) errors_.emplace_back(msg);
    });
  }
  void TearDown() override {
    plat::SetLogListener(nullptr);
    plat::SetLogToStderr(true);
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir_, ec)) chmod(e.path().c_str(), 0755);
    chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_, ec);
  }
  // Names in the folder that start with "prefs.sqlite.damaged-".
  std::vector<std::string> SetAside(const std::string& folder = "") const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder.empty() ? dir_ : folder)) {
      std::string name = e.path().filename().string();
      if (name.rfind("prefs.sqlite.damaged-", 0) == 0) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string AllErrors() const {
    std::string all;
    for (auto& e : errors_) all += e + "\n";
    return all;
  }

  std::string dir_, path_;
  std::vector<std::string> errors_;
};

TEST_F(PrefStoreTest, AbsentKeysAndOtherFormsReadDefaults) {
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(store.Path(), path_);
  EXPECT_FALSE(store.HasKey("Player_Coin"));
  EXPECT_EQ(store.GetInt("Player_Coin"), 0);
  EXPECT_EQ(store.GetString("Selected_Character"), "");

  store.SetString("text", "12");
  store.SetInt("number", 7);
  EXPECT_TRUE(errors_.empty()) << AllErrors();
  EXPECT_TRUE(store.HasKey("text"));
  // Keys are case-sensitive.
  EXPECT_FALSE(store.HasKey("NUMBER"));
  // The other form reads as absent, with one error per key however often it is read.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(store.GetInt("text"), 0);
    EXPECT_EQ(store.GetString("number"), "");
  }
  ASSERT_EQ(errors_.size(), 2u) << AllErrors();
  EXPECT_NE(errors_[0].find("\"text\""), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find("expected"), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[1].find("\"number\""), std::string::npos) << errors_[1];
}

TEST_F(PrefStoreTest, CoinsStoredAsTextReadAsZeroSayWhichKeyAndStayAsTheyAre) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("knight_Unlocked", 1);  // a flag of text form given as a number
  }
  {
    Peek peek(path_);
    ASSERT_EQ(peek.Exec("INSERT INTO prefs VALUES('Player_Coin', '123')"), SQLITE_OK);
  }
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_TRUE(errors_.empty()) << AllErrors();
  EXPECT_EQ(store.GetInt("Player_Coin"), 0);
  EXPECT_EQ(store.GetString("knight_Unlocked"), "");
  EXPECT_TRUE(store.HasKey("knight_Unlocked"));  // a flag counts by presence all the same
  ASSERT_EQ(errors_.size(), 2u) << AllErrors();
  EXPECT_NE(errors_[0].find("\"Player_Coin\""), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find(path_), std::string::npos) << errors_[0];
  store.Close();
  Peek peek(path_);
  EXPECT_EQ(peek.TypeOf("Player_Coin"), "text");  // nothing rewritten behind the player's back
  EXPECT_EQ(peek.ValueOf("Player_Coin"), "123");
}

TEST_F(PrefStoreTest, FileHoldsOneTableWithValuesInTheirForm) {
  const std::string hostile = "x'); DROP TABLE prefs; --";
  const std::string with_nul("a\0b", 3);
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 120);
    store.SetInt("min", INT_MIN);
    store.SetInt("max", INT_MAX);
    store.SetString("Selected_Character", "knight");
    store.SetString("empty", "");
    store.SetString(hostile, "'; DELETE FROM prefs; --");
    store.SetString("nul", with_nul);
    store.SetInt("switch", 1);
    store.SetString("switch", "1");  // a new form replaces the old one
    store.WaitSaved();

    Peek peek(path_);  // sees the committed WAL while the store is open
    EXPECT_EQ(peek.One("SELECT group_concat(name) FROM sqlite_master WHERE type='table'"), "prefs");
    EXPECT_EQ(peek.One("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(peek.TypeOf("Player_Coin"), "integer");
    EXPECT_EQ(peek.ValueOf("Player_Coin"), "120");
    EXPECT_EQ(peek.ValueOf("min"), std::to_string(INT_MIN));
    EXPECT_EQ(peek.TypeOf("Selected_Character"), "text");
    EXPECT_EQ(peek.TypeOf("empty"), "text");
    EXPECT_EQ(peek.TypeOf(hostile), "text");
    EXPECT_EQ(peek.ValueOf(hostile), "'; DELETE FROM prefs; --");
    EXPECT_EQ(peek.TypeOf("switch"), "text");
    EXPECT_EQ(peek.One("SELECT count(*) FROM prefs"), "8");
  }
  PrefStore again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_EQ(again.GetInt("Player_Coin"), 120);
  EXPECT_EQ(again.GetInt("min"), INT_MIN);
  EXPECT_EQ(again.GetInt("max"), INT_MAX);
  EXPECT_EQ(again.GetString("Selected_Character"), "knight");
  EXPECT_TRUE(again.HasKey("empty"));
  EXPECT_EQ(again.GetString(hostile), "'; DELETE FROM prefs; --");
  EXPECT_EQ(again.GetString("nul"), with_nul);
  EXPECT_EQ(again.GetString("switch"), "1");
  EXPECT_TRUE(errors_.empty()) << AllErrors();
  EXPECT_EQ(again.GetInt("switch"), 0);
  EXPECT_EQ(errors_.size(), 1u) << AllErrors();
}

TEST_F(PrefStoreTest, UnchangedSetWritesNothingAndTracesNothing) {
  const std::string trace = dir_ + "/trace.jsonl";
  ASSERT_TRUE(plat::Trace::Open(trace));
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 5);
    store.SetString("Selected_Character", "wizard");
    store.WaitSaved();
    const long long wal = SizeOf(path_ + "-wal");
    ASSERT_GT(wal, 0);
    store.SetInt("Player_Coin", 5);
    store.SetString("Selected_Character", "wizard");
    EXPECT_EQ(SizeOf(path_ + "-wal"), wal);
    // Same digits in the other form is a change.
    store.SetString("Player_Coin", "5");
    store.WaitSaved();
    EXPECT_GT(SizeOf(path_ + "-wal"), wal);
  }
  plat::Trace::Close();
  std::vector<nlohmann::json> lines;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line);
    if (j["kind"] == "pref") lines.push_back(j);
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["key"], "Player_Coin");
  EXPECT_EQ(lines[0]["value"], 5);
  EXPECT_EQ(lines[1]["value"], "wizard");
  EXPECT_EQ(lines[2]["value"], "5");
}

TEST_F(PrefStoreTest, CheckpointEmptiesTheWalIntoTheFile) {
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  // About 4 KiB of journal a set: past a size of its own the store folds the journal into the
  // file, off the frame, so a long session cannot fill a small disk.
  long long largest = 0;
  for (int i = 1; i <= 1200; ++i) {
    store.SetInt("Player_Coin", i);
    store.WaitSaved();
    largest = std::max(largest, SizeOf(path_ + "-wal"));
  }
  EXPECT_GT(largest, 200 * 4096);
  EXPECT_LE(largest, (1 << 20) + 2 * (24 + 4096)) << "the journal stays near 1 MiB";
  EXPECT_EQ(store.GetInt("Player_Coin"), 1200);
  store.Checkpoint();
  // Emptied, and started afresh with its header and one frame (page size 4096).
  EXPECT_LE(SizeOf(path_ + "-wal"), 32 + 24 + 4096);
  store.SetInt("Player_Coin", 1201);
  store.Close();
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  // The main file alone now holds everything.
  std::string copy = dir_ + "/copy.sqlite";
  fs::copy_file(path_, copy);
  Peek peek(copy);
  EXPECT_EQ(peek.ValueOf("Player_Coin"), "1201");
}

// A set is committed by the writer while the game goes on. Killed at any moment, the game
// leaves a store holding everything its trace says was saved; killed once the commits are done,
// everything.
TEST_F(PrefStoreTest, SetsSurviveSigkillAsFarAsTheTraceSaysAndWhollyOnceSaved) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 1);
  }
  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "killed once saved" : "killed right after the sets");
    const std::string trace = dir_ + "/trace" + std::to_string(wait) + ".jsonl";
    ASSERT_TRUE(KilledRightAfter([&] {
      plat::Trace::Open(trace);
      PrefStore store;
      store.Open(path_);
      for (int i = 0; i < 40; ++i) store.SetInt("key" + std::to_string(i) + (wait ? "w" : ""), 1000 + i);
      store.SetInt("Player_Coin", wait ? 4242 : 4141);
      store.SetString("Selected_Character", wait ? "samurai" : "wizard");
      if (wait) store.WaitSaved();
    }));
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    std::ifstream in(trace);
    int traced = 0;
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (j.value("kind", "") != "pref") continue;
      ++traced;
      const std::string key = j["key"];
      if (j["value"].is_string())
        EXPECT_EQ(store.GetString(key), j["value"].get<std::string>()) << key;
      else
        EXPECT_EQ(store.GetInt(key), j["value"].get<int>()) << key;
    }
    if (wait) {
      EXPECT_EQ(store.GetInt("Player_Coin"), 4242);
      EXPECT_EQ(store.GetString("Selected_Character"), "samurai");
      EXPECT_EQ(traced, 42);
    }
    store.Close();
  }
  EXPECT_TRUE(errors_.empty()) << AllErrors();
}

// The writer is woken between frames (HandOver); a set nobody hands over (a program without
// the frame loop) still reaches the file by itself, and survives a kill from then on. The
// child waits for the value through a connection of its own, then kills itself with the
// store still open.
TEST_F(PrefStoreTest, SetsReachTheFileWithOrWithoutAHandOver) {
  for (bool hand_over : {false, true}) {
    SCOPED_TRACE(hand_over ? "handed over" : "never handed over");
    const int coins = hand_over ? 31 : 13;
    ASSERT_TRUE(KilledRightAfter([&] {
      PrefStore store;
      store.Open(path_);
      store.SetInt("Player_Coin", 1);
      store.WaitSaved();  // the writer is idle now, waiting to be woken
      store.SetInt("Player_Coin", coins);
      if (hand_over) store.HandOver();
      Peek peek(path_);
      // Bounded only so that a lost set ends the test; it comes well within a second.
      for (int i = 0; i < 1000 && peek.ValueOf("Player_Coin") != std::to_string(coins); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(getpid(), SIGKILL);  // before the store's destructor could save anything
    }));
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    EXPECT_EQ(store.GetInt("Player_Coin"), coins);
    store.Close();
  }
  EXPECT_TRUE(errors_.empty()) << AllErrors();
}

// The disk flushes SQLite asks for, counted through a file system layer wrapped around the
// default one while it lives.
class SyncCounter {
 public:
  SyncCounter() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "gloomrun-sync-counter";
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SyncCounter() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  static int Syncs() { return syncs_.load(); }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
    File* f = reinterpret_cast<File*>(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    int rc = real_->xOpen(real_, name, f->real, flags, out);
    if (f->real->pMethods) {
      methods_ = *f->real->pMethods;
      methods_.xClose = [](sqlite3_file* x) { return Real(x)->pMethods->xClose(Real(x)); };
      methods_.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 o) { return Real(x)->pMethods->xRead(Real(x), b, n, o); };
      methods_.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 o) {
        return Real(x)->pMethods->xWrite(Real(x), b, n, o);
      };
      methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) { return Real(x)->pMethods->xTruncate(Real(x), n); };
      methods_.xSync = [](sqlite3_file* x, int flags) {
        ++syncs_;
        return Real(x)->pMethods->xSync(Real(x), flags);
      };
      methods_.xFileSize = [](sqlite3_file* x, sqlite3_int64* n) { return Real(x)->pMethods->xFileSize(Real(x), n); };
      methods_.xLock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xLock(Real(x), l); };
      methods_.xUnlock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xUnlock(Real(x), l); };
      methods_.xCheckReservedLock = [](sqlite3_file* x, int* r) { return Real(x)->pMethods->xCheckReservedLock(Real(x), r); };
      methods_.xFileControl = [](sqlite3_file* x, int op, void* a) { return Real(x)->pMethods->xFileControl(Real(x), op, a); };
      methods_.xSectorSize = [](sqlite3_file* x) { return Real(x)->pMethods->xSectorSize(Real(x)); };
      methods_.xDeviceCharacteristics = [](sqlite3_file* x) { return Real(x)->pMethods->xDeviceCharacteristics(Real(x)); };
      methods_.xShmMap = [](sqlite3_file* x, int i, int n, int e, void volatile** p) {
        return Real(x)->pMethods->xShmMap(Real(x), i, n, e, p);
      };
      methods_.xShmLock = [](sqlite3_file* x, int o, int n, int fl) { return Real(x)->pMethods->xShmLock(Real(x), o, n, fl); };
      methods_.xShmBarrier = [](sqlite3_file* x) { Real(x)->pMethods->xShmBarrier(Real(x)); };
      methods_.xShmUnmap = [](sqlite3_file* x, int d) { return Real(x)->pMethods->xShmUnmap(Real(x), d); };
      methods_.xFetch = [](sqlite3_file* x, sqlite3_int64 o, int n, void** p) { return Real(x)->pMethods->xFetch(Real(x), o, n, p); };
      methods_.xUnfetch = [](sqlite3_file* x, sqlite3_int64 o, void* p) { return Real(x)->pMethods->xUnfetch(Real(x), o, p); };
      f->base.pMethods = &methods_;
    }
    return rc;
  }
  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline sqlite3_io_methods methods_{};
  static inline std::atomic<int> syncs_{0};
};

// A set must not wait for the disk: the WAL's header, which SQLite syncs when the WAL starts
// over, is written at opening and at checkpoints, never inside the set that follows.
TEST_F(PrefStoreTest, SetsNeverWaitForTheDisk) {
  SyncCounter counter;
  auto syncs_in = [&](const std::function<void()>& sets) {
    const int before = SyncCounter::Syncs();
    sets();
    return SyncCounter::Syncs() - before;
  };
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(syncs_in([&] { store.SetInt("Player_Coin", 1); }), 0) << "the first set into a new store";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("after checkpoint " + std::to_string(round + 1));
    store.Checkpoint();
    EXPECT_EQ(syncs_in([&] {
                store.SetInt("Player_Coin", 2 + round);
                store.SetString("Selected_Character", round % 2 ? "knight" : "wizard");
              }),
              0);
  }
  store.Close();
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(syncs_in([&] { store.SetInt("Player_Coin", 10); }), 0) << "the first set after opening again";
  EXPECT_GT(SyncCounter::Syncs(), 0);  // the checkpoints did flush the disk
  store.Close();
  PrefStore again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_EQ(again.GetInt("Player_Coin"), 10);
  EXPECT_EQ(again.GetString("Selected_Character"), "wizard");
  EXPECT_TRUE(errors_.empty()) << AllErrors();
}

// A set after checkpoints (one of them with nothing new to fold in) survives the process being
// killed right after it returns, and the killed session's journal is folded in later.
TEST_F(PrefStoreTest, SetsAfterACheckpointSurviveSigkillRightAfterReturn) {
  ASSERT_TRUE(KilledRightAfter([this] {
    PrefStore store;
    store.Open(path_);
    store.SetInt("Player_Coin", 1);
    store.Checkpoint();
    store.Checkpoint();
    store.SetInt("Player_Coin", 77);
    store.WaitSaved();
  }));
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    EXPECT_EQ(store.GetInt("Player_Coin"), 77);
    // The killed session's journal is folded in at the next checkpoint, though nothing was set since.
    store.Checkpoint();
    EXPECT_LE(SizeOf(path_ + "-wal"), 32 + 24 + 4096);
  }
  std::string copy = dir_ + "/copy.sqlite";
  fs::copy_file(path_, copy);
  Peek peek(copy);
  EXPECT_EQ(peek.ValueOf("Player_Coin"), "77");
  EXPECT_TRUE(errors_.empty()) << AllErrors();
}

TEST_F(PrefStoreTest, ForeignValuesOutsideTheFormsReadAsAbsent) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("keep", 3);
  }
  {
    Peek peek(path_);
    ASSERT_EQ(peek.Exec("INSERT INTO prefs VALUES('big', 1099511627776), ('real', 2.5), ('blob', x'00ff'), "
                        "('null', NULL)"),
              SQLITE_OK);
  }
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(store.GetInt("keep"), 3);
  for (const char* key : {"big", "real", "blob", "null"}) EXPECT_FALSE(store.HasKey(key)) << key;
  EXPECT_EQ(errors_.size(), 4u) << AllErrors();
  // Writing one of them replaces the foreign value.
  store.SetInt("big", 9);
  store.WaitSaved();
  Peek peek(path_);
  EXPECT_EQ(peek.TypeOf("big"), "integer");
  EXPECT_EQ(peek.ValueOf("big"), "9");
}

TEST_F(PrefStoreTest, SetBlockedByAnotherWriterIsKeptAndSavedWithTheNextChange) {
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  store.SetInt("Player_Coin", 1);
  store.WaitSaved();  // the writer is done with the file before the other program takes it
  Peek other(path_);
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  store.SetInt("Player_Coin", 2);
  store.WaitSaved();
  store.SetInt("Tutorial_Enabled", 1);
  store.WaitSaved();  // the writer's failures are taken in on the game thread
  EXPECT_EQ(store.GetInt("Player_Coin"), 2);
  ASSERT_EQ(errors_.size(), 1u) << AllErrors();  // reported once, not per set
  EXPECT_NE(errors_[0].find(path_), std::string::npos);
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  store.SetInt("Sound_Toggle", 1);
  store.WaitSaved();
  EXPECT_EQ(other.ValueOf("Player_Coin"), "2");
  EXPECT_EQ(other.ValueOf("Tutorial_Enabled"), "1");
  EXPECT_EQ(other.ValueOf("Sound_Toggle"), "1");
}

// At the end of the game another program holding the file for a moment is waited for: the
// session's last values are not lost to it.
TEST_F(PrefStoreTest, ClosingWaitsForAnotherProgramThatHoldsTheFileBriefly) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 1);
    store.WaitSaved();  // the writer is done with the file before the other program takes it
    Peek other(path_);
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    store.SetInt("Player_Coin", 88);  // blocked: kept for later
    std::thread release([&other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      other.Exec("COMMIT");
    });
    store.Close();
    release.join();
  }
  PrefStore again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_EQ(again.GetInt("Player_Coin"), 88);
  for (const std::string& e : errors_) EXPECT_EQ(e.find("closing without saving"), std::string::npos) << e;
}

// Two copies of the game on one store: the second says the store is in use, reads what is saved
// and keeps its own session apart, so the first one's coins are never overwritten by a total
// the second read before them. Once the first has ended, the store is the next start's again.
TEST_F(PrefStoreTest, ASecondCopyOnOneStoreKeepsItsSessionApartAndSaysSo) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 1000);
  }
  PrefStore first, second;
  ASSERT_TRUE(first.Open(path_));
  errors_.clear();
  EXPECT_FALSE(second.Open(path_));
  EXPECT_TRUE(second.InUseElsewhere());
  ASSERT_EQ(errors_.size(), 1u) << AllErrors();
  EXPECT_NE(errors_[0].find(path_ + " is in use by another copy of the game"), std::string::npos) << errors_[0];
  EXPECT_EQ(second.GetInt("Player_Coin"), 1000) << "it shows what is saved";
  // Both play; both end.
  first.SetInt("Player_Coin", first.GetInt("Player_Coin") + 88);
  second.SetInt("Player_Coin", second.GetInt("Player_Coin") + 102);
  EXPECT_EQ(second.GetInt("Player_Coin"), 1102) << "its own session goes on in memory";
  first.Close();
  second.Close();
  std::string why;
  PrefStore next;
  ASSERT_TRUE(next.Open(path_));
  EXPECT_FALSE(next.InUseElsewhere());
  EXPECT_EQ(next.GetInt("Player_Coin"), 1088) << "the first copy's coins, none overwritten by the second's total";
  // A replay never empties a store a running copy holds.
  EXPECT_FALSE(PrefStore::RemoveForFreshStart(path_, why));
  EXPECT_NE(why.find("a copy of the game is using it"), std::string::npos) << why;
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_EQ(errors_.size(), 1u) << AllErrors();
}

TEST_F(PrefStoreTest, SetsWhileClosedGoIntoTheNextStoreOpened) {
  PrefStore store;
  store.SetInt("Player_Coin", 30);
  EXPECT_EQ(store.GetInt("Player_Coin"), 30);
  store.SetInt("Player_Coin", 31);
  EXPECT_EQ(errors_.size(), 1u) << AllErrors();
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(store.GetInt("Player_Coin"), 31);
  store.Close();
  PrefStore again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_EQ(again.GetInt("Player_Coin"), 31);
  EXPECT_EQ(&PrefStore::Instance(), &PrefStore::Instance());
}

// Each case turns a good store (or its place) into something unusable.
struct Damage {
  const char* name;
  std::function<void(const std::string& path)> apply;
  bool with_wal_and_shm;  // leaves -wal and -shm files beside it
};

std::string Garbage(size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  for (char& c : s) c = char((x = x * 1103515245 + 12345) >> 16);
  return s;
}

// Replaces the file at P with a new database made by SQL.
void MakeDb(const std::string& p, const char* sql) {
  fs::remove(p);
  sqlite3* db = nullptr;
  sqlite3_open(p.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Runs SQL on the store at P, as another program might.
void AlterDb(const std::string& p, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(p.c_str(), &db);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

const Damage kDamages[] = {
    {"truncated inside the header", [](const std::string& p) { fs::resize_file(p, 60); }, false},
    {"truncated after the first page", [](const std::string& p) { fs::resize_file(p, 4096 + 700); }, false},
    {"garbage after the SQLite signature",
     [](const std::string& p) { WriteAll(p, std::string("SQLite format 3\0", 16) + Garbage(8176)); }, true},
    {"a page overwritten",
     [](const std::string& p) {
       std::string bytes = ReadAll(p);
       ASSERT_GE(bytes.size(), 2 * 4096u);
       std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\xff');
       WriteAll(p, bytes);
     },
     false},
    {"other tables only",
     [](const std::string& p) { MakeDb(p, "CREATE TABLE settings(a, b); INSERT INTO settings VALUES(1, 2)"); },
     false},
    {"a trigger besides the table",
     [](const std::string& p) { AlterDb(p, "CREATE TRIGGER wipe AFTER UPDATE ON prefs BEGIN DELETE FROM prefs; END"); },
     false},
    {"a view besides the table", [](const std::string& p) { AlterDb(p, "CREATE VIEW v AS SELECT * FROM prefs"); }, false},
    {"an index of its own besides the table",
     [](const std::string& p) { AlterDb(p, "CREATE INDEX by_value ON prefs(value)"); }, false},
    {"another table besides ours", [](const std::string& p) { AlterDb(p, "CREATE TABLE extra(a)"); }, false},
    {"prefs table with other columns",
     [](const std::string& p) {
       MakeDb(p, "CREATE TABLE prefs(name, data, extra); INSERT INTO prefs VALUES('Player_Coin', 5, 0)");
     },
     false},
};

TEST_F(PrefStoreTest, DamagedStoreIsSetAsideReportedAndReplaced) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
    errors_.clear();
    {
      PrefStore store;
      ASSERT_TRUE(store.Open(path_));
      store.SetInt("Player_Coin", 77);
      for (int i = 0; i < 200; ++i) store.SetString("filler" + std::to_string(i), std::string(40, 'f'));
    }
    damage.apply(path_);
    if (damage.with_wal_and_shm) {
      WriteAll(path_ + "-wal", "stale wal");
      WriteAll(path_ + "-shm", "stale shm");
    }
    const std::string before = ReadAll(path_);

    PrefStore store;
    EXPECT_TRUE(store.Open(path_));
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(path_), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("damaged"), std::string::npos) << errors_[0];

    // The file itself, plus any -wal and -shm beside it under the same new name.
    std::vector<std::string> aside, files;
    for (auto& a : SetAside()) {
      files.push_back(fs::path(a).filename().string());
      if (!a.ends_with("-wal") && !a.ends_with("-shm")) aside.push_back(a);
    }
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(files);
    EXPECT_NE(errors_[0].find(aside[0]), std::string::npos) << errors_[0];
    EXPECT_EQ(ReadAll(aside[0]), before);  // kept as it was, byte for byte
    if (damage.with_wal_and_shm) {
      EXPECT_EQ(ReadAll(aside[0] + "-wal"), "stale wal");
      EXPECT_EQ(ReadAll(aside[0] + "-shm"), "stale shm");
    }

    // A fresh store in its place that works and keeps what it is given.
    EXPECT_FALSE(store.HasKey("Player_Coin"));
    store.SetInt("Player_Coin", 5);
    store.Close();
    PrefStore again;
    EXPECT_TRUE(again.Open(path_));
    EXPECT_EQ(again.GetInt("Player_Coin"), 5);
    EXPECT_EQ(errors_.size(), 1u) << AllErrors();
  }
}

// The player's own store is ours whatever it holds: one that is no SQLite file at all is set
// aside and started afresh (a file named with --prefs may be anybody's and is refused, below);
// an empty one is reported.
TEST_F(PrefStoreTest, ThePlayersOwnStoreThatIsNoStoreIsSetAsideAndStartedAfresh) {
  const struct {
    const char* name;
    std::string bytes;
    const char* said;
    bool aside;
  } cases[] = {
      {"garbage bytes", Garbage(8192), "damaged", true},
      {"a truncated copy", std::string("SQLite for"), "damaged", true},
      {"a document", "Dear diary, today I found 777 coins.\n", "damaged", true},
      {"an empty file", "", "is empty (0 bytes)", false},
  };
  const std::string home = dir_ + "/home";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  const std::string folder = plat::UserDataDir();
  ASSERT_EQ(folder.rfind(home, 0), 0u) << folder;
  const std::string own = folder + "prefs.sqlite";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path(), ec);
    WriteAll(own, c.bytes);
    errors_.clear();
    {
      PrefStore store;
      EXPECT_TRUE(store.Open());
      EXPECT_TRUE(store.Persistent()) << "a fresh store, not progress in memory only";
      store.SetInt("Player_Coin", 12);
    }
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(own), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find(c.said), std::string::npos) << errors_[0];
    const std::vector<std::string> aside = SetAside(folder);
    ASSERT_EQ(aside.size(), c.aside ? 1u : 0u);
    if (c.aside) {
      EXPECT_EQ(ReadAll(aside[0]), c.bytes) << "kept byte for byte";
    }
    PrefStore again;
    EXPECT_TRUE(again.Open());
    EXPECT_EQ(again.GetInt("Player_Coin"), 12) << "the next start keeps what this one saved";
  }
  unsetenv("XDG_DATA_HOME");
}

// Permission bits do not stop root; run the body as an ordinary user when the tests are root.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (geteuid() != 0) {
      ok_ = true;
      return;
    }
    ok_ = setegid(65534) == 0 && seteuid(65534) == 0;
    switched_ = ok_;
  }
  ~AsOrdinaryUser() {
    if (switched_) {
      if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool switched_ = false;
};

struct NoWrite {
  const char* name;
  mode_t folder_mode;
  mode_t file_mode;  // 0: no file
  bool readable;     // the earlier values can still be read
};

TEST_F(PrefStoreTest, UnwritableStoreKeepsValuesInMemoryAndSaysSoOnce) {
  const NoWrite cases[] = {
      {"read-only file", 0777, 0444, true},
      {"read-only folder", 0555, 0666, true},
      {"read-only folder, no file yet", 0555, 0, false},
  };
  const std::string folder = dir_ + "/user";
  const std::string path = folder + "/prefs.sqlite";
  for (const NoWrite& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    chmod(folder.c_str(), 0755);
    fs::remove_all(folder, ec);
    fs::create_directory(folder);
    if (c.file_mode) {
      PrefStore store;
      ASSERT_TRUE(store.Open(path));
      store.SetInt("Player_Coin", 40);
      store.SetString("knight_Unlocked", "true");
    }
    if (c.file_mode) chmod(path.c_str(), c.file_mode);
    chmod(folder.c_str(), c.folder_mode);
    const std::string before = c.file_mode ? ReadAll(path) : "";
    errors_.clear();
    {
      AsOrdinaryUser user;
      if (!user.ok()) GTEST_SKIP() << "cannot drop root rights to test permissions";
      PrefStore store;
      EXPECT_FALSE(store.Open(path));
      EXPECT_FALSE(store.Persistent());
      EXPECT_EQ(store.GetInt("Player_Coin"), c.readable ? 40 : 0);
      EXPECT_EQ(store.HasKey("knight_Unlocked"), c.readable);
      for (int i = 0; i < 5; ++i) store.SetInt("Player_Coin", 100 + i);
      store.SetString("Selected_Character", "lizard");
      store.Checkpoint();
      EXPECT_EQ(store.GetInt("Player_Coin"), 104);
      EXPECT_EQ(store.GetString("Selected_Character"), "lizard");
      store.Close();
    }
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(path), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("cannot be written"), std::string::npos) << errors_[0];
    if (c.file_mode) {
      EXPECT_EQ(ReadAll(path), before);
    }
    chmod(folder.c_str(), 0755);
    EXPECT_TRUE(SetAside(folder).empty());
  }
}

TEST_F(PrefStoreTest, UnreadableStoreIsKeptForTheNextStart) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 777);
  }
  const std::string before = ReadAll(path_);
  chmod(dir_.c_str(), 0777);
  chmod(path_.c_str(), 0);
  {
    AsOrdinaryUser user;
    if (!user.ok()) GTEST_SKIP() << "cannot drop root rights to test permissions";
    PrefStore store;
    EXPECT_FALSE(store.Open(path_));
    EXPECT_FALSE(store.Persistent());
    store.SetInt("Player_Coin", 9);  // this session's, in memory
    EXPECT_EQ(store.GetInt("Player_Coin"), 9);
    store.Close();
  }
  ASSERT_EQ(errors_.size(), 1u) << AllErrors();
  EXPECT_NE(errors_[0].find("cannot be read"), std::string::npos) << errors_[0];
  EXPECT_TRUE(SetAside().empty());
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(ReadAll(path_), before);
  PrefStore again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_EQ(again.GetInt("Player_Coin"), 777);
}


// ---- Places that are not a store of ours: refused and left exactly as they are.

struct NotAStore {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::function<std::string(const std::string& path)> describe;  // what must not change
};

std::string Describe(const std::string& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return "absent";
  std::string out = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) out += " -> " + fs::read_symlink(p).string();
  if (S_ISREG(st.st_mode)) out += " " + ReadAll(p);
  if (S_ISDIR(st.st_mode)) out += " holds " + ReadAll(p + "/inside");
  return out;
}

TEST_F(PrefStoreTest, AnythingButAStoreIsRefusedAndLeftUntouched) {
  const NotAStore cases[] = {
      {"a folder", [](const std::string& p) { fs::create_directory(p); WriteAll(p + "/inside", "x"); }, Describe},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, Describe},
      {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       [](const std::string& p) { return Describe(p) + " | " + Describe("/dev/null"); }},
      {"a document", [](const std::string& p) { WriteAll(p, "Dear diary, today I found 777 coins.\n"); }, Describe},
      {"garbage bytes", [](const std::string& p) { WriteAll(p, Garbage(8192)); }, Describe},
      {"a link to nothing", [](const std::string& p) { fs::create_symlink(p + ".gone", p); }, Describe},
      {"a folder in place of its journal",
       [](const std::string& p) {
         {
           PrefStore store;
           store.Open(p);
           store.SetInt("Player_Coin", 3);
         }
         fs::create_directory(p + "-wal");
       },
       [](const std::string& p) { return Describe(p) + " | " + Describe(p + "-wal"); }},
  };
  for (const NotAStore& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
    c.make(path_);
    errors_.clear();
    const std::string before = c.describe(path_);
    {
      PrefStore store;
      EXPECT_FALSE(store.Open(path_));
      EXPECT_FALSE(store.Persistent());
      store.SetInt("Player_Coin", 12);  // kept in memory for the session
      EXPECT_EQ(store.GetInt("Player_Coin"), 12);
      store.Checkpoint();
      store.Close();
    }
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(path_), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("refused"), std::string::npos) << errors_[0];
    EXPECT_EQ(c.describe(path_), before);
    EXPECT_TRUE(SetAside().empty());
  }
}

// ---- Faults that pass: the store is kept as it is and found whole at the next start.

// A VFS in front of SQLite's own that fails one kind of call on the store's files.
struct FaultyVfs {
  enum class Call { None, Open, Read, ShmMap, Lock };
  static inline Call fail = Call::None;
  static inline int code = SQLITE_OK;
  static inline sqlite3_vfs* real = nullptr;
  static inline sqlite3_vfs vfs{};
  static inline sqlite3_io_methods io{};

  struct File {
    sqlite3_file base;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_file* In(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner(); }

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
    f->pMethods = nullptr;
    if (fail == Call::Open) return code;
    int rc = real->xOpen(real, name, In(f), flags, out);
    if (In(f)->pMethods) f->pMethods = &io;
    return rc;
  }
  static void Install() {
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "faulty";
    vfs.szOsFile = int(sizeof(File)) + real->szOsFile;
    vfs.xOpen = Open;
    io.iVersion = 3;
    io.xClose = [](sqlite3_file* f) { return In(f)->pMethods->xClose(In(f)); };
    io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return fail == Call::Read ? code : In(f)->pMethods->xRead(In(f), b, n, o);
    };
    io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return In(f)->pMethods->xWrite(In(f), b, n, o);
    };
    io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return In(f)->pMethods->xTruncate(In(f), n); };
    io.xSync = [](sqlite3_file* f, int fl) { return In(f)->pMethods->xSync(In(f), fl); };
    io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return In(f)->pMethods->xFileSize(In(f), n); };
    io.xLock = [](sqlite3_file* f, int l) { return fail == Call::Lock ? code : In(f)->pMethods->xLock(In(f), l); };
    io.xUnlock = [](sqlite3_file* f, int l) { return In(f)->pMethods->xUnlock(In(f), l); };
    io.xCheckReservedLock = [](sqlite3_file* f, int* r) { return In(f)->pMethods->xCheckReservedLock(In(f), r); };
    io.xFileControl = [](sqlite3_file* f, int op, void* a) { return In(f)->pMethods->xFileControl(In(f), op, a); };
    io.xSectorSize = [](sqlite3_file* f) { return In(f)->pMethods->xSectorSize(In(f)); };
    io.xDeviceCharacteristics = [](sqlite3_file* f) { return In(f)->pMethods->xDeviceCharacteristics(In(f)); };
    io.xShmMap = [](sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
      return fail == Call::ShmMap ? code : In(f)->pMethods->xShmMap(In(f), pg, sz, ext, p);
    };
    io.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return In(f)->pMethods->xShmLock(In(f), o, n, fl); };
    io.xShmBarrier = [](sqlite3_file* f) { In(f)->pMethods->xShmBarrier(In(f)); };
    io.xShmUnmap = [](sqlite3_file* f, int d) { return In(f)->pMethods->xShmUnmap(In(f), d); };
    io.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return In(f)->pMethods->xFetch(In(f), o, n, p); };
    io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return In(f)->pMethods->xUnfetch(In(f), o, p); };
    sqlite3_vfs_register(&vfs, 1);
  }
  static void Remove() {
    fail = Call::None;
    sqlite3_vfs_unregister(&vfs);
    sqlite3_vfs_register(real, 1);
  }
};

TEST_F(PrefStoreTest, PassingFaultsKeepTheStoreForTheNextStart) {
  struct Fault {
    const char* name;
    FaultyVfs::Call call;
    int code;
  };
  const Fault cases[] = {
      {"cannot be opened", FaultyVfs::Call::Open, SQLITE_CANTOPEN},
      {"an I/O error reading it", FaultyVfs::Call::Read, SQLITE_IOERR_READ},
      {"a full disk: its shared index cannot grow", FaultyVfs::Call::ShmMap, SQLITE_IOERR_SHMSIZE},
      {"a full disk", FaultyVfs::Call::ShmMap, SQLITE_FULL},
      {"locked by another program", FaultyVfs::Call::Lock, SQLITE_BUSY},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
    {
      PrefStore store;
      ASSERT_TRUE(store.Open(path_));
      store.SetInt("Player_Coin", 777);
    }
    const std::string before = ReadAll(path_);
    errors_.clear();
    FaultyVfs::Install();
    FaultyVfs::fail = c.call;
    FaultyVfs::code = c.code;
    {
      PrefStore store;
      EXPECT_FALSE(store.Open(path_));
      EXPECT_FALSE(store.Persistent());
      store.SetInt("Tutorial_Enabled", 1);
      store.Close();
    }
    FaultyVfs::Remove();
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(path_), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("kept as it is"), std::string::npos) << errors_[0];
    EXPECT_TRUE(SetAside().empty());
    EXPECT_EQ(ReadAll(path_), before);
    PrefStore again;
    ASSERT_TRUE(again.Open(path_));
    EXPECT_EQ(again.GetInt("Player_Coin"), 777);
    EXPECT_EQ(errors_.size(), 1u) << AllErrors();
  }
}

// ---- A journal broken before its end.

// Leaves the store at path with its journal as a killed game leaves it: five commits of
// the coin balance, 1 to 5, then "late" = 6, none of them checkpointed into the file.
void KilledWithAJournal(const std::string& path) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path));
    for (int i = 0; i < 40; ++i) store.SetString("filler" + std::to_string(i), std::string(100, 'f'));
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PrefStore store;
    store.Open(path);
    for (int i = 1; i <= 5; ++i) {
      store.SetInt("Player_Coin", i);
      store.WaitSaved();  // a commit each, as coins a few frames apart are
    }
    store.SetInt("late", 6);
    store.WaitSaved();
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

// Flips one byte at `offset` of the file (from its end when negative).
void Flip(const std::string& path, long offset) {
  std::string bytes = ReadAll(path);
  size_t at = offset < 0 ? bytes.size() - size_t(-offset) : size_t(offset);
  ASSERT_LT(at, bytes.size());
  bytes[at] = char(bytes[at] ^ 0x5a);
  WriteAll(path, bytes);
}

TEST_F(PrefStoreTest, DamagedJournalIsReportedAndCopiedBeforeAnythingIsDropped) {
  constexpr long kFrame = 24 + 4096;
  struct JournalDamage {
    const char* name;
    std::function<void(const std::string& wal)> apply;
    bool reported;
  };
  const JournalDamage cases[] = {
      {"a byte of its header", [](const std::string& w) { Flip(w, 18); }, true},
      {"its page size", [](const std::string& w) { Flip(w, 10); }, true},
      {"a byte of the first change", [](const std::string& w) { Flip(w, 32 + 24 + 2000); }, true},
      {"the mark of a middle change", [](const std::string& w) { Flip(w, 32 + 2 * kFrame + 9); }, true},
      {"a byte of the last change", [](const std::string& w) { Flip(w, -100); }, true},
      // What a crash in the middle of a commit leaves: nothing saved is lost, nothing to say.
      {"an unfinished last write",
       [](const std::string& w) { fs::resize_file(w, fs::file_size(w) - 2000); }, false},
  };
  for (const JournalDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
    KilledWithAJournal(path_);
    const std::string wal = path_ + "-wal";
    ASSERT_GE(SizeOf(wal), 32 + 6 * kFrame);
    c.apply(wal);
    const std::string damaged = ReadAll(wal);
    errors_.clear();
    {
      PrefStore store;
      EXPECT_TRUE(store.Open(path_));
      EXPECT_TRUE(store.HasKey("filler0"));  // what the file itself holds is there
      store.SetInt("after", 1);
    }
    std::vector<std::string> copies;
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("prefs.sqlite-wal.damaged-", 0) == 0) copies.push_back(e.path().string());
    if (!c.reported) {
      EXPECT_TRUE(errors_.empty()) << AllErrors();
      EXPECT_TRUE(copies.empty());
      continue;
    }
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(wal), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("damaged"), std::string::npos) << errors_[0];
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(errors_[0].find(copies[0]), std::string::npos) << errors_[0];
    EXPECT_EQ(ReadAll(copies[0]), damaged);  // the journal as it was found, byte for byte
    // Said once: the next start finds a sound store.
    PrefStore again;
    EXPECT_TRUE(again.Open(path_));
    EXPECT_EQ(again.GetInt("after"), 1);
    EXPECT_EQ(errors_.size(), 1u) << AllErrors();
  }
}

}  // namespace
