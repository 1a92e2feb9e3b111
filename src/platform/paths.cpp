/*
 * Looks for the data folder among several candidates anew on each call, so the executable path has
 * to be set before the first lookup if folders near the executable are to count.
 */
#include "platform/paths.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace plat {
namespace {
std::string g_exe;
}

void SetExecutablePath(const std::string& argv0) { g_exe = argv0; }

std::string AssetsDir() {
  if (const char* env = std::getenv("GLOOMRUN_ASSETS"); env && *env) return env;
  std::error_code ec;
  fs::path exe = g_exe.empty() ? fs::path() : fs::weakly_canonical(fs::path(g_exe), ec);
  if (!exe.empty()) {
    fs::path beside = exe.parent_path() / "assets";
    if (fs::is_directory(beside, ec)) return beside.string();
    // For /usr/bin/game the folder tried above is /usr/bin/assets, and this one is
    // /usr/share/gloomrun.
    fs::path installed = exe.parent_path().parent_path() / "share" / "gloomrun";
    if (fs::is_directory(installed, ec)) return installed.string();
  }
#ifdef GLOOMRUN_INSTALLED_DATA
  if (fs::is_directory(GLOOMRUN_INSTALLED_DATA, ec)) return GLOOMRUN_INSTALLED_DATA;
#endif
  return "assets";
}

std::string AssetPath(const std::string& relative) { return (fs::path(AssetsDir()) / relative).string(); }

std::string UserDataDir() {
  char* p = SDL_GetPrefPath("Gloomrun", "gloomrun");
  // SDL gives null on failure; the working directory then serves, and SDL_free accepts null.
  std::string dir = p ? p : "./";
  SDL_free(p);
  return dir;
}

}  // namespace plat
