#pragma once
// The desktop's folders for what a player keeps outside the game: pictures, and the
// game's own config folder.
#include <string>

namespace plat {

// The player's pictures folder: XDG_PICTURES_DIR from the user-dirs.dirs file of the config
// base ($XDG_CONFIG_HOME, else ~/.config), else ~/Pictures; without a home folder, the per-user
// data folder. No final slash.
std::string PicturesDir();
// Where screenshots go: <pictures>/<name of the game>, created on demand.
std::string ScreenshotDir();
// A screenshot file name for a moment: <name>-YYYYMMDD-HHMMSS.png, with -2, -3... when taken.
std::string NewScreenshotPath();
// The user's gamepad mappings (SDL's gamecontrollerdb.txt format), read when present:
// gamecontrollerdb.txt in the game's config folder (UserConfigDir).
std::string GamepadMappingsPath();

}  // namespace plat
