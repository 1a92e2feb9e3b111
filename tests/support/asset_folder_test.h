#pragma once
// A test whose data folder is a fresh temporary folder of its own, with an empty engine and
// the error lines logged kept in `errors`.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace gloomtest {

class AssetFolderTest : public ::testing::Test {
 protected:
  // Call from SetUp: makes `folder` afresh with `subfolders` in it and points the game's data
  // folder there.
  void UseAssetFolder(const std::filesystem::path& folder, std::initializer_list<const char*> subfolders);
  void TearDown() override;
  // Writes `text` to `rel` inside the folder.
  void Write(const std::string& rel, const std::string& text);

  std::filesystem::path dir;
  std::vector<std::string> errors;
};

}  // namespace gloomtest
