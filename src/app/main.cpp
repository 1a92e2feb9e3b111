// Gloomrun: a side-scrolling dungeon run.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/identity.h"
#include "app/options.h"
#include "platform/core/paths.h"

int main(int argc, char** argv) {
  plat::SetAppIdentity(GameIdentity());
  plat::SetExecutablePath(argc > 0 ? argv[0] : "");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "gloomrun: %s (try gloomrun --help)\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (options->version) {
    std::fputs(VersionText(), stdout);
    return 0;
  }
  // On the heap: in a browser the frame loop outlives main(), which it leaves at once.
  auto game = std::make_unique<Game>(*options);
  return game->Run();
}
