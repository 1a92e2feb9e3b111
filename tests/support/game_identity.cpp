// Every test program runs as the game: its identity is set before the first test and again by each
// fixture, so a test that runs as another application cannot leak into the next one.
#include <gtest/gtest.h>

#include "app/identity.h"

namespace {

class GameIdentityEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { plat::SetAppIdentity(GameIdentity()); }
};

[[maybe_unused]] ::testing::Environment* const g_game_identity =
    ::testing::AddGlobalTestEnvironment(new GameIdentityEnvironment);

}  // namespace
