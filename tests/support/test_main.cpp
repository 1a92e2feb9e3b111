// The test program's start: the component lists are registered once, as the game does at its
// start, before any test runs.
#include <gtest/gtest.h>

#include "app/components.h"
#include "platform/core/registry.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  RegisterAllComponents(plat::Registry::Get());
  return RUN_ALL_TESTS();
}
