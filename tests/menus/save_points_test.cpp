// A purchase and a daily-reward claim in the real menu scene, with the game ended right after
// each write to the store's files in turn, for the whole session (opening the store, the first
// start's defaults, the action, the claim's stamp, closing). A kill leaves the files exactly as
// the writes so far left them, so a copy taken right after each write is the store a killed game
// leaves behind; each copy is then opened as the next start would open it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/net/web.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"
#include "support/game_fixture.h"

namespace fs = std::filesystem;

namespace {

// A file system layer around SQLite's default one that, while it lives, copies the store's
// files (the main file and its journal) right after every write to either.
class WriteSnapshots {
 public:
  WriteSnapshots(const std::string& store, const fs::path& out) {
    store_ = store;
    out_ = out;
    count_ = 0;
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "gloomrun-write-snapshots";
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~WriteSnapshots() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  static int Count() { return count_; }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool ours;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static void Snapshot() {
    const fs::path dir = out_ / std::to_string(++count_);
    fs::create_directories(dir);
    std::error_code ec;
    for (const char* suffix : {"", "-wal"})
      if (fs::exists(store_ + suffix)) fs::copy_file(store_ + suffix, dir / ("prefs.sqlite" + std::string(suffix)), ec);
  }
  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
    File* f = reinterpret_cast<File*>(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const std::string n = name ? name : "";
    f->ours = n == store_ || n == store_ + "-wal";
    int rc = real_->xOpen(real_, name, f->real, flags, out);
    if (!f->real->pMethods) return rc;
    methods_ = *f->real->pMethods;
    methods_.xClose = [](sqlite3_file* x) { return Real(x)->pMethods->xClose(Real(x)); };
    methods_.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 o) { return Real(x)->pMethods->xRead(Real(x), b, n, o); };
    methods_.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 o) {
      const int r = Real(x)->pMethods->xWrite(Real(x), b, n, o);
      if (reinterpret_cast<File*>(x)->ours) Snapshot();
      return r;
    };
    methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) {
      const int r = Real(x)->pMethods->xTruncate(Real(x), n);
      if (reinterpret_cast<File*>(x)->ours) Snapshot();
      return r;
    };
    methods_.xSync = [](sqlite3_file* x, int fl) { return Real(x)->pMethods->xSync(Real(x), fl); };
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
    return rc;
  }
  static inline std::string store_;
  static inline fs::path out_;
  static inline int count_ = 0;
  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline sqlite3_io_methods methods_{};
};

class SavePointsTest : public gloomtest::GameFixture {
 protected:
  static plat::PrefStore& Store() { return plat::PrefStore::Instance(); }

  // Runs `session` on a store that holds `coins` from an earlier session, copying the store
  // after each of its writes; returns the folders of the copies.
  std::vector<fs::path> Session(int coins, const std::function<void()>& session) {
    const std::string path = (temp / "kept.sqlite").string();
    Store().Open(path);
    Store().SetString("Opened_Game", "true");
    Store().SetInt("Player_Coin", coins);
    Store().Close();
    std::vector<fs::path> out;
    {
      WriteSnapshots snapshots(path, temp / "after");
      Store().Open(path);
      EXPECT_TRUE(plat::Eng().LoadSceneNow("MainMenu")) << LogText();
      Frames(2);
      session();
      plat::Eng().Reset();
      Store().Close();
      for (int i = 1; i <= WriteSnapshots::Count(); ++i) out.push_back(temp / "after" / std::to_string(i));
    }
    return out;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      plat::Http::WaitFinished(5);
      plat::Eng().Step();
    }
  }
  // The store a killed game left in `dir`, as the next start opens it.
  struct Left {
    int coins = 0;
    bool lizard = false, initial = false;
    std::string selected, timer;
    int date = 0;
  };
  Left Reopen(const fs::path& dir) {
    plat::PrefStore store;
    EXPECT_TRUE(store.Open((dir / "prefs.sqlite").string())) << dir;
    Left l{store.GetInt("Player_Coin"), store.HasKey("lizard_Unlocked"), store.HasKey("Initial"),
           store.GetString("Selected_Character"), store.GetString("_timer"), store.GetInt("_date")};
    store.Close();
    return l;
  }
};

TEST_F(SavePointsTest, APurchaseIsWholeOrAbsentAfterAKillAtAnyWrite) {
  const std::vector<fs::path> points = Session(900, [] {
    ASSERT_TRUE(plat::UI::Press("CharacterSelect_Button"));
    Frames(1);
    ASSERT_TRUE(plat::UI::Press("UnlockButton", "lizard"));
    Frames(2);
  });
  const int price = 900 - Store().GetInt("Player_Coin");
  ASSERT_GT(price, 0) << "the lizard was bought";
  ASSERT_GT(points.size(), 3u);
  int bought = 0;
  for (const fs::path& p : points) {
    SCOPED_TRACE("killed after write " + p.filename().string() + " of " + std::to_string(points.size()));
    const Left l = Reopen(p);
    if (l.lizard) {
      ++bought;
      EXPECT_EQ(l.coins, 900 - price) << "the hero is there, so the price was taken";
    } else {
      EXPECT_EQ(l.coins, 900) << "no hero, so no coins taken";
    }
    if (l.initial) {
      EXPECT_EQ(l.selected, "knight") << "the first start's hero goes with its marker";
    }
  }
  EXPECT_GT(bought, 0);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(SavePointsTest, AClaimIsWholeOrAbsentAfterAKillAtAnyWrite) {
  const std::vector<fs::path> points = Session(100, [] {
    ASSERT_TRUE(plat::UI::Press("StorePage_Button"));
    Frames(2);
    ASSERT_TRUE(plat::UI::Press("RewardClicked"));
    Frames(4);  // the claim's check stamps it with the web time
  });
  const int reward = Store().GetInt("Player_Coin") - 100;
  ASSERT_GT(reward, 0) << "the reward was claimed";
  ASSERT_NE(Store().GetString("_timer"), "Standby") << "and stamped";
  int claimed = 0;
  for (const fs::path& p : points) {
    SCOPED_TRACE("killed after write " + p.filename().string() + " of " + std::to_string(points.size()));
    const Left l = Reopen(p);
    if (l.timer.empty()) {
      EXPECT_EQ(l.coins, 100) << "no claim saved, so no coins given";
      continue;
    }
    ++claimed;
    EXPECT_EQ(l.coins, 100 + reward) << "a saved claim has its coins";
    if (l.timer != "Standby") {
      EXPECT_GT(l.date, 20000000) << "a stamped claim has its date";
    }
  }
  EXPECT_GT(claimed, 0);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

}  // namespace
