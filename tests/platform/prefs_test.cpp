/*
 * Runs PrefStore against real files in a fresh temporary folder per test and checks what it
 * returns, what reaches the disk and what it reports. The fixture gathers error-level log
 * messages, so a test can require silence or an exact number of reports. Peek reads or changes the
 * same database through its own SQLite connection, which keeps the checks on stored rows
 * independent of the store's in-memory values. Later tests damage the file, hold its write lock or
 * take away permissions, then check whether the old file is kept in place or set aside. Most of
 * them open the store again at the end, because only a new instance shows what was really saved.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/log.h"
#include "platform/trace.h"

namespace fs = std::filesystem;
using plat::PrefStore;

namespace {

// A file that cannot be opened gives an empty string, not a failure, so callers that care check
// the size or compare contents.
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

// Gives -1 when the file is missing, which keeps "no file" apart from "empty file" (0). The
// checkpoint test depends on that difference.
long long SizeOf(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : (long long)n;
}

// A second, independent connection to the store file, as any SQLite client would open it.
struct Peek {
  sqlite3* db = nullptr;
  // Opened without the create flag, so peeking at a missing store fails instead of leaving a new
  // empty database there.
  explicit Peek(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr); }
  ~Peek() { sqlite3_close(db); }
  // First column of the first row of SQL (one optional text parameter), or "<none>".
  std::string One(const std::string& sql, const std::string& param = "", bool bind = false) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    // A statement that does not compile comes back as text, so a failed comparison prints SQLite's
    // own message.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error " + std::string(sqlite3_errmsg(db)) + ">";
    // The byte count is passed along, so a key is not cut at an embedded NUL.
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
    // mkdtemp fills in the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // mkdtemp creates the folder with mode 0700. Others need to pass through it once
    // AsOrdinaryUser has given up root.
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/prefs.sqlite";
    plat::SetLogToStderr(false);
    // The listener holds a pointer to this fixture, so TearDown has to remove it before the
    // fixture is destroyed.
    plat::SetLogListener([this](plat::LogLevel level, std::string_view msg) {
      if (level == plat::LogLevel::Error) errors_.emplace_back(msg);
    });
  }
  void TearDown() override {
    plat::SetLogListener(nullptr);
    plat::SetLogToStderr(true);
    std::error_code ec;
    // Some tests leave files or folders with no write or read bits. Modes are restored first so
    // that remove_all can empty the tree.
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
    // Directory iteration has no fixed order, so the names are sorted to give the same result on
    // each run.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string AllErrors() const {
    std::string all;
    for (auto& e : errors_) all += e + "\n";
    return all;
  }

  std::string dir_, path_;
  // Error-level messages in order of arrival. Tests that loop over cases clear it so that the
  // count belongs to one case.
  std::vector<std::string> errors_;
};

// The two forms are not converted into each other: the text "12" reads as 0 through GetInt, and
// the number 7 reads as "" through GetString. Such a mismatch counts as an ordinary default and
// logs no error.
TEST_F(PrefStoreTest, AbsentKeysAndOtherFormsReadDefaults) {
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(store.Path(), path_);
  EXPECT_FALSE(store.HasKey("Player_Coin"));
  EXPECT_EQ(store.GetInt("Player_Coin"), 0);
  EXPECT_EQ(store.GetString("Selected_Character"), "");

  store.SetString("text", "12");
  store.SetInt("number", 7);
  EXPECT_EQ(store.GetInt("text"), 0);
  EXPECT_EQ(store.GetString("number"), "");
  EXPECT_TRUE(store.HasKey("text"));
  // Keys are case-sensitive.
  EXPECT_FALSE(store.HasKey("NUMBER"));
  EXPECT_TRUE(errors_.empty()) << AllErrors();
}

TEST_F(PrefStoreTest, FileHoldsOneTableWithValuesInTheirForm) {
  const std::string hostile = "x'); DROP TABLE prefs; --";
  // The length 3 is needed, because building the string from the literal alone would stop at the
  // NUL and keep only "a".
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
    // Nine sets but eight rows, since "switch" was set twice and its second form took over the
    // same row.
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
  // The integer 1 stored first must be gone, not hidden behind the text that replaced it.
  EXPECT_EQ(again.GetInt("switch"), 0);
  EXPECT_TRUE(errors_.empty()) << AllErrors();
}

// Uses the size of the -wal file to detect writes: a commit appends frames to it, so an equal size
// after repeated sets means nothing was committed.
TEST_F(PrefStoreTest, UnchangedSetWritesNothingAndTracesNothing) {
  const std::string trace = dir_ + "/trace.jsonl";
  ASSERT_TRUE(plat::Trace::Open(trace));
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 5);
    store.SetString("Selected_Character", "wizard");
    const long long wal = SizeOf(path_ + "-wal");
    ASSERT_GT(wal, 0);
    store.SetInt("Player_Coin", 5);
    store.SetString("Selected_Character", "wizard");
    EXPECT_EQ(SizeOf(path_ + "-wal"), wal);
    // Same digits in the other form is a change.
    store.SetString("Player_Coin", "5");
    EXPECT_GT(SizeOf(path_ + "-wal"), wal);
  }
  plat::Trace::Close();
  std::vector<nlohmann::json> lines;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line);
    if (j["kind"] == "pref") lines.push_back(j);
  }
  // Five sets were made, but the two repeats leave no trace line. The remaining three carry 5,
  // "wizard" and "5", with number and text kept apart in the JSON.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["key"], "Player_Coin");
  EXPECT_EQ(lines[0]["value"], 5);
  EXPECT_EQ(lines[1]["value"], "wizard");
  EXPECT_EQ(lines[2]["value"], "5");
}

TEST_F(PrefStoreTest, CheckpointEmptiesTheWalIntoTheFile) {
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  // Past SQLite's automatic checkpoint threshold of 1000 pages: none may run inside a set.
  for (int i = 1; i <= 1200; ++i) store.SetInt("Player_Coin", i);
  // Had a checkpoint run at 1000 pages, later commits would have started again at the front of the
  // WAL and the file would have stayed near 1000 frames, about 4.1 MB. 1200 pages of 4096 bytes
  // are 4,915,200, so passing that shows the log only grew.
  EXPECT_GT(SizeOf(path_ + "-wal"), 1200 * 4096);
  store.Checkpoint();
  // Zero and not -1: the checkpoint truncates the WAL but leaves the file there while the store is
  // open.
  EXPECT_EQ(SizeOf(path_ + "-wal"), 0);
  store.SetInt("Player_Coin", 1201);
  store.Close();
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  // The main file alone now holds everything.
  std::string copy = dir_ + "/copy.sqlite";
  // Copied without any -wal beside it, so a value still waiting in the log would be missing from
  // the copy.
  fs::copy_file(path_, copy);
  Peek peek(copy);
  EXPECT_EQ(peek.ValueOf("Player_Coin"), "1201");
}

// The store is created and closed before the fork, so no SQLite connection is carried into the
// child, which opens its own.
TEST_F(PrefStoreTest, SetsSurviveSigkillRightAfterReturn) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 1);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PrefStore store;
    store.Open(path_);
    store.SetInt("Player_Coin", 4242);
    store.SetString("Selected_Character", "samurai");
    // SIGKILL cannot be caught, so no destructor, Close or checkpoint runs in the child. What the
    // parent reads later was saved by the sets themselves.
    kill(getpid(), SIGKILL);
    // Reached only if the kill fails. The normal exit then fails the parent's check for death by
    // signal.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(store.GetInt("Player_Coin"), 4242);
  EXPECT_EQ(store.GetString("Selected_Character"), "samurai");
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
    // Four values the store does not write itself: 1099511627776 is 2 to the power 40 and does not
    // fit an int, and the others are a real, a blob and a NULL.
    ASSERT_EQ(peek.Exec("INSERT INTO prefs VALUES('big', 1099511627776), ('real', 2.5), ('blob', x'00ff'), "
                        "('null', NULL)"),
              SQLITE_OK);
  }
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(store.GetInt("keep"), 3);
  for (const char* key : {"big", "real", "blob", "null"}) EXPECT_FALSE(store.HasKey(key)) << key;
  // One report for each of the four foreign values. The valid "keep" row beside them still loads
  // and adds none.
  EXPECT_EQ(errors_.size(), 4u) << AllErrors();
  // Writing one of them replaces the foreign value.
  store.SetInt("big", 9);
  Peek peek(path_);
  EXPECT_EQ(peek.TypeOf("big"), "integer");
  EXPECT_EQ(peek.ValueOf("big"), "9");
}

TEST_F(PrefStoreTest, SetBlockedByAnotherWriterIsKeptAndSavedWithTheNextChange) {
  PrefStore store;
  ASSERT_TRUE(store.Open(path_));
  store.SetInt("Player_Coin", 1);
  Peek other(path_);
  // Takes SQLite's single write lock and holds it until COMMIT, so the store's next two sets
  // cannot reach the file.
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  store.SetInt("Player_Coin", 2);
  store.SetInt("Tutorial_Enabled", 1);
  EXPECT_EQ(store.GetInt("Player_Coin"), 2);
  ASSERT_EQ(errors_.size(), 1u) << AllErrors();  // reported once, not per set
  EXPECT_NE(errors_[0].find(path_), std::string::npos);
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  // This set has to carry the two earlier ones with it. Without that, the file would still hold
  // Player_Coin 1 and no Tutorial_Enabled.
  store.SetInt("Sound_Toggle", 1);
  EXPECT_EQ(other.ValueOf("Player_Coin"), "2");
  EXPECT_EQ(other.ValueOf("Tutorial_Enabled"), "1");
  EXPECT_EQ(other.ValueOf("Sound_Toggle"), "1");
}

TEST_F(PrefStoreTest, SetsWhileClosedGoIntoTheNextStoreOpened) {
  PrefStore store;
  store.SetInt("Player_Coin", 30);
  EXPECT_EQ(store.GetInt("Player_Coin"), 30);
  store.SetInt("Player_Coin", 31);
  // Two sets on a closed store give one report. The values wait in memory, and the later one, 31,
  // is what Open saves.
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

// The generator starts from a fixed seed, so the bytes are the same on each run and a failure can
// be repeated. Unsigned arithmetic wraps around by definition, which the multiplication relies on.
std::string Garbage(size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  for (char& c : s) c = char((x = x * 1103515245 + 12345) >> 16);
  return s;
}

// Replaces the file at P with a new database made by SQL.
void MakeDb(const std::string& p, const char* sql) {
  // Without the removal, sqlite3_open would open the good store and the SQL would run against its
  // existing prefs table.
  fs::remove(p);
  sqlite3* db = nullptr;
  sqlite3_open(p.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The cases fail at different depths. 60 bytes is shorter than SQLite's 100-byte header, and 4096
// + 700 cuts the file off within its second page. The last two are sound SQLite databases with the
// wrong schema, which must be treated as damaged as well.
const Damage kDamages[] = {
    {"truncated inside the header", [](const std::string& p) { fs::resize_file(p, 60); }, false},
    {"truncated after the first page", [](const std::string& p) { fs::resize_file(p, 4096 + 700); }, false},
    {"garbage bytes", [](const std::string& p) { WriteAll(p, Garbage(8192)); }, true},
    {"a page overwritten",
     [](const std::string& p) {
       std::string bytes = ReadAll(p);
       ASSERT_GE(bytes.size(), 2 * 4096u);
       // Overwrites bytes 4096 to 8191 and leaves the first 4096, with the database header, as
       // they were. Looking at the header alone would not reveal this damage.
       std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\xff');
       WriteAll(p, bytes);
     },
     false},
    {"a folder in its place",
     [](const std::string& p) {
       fs::remove(p);
       fs::create_directory(p);
       WriteAll(p + "/inside", "x");
     },
     false},
    {"other tables only",
     [](const std::string& p) { MakeDb(p, "CREATE TABLE settings(a, b); INSERT INTO settings VALUES(1, 2)"); },
     false},
    {"prefs table with other columns",
     [](const std::string& p) {
       // The row uses a real key on purpose: the test later requires that Player_Coin is absent
       // from the replacement store.
       MakeDb(p, "CREATE TABLE prefs(name, data, extra); INSERT INTO prefs VALUES('Player_Coin', 5, 0)");
     },
     false},
};

TEST_F(PrefStoreTest, DamagedStoreIsSetAsideReportedAndReplaced) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    std::error_code ec;
    // Removes what the previous case set aside, otherwise the count of set-aside files would grow
    // from case to case.
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
    errors_.clear();
    {
      PrefStore store;
      ASSERT_TRUE(store.Open(path_));
      store.SetInt("Player_Coin", 77);
      // The filler values alone take 200 * 40 = 8000 bytes, more than one 4096-byte page. The
      // cases that cut or overwrite the second page need it to exist.
      for (int i = 0; i < 200; ++i) store.SetString("filler" + std::to_string(i), std::string(40, 'f'));
    }
    damage.apply(path_);
    if (damage.with_wal_and_shm) {
      // Recognisable text stands in for real side files, so the checks below can tell that they
      // were moved and not rebuilt or dropped.
      WriteAll(path_ + "-wal", "stale wal");
      WriteAll(path_ + "-shm", "stale shm");
    }
    const bool was_folder = fs::is_directory(path_);
    // Read before Open, which moves the file away from this path.
    const std::string before = was_folder ? "" : ReadAll(path_);

    PrefStore store;
    EXPECT_TRUE(store.Open(path_));
    ASSERT_EQ(errors_.size(), 1u) << AllErrors();
    EXPECT_NE(errors_[0].find(path_), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("damaged"), std::string::npos) << errors_[0];

    // The file itself, plus any -wal and -shm beside it under the same new name.
    std::vector<std::string> aside, files;
    for (auto& a : SetAside()) {
      files.push_back(fs::path(a).filename().string());
      // SetAside also returns the side files, since they share the prefix. Filtering them out
      // leaves the single main file or folder.
      if (!a.ends_with("-wal") && !a.ends_with("-shm")) aside.push_back(a);
    }
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(files);
    EXPECT_NE(errors_[0].find(aside[0]), std::string::npos) << errors_[0];
    if (was_folder) {
      EXPECT_TRUE(fs::exists(aside[0] + "/inside"));
    } else {
      EXPECT_EQ(ReadAll(aside[0]), before);  // kept as it was, byte for byte
    }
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
    // Still the one report from the first Open: using and reopening the replacement store must add
    // no more.
    EXPECT_EQ(errors_.size(), 1u) << AllErrors();
  }
}

// Permission bits do not stop root; run the body as an ordinary user when the tests are root.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (geteuid() != 0) {
      ok_ = true;
      return;
    }
    // The group goes first, because changing it needs the root rights that seteuid gives up. Only
    // the effective ids change, so the destructor can still return to root.
    ok_ = setegid(65534) == 0 && seteuid(65534) == 0;
    switched_ = ok_;
  }
  ~AsOrdinaryUser() {
    if (switched_) {
      // Restored in the opposite order, user before group, for the same reason. If it fails, the
      // process stops, because later tests would otherwise run under the wrong user.
      if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  // Set only when the constructor changed ids, so a run that began as an ordinary user restores
  // nothing.
  bool switched_ = false;
};

struct NoWrite {
  const char* name;
  mode_t folder_mode;
  mode_t file_mode;  // 0: no file
  bool readable;     // the earlier values can still be read
};

// A store that cannot be written stays where it is and is not set aside. Open returns false, but
// values that can be read are loaded, and new ones last as long as the object.
TEST_F(PrefStoreTest, UnwritableStoreKeepsValuesInMemoryAndSaysSoOnce) {
  // In the second case the file itself is writable, but SQLite must create the -wal file beside
  // it, and the folder's mode 0555 forbids that.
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
    // Undoes the read-only mode left by a failed earlier case, which would block remove_all. On
    // the first pass the folder does not exist and the call has no effect.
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
      // Declared before the store, so it is destroyed after it and the store is closed while root
      // rights are still dropped.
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
    // Open, six sets, Checkpoint and Close together must produce a single report.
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

// In contrast to a read-only store, one that cannot be read is moved away and replaced, so Open
// succeeds and new values persist.
TEST_F(PrefStoreTest, UnreadableStoreIsSetAside) {
  {
    PrefStore store;
    ASSERT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 8);
  }
  // Renaming a file and creating a new one need write permission on the folder, not on the file,
  // so the ordinary user can still replace a file of mode 0.
  chmod(dir_.c_str(), 0777);
  chmod(path_.c_str(), 0);
  {
    AsOrdinaryUser user;
    if (!user.ok()) GTEST_SKIP() << "cannot drop root rights to test permissions";
    PrefStore store;
    EXPECT_TRUE(store.Open(path_));
    store.SetInt("Player_Coin", 9);
    store.Close();
    PrefStore again;
    EXPECT_TRUE(again.Open(path_));
    EXPECT_EQ(again.GetInt("Player_Coin"), 9);
  }
  ASSERT_EQ(errors_.size(), 1u) << AllErrors();
  EXPECT_NE(errors_[0].find("cannot be read"), std::string::npos) << errors_[0];
  ASSERT_EQ(SetAside().size(), 1u);
}

}  // namespace
