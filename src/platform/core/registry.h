#pragma once
// The component registry: the type names that scene and template files may use, each with the
// factory that makes one. It is filled at start-up from two explicit lists, one per layer
// (RegisterEngineComponents in platform/components.h, the game's in app/components.h).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/object.h"

namespace plat {

class Registry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  static Registry& Get();
  void Register(const std::string& type, Factory f) { factories_[type] = std::move(f); }
  // Registers T under the name data files use for it.
  template <class T>
  void Add(const std::string& type) {
    Register(type, [] { return std::unique_ptr<Component>(new T()); });
  }
  std::unique_ptr<Component> Create(const std::string& type) const;
  // The factory of a type, or nullptr; it stays valid while the registry lives.
  const Factory* Find(const std::string& type) const;
  bool Has(const std::string& type) const { return factories_.count(type) != 0; }

 private:
  std::map<std::string, Factory> factories_;
};

}  // namespace plat
