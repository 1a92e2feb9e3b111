/*
 * Works out per-user paths from the environment, falling back step by step, and puts screenshots
 * in a folder named after the game. A path from HOME, XDG_CONFIG_HOME or user-dirs.dirs counts
 * only when absolute. NewScreenshotPath builds on ScreenshotDir, which builds on PicturesDir, so
 * asking for a new name also tries to create the folder.
 */
#include "platform/core/user_dirs.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/core/app_identity.h"
#include "platform/core/paths.h"

namespace plat {
namespace fs = std::filesystem;

namespace {
std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? home : "";
}
fs::path ConfigBase() {
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/') return v;
  const std::string home = Home();
  return home.empty() ? fs::path() : fs::path(home) / ".config";
}
std::string GameName() { return App().name.empty() ? "game" : App().name; }

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs; "" when it is not there.
std::string PicturesFromUserDirs() {
  const fs::path base = ConfigBase();
  if (base.empty()) return "";
  std::ifstream in(base / "user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_PICTURES_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Only a leading $HOME is expanded: with HOME=/home/player, "$HOME/Pictures" becomes
    // /home/player/Pictures. Without a home the result is empty and PicturesDir falls back.
    if (v.rfind("$HOME", 0) == 0) {
      if (Home().empty()) return "";
      v = Home() + v.substr(5);
    }
    return !v.empty() && v[0] == '/' ? v : "";
  }
  return "";
}
}  // namespace

std::string PicturesDir() {
  if (std::string dir = PicturesFromUserDirs(); !dir.empty()) return dir;
  if (const std::string home = Home(); !home.empty()) return (fs::path(home) / "Pictures").string();
  std::string data = UserDataDir();
  if (!data.empty() && data.back() == '/') data.pop_back();
  return data;
}

std::string ScreenshotDir() {
  const fs::path dir = fs::path(PicturesDir()) / GameName();
  std::error_code ec;
  // A failed creation throws nothing here, and the path is returned all the same.
  fs::create_directories(dir, ec);
  return dir.string();
}

std::string NewScreenshotPath() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const fs::path dir = ScreenshotDir();
  const std::string stem = GameName() + "-" + stamp;
  fs::path path = dir / (stem + ".png");
  std::error_code ec;
  // The stamp goes down to the second, so another shot within it finds the first file and takes
  // -2.
  for (int n = 2; fs::exists(path, ec) && n < 1000; ++n) path = dir / (stem + "-" + std::to_string(n) + ".png");
  return path.string();
}

std::string GamepadMappingsPath() { return UserConfigDir() + "gamecontrollerdb.txt"; }

}  // namespace plat
