/*
 * Gives a test its own data folder by wiping and rebuilding it, pointing GLOOMRUN_ASSETS there and
 * resetting the engine, all of which TearDown undoes.
 */
#include "asset_folder_test.h"

#include <cstdlib>
#include <fstream>

#include "app/identity.h"
#include "error_capture.h"
#include "platform/core/engine.h"

namespace fs = std::filesystem;

namespace gloomtest {

void AssetFolderTest::UseAssetFolder(const fs::path& folder, std::initializer_list<const char*> subfolders) {
  dir = folder;
  plat::SetAppIdentity(GameIdentity());
  fs::remove_all(dir);
  for (const char* sub : subfolders) fs::create_directories(dir / sub);
  setenv("GLOOMRUN_ASSETS", dir.c_str(), 1);
  plat::Eng().Reset();
  CaptureErrors(errors);
}

void AssetFolderTest::TearDown() {
  plat::Eng().Reset();
  StopCapturingErrors();
  unsetenv("GLOOMRUN_ASSETS");
  fs::remove_all(dir);
}

// The temporary stream closes the file as the statement ends; its parent folder must already
// exist.
void AssetFolderTest::Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

}  // namespace gloomtest
