/*
 * Checks how preference keys are spelled and how they are read back from a real store file. The
 * fixture opens a store in a new temporary directory for each test, and the tests write to it and
 * query it directly or through the Prefs helpers. What they pin down is that a key's presence
 * carries meaning apart from its value.
 */
#include "run/prefs_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/diag/log.h"
#include "platform/store/prefs.h"

namespace {

TEST(PrefsKeys, FormedKeysAppendTheirSuffix) {
  EXPECT_EQ(Prefs::ScoreKey("DarkCastle"), "DarkCastle_Score");
  EXPECT_EQ(Prefs::ScoreKey("WarCamp"), "WarCamp_Score");
  EXPECT_EQ(Prefs::ScoreKey("Hell"), "Hell_Score");
  const char* owned[] = {"knight_Unlocked", "lizard_Unlocked", "wizard_Unlocked", "samurai_Unlocked",
                         "holypig_Unlocked"};
  for (size_t i = 0; i < Prefs::kCharacters.size(); ++i) EXPECT_EQ(Prefs::UnlockedKey(Prefs::kCharacters[i]), owned[i]);
}

class PrefsKeysStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/gloomrun_prefs_keys.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(store_.Open(dir_ + "/prefs.sqlite"));
  }
  void TearDown() override {
    store_.Close();
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  plat::PrefStore store_;
};

TEST_F(PrefsKeysStore, TextFlagsCountByPresence) {
  const std::string key = Prefs::UnlockedKey(Prefs::kSamurai);
  EXPECT_FALSE(Prefs::FlagSet(store_, key));
  store_.SetString(key, "false");
  EXPECT_TRUE(Prefs::FlagSet(store_, key));
  store_.SetString(key, "");
  EXPECT_TRUE(Prefs::FlagSet(store_, key));

  Prefs::SetFlag(store_, Prefs::kInitial);
  EXPECT_EQ(store_.GetString(Prefs::kInitial), "true");
  // Reopening the same path shows that the flags were kept in the file.
  store_.Close();
  ASSERT_TRUE(store_.Open(dir_ + "/prefs.sqlite"));
  EXPECT_TRUE(Prefs::FlagSet(store_, key));
  EXPECT_TRUE(Prefs::FlagSet(store_, Prefs::kInitial));
  EXPECT_FALSE(Prefs::FlagSet(store_, Prefs::kOpenedGame));
}

TEST_F(PrefsKeysStore, LevelHoldingZeroIsOpenAndAbsentIsLocked) {
  const std::string dark = Prefs::ScoreKey("DarkCastle"), hell = Prefs::ScoreKey("Hell");
  store_.SetInt(dark, 0);
  EXPECT_TRUE(store_.HasKey(dark));
  EXPECT_FALSE(store_.HasKey(hell));
  // The stored zero and the absent key read back alike, so only HasKey can tell an open level from
  // a locked one.
  EXPECT_EQ(store_.GetInt(dark), store_.GetInt(hell));
  // A fresh install: no coins, no equipped character, no tutorial hints.
  EXPECT_EQ(store_.GetInt(Prefs::kPlayerCoin), 0);
  EXPECT_EQ(store_.GetString(Prefs::kSelectedCharacter), "");
  EXPECT_NE(store_.GetInt(Prefs::kTutorialEnabled), 1);
}

}  // namespace
