/*
 * Works out which folder data is read from and where the user's own files go. Reads pass through
 * AssetPath, which joins a name to AssetsDir: an environment override, then a search around the
 * program's folder, then the plain folder name. The user's folders come from SDL or the XDG
 * variables. SetExecutablePath has to be called before anything first asks for ExecutableDir,
 * whose answer is kept.
 */
#include "platform/core/paths.h"

#include "platform/core/app_identity.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace plat {
namespace {
std::string g_exe;
}

void SetExecutablePath(const std::string& argv0) { g_exe = argv0; }

std::string ExecutableDir() {
  // The program does not move while it runs: asked once.
  static const std::string dir = [] {
    if (char* base = SDL_GetBasePath()) {
      std::string found = base;
      SDL_free(base);
      if (!found.empty()) return found;
    }
    // A bare command name was found through PATH and says nothing about the folder; canonical
    // would wrongly resolve it against the working directory.
    if (g_exe.find('/') == std::string::npos) return std::string();
    std::error_code ec;
    const fs::path exe = fs::canonical(fs::path(g_exe), ec);
    // Joining "" leaves a trailing separator, as SDL's base path has.
    return ec ? std::string() : (exe.parent_path() / "").string();
  }();
  return dir;
}

// Tries the folder beside the program, then the share folder next to it, then the fixed installed
// path: from "/usr/games/" the second is "/usr/share/<name>". An empty result means none exists.
std::string FindDataDir(const std::string& exe_dir) {
  const AppIdentity& app = App();
  std::error_code ec;
  if (!exe_dir.empty()) {
    fs::path dir = fs::path(exe_dir).lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();  // "/usr/games/" is the folder "/usr/games"
    const fs::path beside = dir / app.data_folder;
    if (fs::is_directory(beside, ec)) return beside.string();
    if (!app.name.empty()) {
      const fs::path installed = dir.parent_path() / "share" / app.name;
      if (fs::is_directory(installed, ec)) return installed.string();
    }
  }
  if (!app.installed_data.empty() && fs::is_directory(app.installed_data, ec)) return app.installed_data;
  return "";
}

std::string AssetsDir() {
  const AppIdentity& app = App();
  if (!app.assets_env.empty()) {
    // A variable set to nothing counts as unset. Any other value is taken without checking that
    // the folder exists.
    if (const char* env = std::getenv(app.assets_env.c_str()); env && *env) return env;
  }
  const std::string found = FindDataDir(ExecutableDir());
  // The fallback is the bare name, so it is relative to the working directory.
  return found.empty() ? app.data_folder : found;
}

// The folder is looked up anew on each call. An absolute `relative` replaces it altogether, as `/`
// does for paths.
std::string AssetPath(const std::string& relative) { return (fs::path(AssetsDir()) / relative).string(); }

std::string ScenesDir() { return AssetPath(App().layout.scenes); }
std::string ScenePath(const std::string& name) { return AssetPath(App().layout.scenes + "/" + name + ".json"); }
std::string TemplatePath(const std::string& name) { return AssetPath(App().layout.templates + "/" + name + ".json"); }
std::string ChunkPath(const std::string& name) { return AssetPath(App().layout.chunks + "/" + name + ".tmj"); }

std::string UserDataDir() {
  const AppIdentity& app = App();
  char* p = SDL_GetPrefPath(app.organisation.c_str(), app.name.c_str());
  // SDL returns null when it has no folder to give; files then go to the working directory.
  std::string dir = p ? p : "./";
  SDL_free(p);
  return dir;
}

namespace {
std::string XdgDir(const char* variable, const char* fallback_under_home) {
  const AppIdentity& app = App();
  fs::path base;
  // Only absolute values count; a relative one is passed over. With HOME "/home/me" and no
  // variable, the config folder is "/home/me/.config/<name>/".
  if (const char* v = std::getenv(variable); v && *v == '/') base = v;
  else if (const char* home = std::getenv("HOME"); home && *home == '/') base = fs::path(home) / fallback_under_home;
  else return UserDataDir();
  const fs::path dir = base / (app.name.empty() ? "app" : app.name);
  std::error_code ec;
  // With `ec` a failure does not throw, and the path is returned either way.
  fs::create_directories(dir, ec);
  return (dir / "").string();
}
}  // namespace

std::string UserStateDir() { return XdgDir("XDG_STATE_HOME", ".local/state"); }
std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }

}  // namespace plat
