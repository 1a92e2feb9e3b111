// The component registry: the types that scene and template files name, each with its factory.
#include <memory>
#include <string>

#include "platform/core/registry.h"

namespace plat {

Registry& Registry::Get() {
  static Registry r;
  return r;
}

std::unique_ptr<Component> Registry::Create(const std::string& type) const {
  auto it = factories_.find(type);
  return it == factories_.end() ? nullptr : it->second();
}

const Registry::Factory* Registry::Find(const std::string& type) const {
  auto it = factories_.find(type);
  return it == factories_.end() ? nullptr : &it->second;
}

}  // namespace plat
