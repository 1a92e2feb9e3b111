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

std::string AssetsDir() {
  const AppIdentity& app = App();
  if (!app.assets_env.empty()) {
    if (const char* env = std::getenv(app.assets_env.c_str()); env && *env) return env;
  }
  std::error_code ec;
  fs::path exe = g_exe.empty() ? fs::path() : fs::weakly_canonical(fs::path(g_exe), ec);
  if (!exe.empty()) {
    fs::path beside = exe.parent_path() / app.data_folder;
    if (fs::is_directory(beside, ec)) return beside.string();
    if (!app.name.empty()) {
      fs::path installed = exe.parent_path().parent_path() / "share" / app.name;
      if (fs::is_directory(installed, ec)) return installed.string();
    }
  }
  if (!app.installed_data.empty() && fs::is_directory(app.installed_data, ec)) return app.installed_data;
  return app.data_folder;
}

std::string AssetPath(const std::string& relative) { return (fs::path(AssetsDir()) / relative).string(); }

std::string ScenesDir() { return AssetPath(App().layout.scenes); }
std::string ScenePath(const std::string& name) { return AssetPath(App().layout.scenes + "/" + name + ".json"); }
std::string TemplatePath(const std::string& name) { return AssetPath(App().layout.templates + "/" + name + ".json"); }
std::string ChunkPath(const std::string& name) { return AssetPath(App().layout.chunks + "/" + name + ".tmj"); }

std::string UserDataDir() {
  const AppIdentity& app = App();
  char* p = SDL_GetPrefPath(app.organisation.c_str(), app.name.c_str());
  std::string dir = p ? p : "./";
  SDL_free(p);
  return dir;
}

}  // namespace plat
