/*
 * Keeps one identity, default-built on first use; setting it overwrites the object that earlier
 * references still see.
 */
#include "platform/core/app_identity.h"

#include <utility>

namespace plat {
namespace {
AppIdentity& Current() {
  static AppIdentity identity;
  return identity;
}
}  // namespace

void SetAppIdentity(AppIdentity identity) { Current() = std::move(identity); }

const AppIdentity& App() { return Current(); }

}  // namespace plat
