#pragma once
// The state of one instantiation from data: the file it comes from, the objects made so far,
// the references waiting for the load to end, and the errors found.
#include <string>
#include <vector>

#include "platform/core/ref.h"

namespace plat {

class Object;

struct LoadContext {
  std::string file;
  Object* root = nullptr;                 // root of this file's objects ("." in paths)
  std::vector<Object*> top_level;         // a scene's top-level objects
  struct PendingRef {
    Ref<Object>* slot;
    std::vector<Ref<Object>>* list;
    std::string path;
    std::string where;
    Object* owner;
  };
  std::vector<PendingRef> refs;
  std::vector<std::string> errors;
};

}  // namespace plat
