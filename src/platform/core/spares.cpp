// Spares: templates built ahead between frames, detached from the engine, and adopted by their
// next placement (see SceneLoader::KeepSpare).
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_loader.h"

namespace plat {

namespace {
// Objects built for spares between two frames: a chunk of a few hundred cells is ready in
// under a second, and no frame pays more than a tenth of a millisecond or so for it.
constexpr size_t kSpareObjectsPerFrame = 32;
// Frames without building after a scene load or a chunk's placement: the next physics step
// pairs the new colliders, and the chunk's fill follows a few frames later.
constexpr int kSpareRestFrames = 10;
}  // namespace

void SceneLoader::KeepSpare(const std::string& name) {
  if (name.empty()) return;
  for (auto& spare : spares_)
    if (spare->name == name) return;
  auto spare = std::make_unique<Spare>();
  spare->name = name;
  spares_.push_back(std::move(spare));
}

bool SceneLoader::SpareReady(const std::string& name) const {
  for (auto& spare : spares_)
    if (spare->name == name) return spare->ready;
  return false;
}

void SceneLoader::DropSpares() {
  spares_.clear();
  spare_rest_ = kSpareRestFrames;
}

void SceneLoader::NotePlacement(const std::string& name) {
  for (auto& spare : spares_)
    if (spare->name == name) spare_rest_ = kSpareRestFrames;
}

void SceneLoader::BuildSpares() {
  if (spare_rest_ > 0) {
    --spare_rest_;
    return;
  }
  size_t budget = kSpareObjectsPerFrame;
  for (auto& spare : spares_) {
    if (spare->ready || spare->broken) continue;
    if (!spare->blueprint) {
      // Only once the template is prepared (the reading ahead brings it): a frame reads no file
      // for a spare.
      auto it = blueprints_.find(spare->name);
      if (it == blueprints_.end()) continue;
      if (it->second->HasErrors()) {
        spare->broken = true;
        continue;
      }
      spare->blueprint = it->second;
    }
    ContinueSpare(*spare, budget);
    if (budget == 0) return;
  }
}

// An object of a spare: in its tree, held by the spare, unknown to the engine.
Object* SceneLoader::NewSpareObject(const std::string& name, Object* parent) {
  spare_->objects.push_back(std::make_unique<Object>(name));
  Object* obj = spare_->objects.back().get();
  if (parent) {
    obj->parent_ = parent;
    parent->children_.push_back(obj);
  }
  return obj;
}

// Builds on, object by object in the order Build goes (each object, then its children), until
// `budget` objects are made or the spare is complete.
void SceneLoader::ContinueSpare(Spare& spare, size_t& budget) {
  spare_ = &spare;
  const size_t before = spare.objects.size();
  if (!spare.root) {
    const Blueprint& bp = *spare.blueprint;
    if (bp.kind == Blueprint::Kind::kObject) {
      spare.root = BuildObject(bp, spare.ctx, nullptr);
      spare.open.push_back({&bp, spare.root, 0});
    } else {
      spare.root = Build(bp, spare.ctx, nullptr);  // a template that is one instance: at once
    }
  }
  while (!spare.open.empty() && spare.objects.size() - before < budget) {
    Spare::Open& top = spare.open.back();
    if (top.next_child == top.bp->children.size()) {
      const std::vector<std::string>& late = top.bp->late_errors;
      spare.ctx.errors.insert(spare.ctx.errors.end(), late.begin(), late.end());
      spare.open.pop_back();
      continue;
    }
    const Blueprint& child = top.bp->children[top.next_child++];
    Object* parent = top.object;
    if (child.kind == Blueprint::Kind::kObject) {
      Object* made = BuildObject(child, spare.ctx, parent);
      spare.open.push_back({&child, made, 0});
    } else {
      Build(child, spare.ctx, parent);  // a nested instance, whole
    }
  }
  spare_ = nullptr;
  budget -= std::min(budget, spare.objects.size() - before);
  if (!spare.open.empty()) return;
  // Complete: its references by path, as a placement resolves them.
  spare.ctx.root = spare.root;
  spare.ctx.top_level = {spare.root};
  if (spare.root) ResolveRefs(spare.ctx);
  if (!spare.root || !spare.ctx.errors.empty()) {
    // Faults of the data are reported by the placements, which build afresh.
    spare.broken = true;
    spare.objects.clear();
    spare.root = nullptr;
    return;
  }
  spare.ready = true;
}

// The engine takes the spare's objects as a fresh build would have made them: ids and places in
// the object and behaviour lists in the order of building, the attach calls, then the place,
// life and waking of BuildLoad. The spare starts again empty.
Object* SceneLoader::AdoptSpare(Spare& spare, Vec3 position) {
  std::vector<std::unique_ptr<Object>> objects = std::move(spare.objects);
  Object* root = spare.root;
  spare.objects.clear();
  spare.root = nullptr;
  spare.ctx = LoadContext{};
  spare.ready = false;
  for (std::unique_ptr<Object>& owned : objects) {
    Object* o = owned.get();
    o->id_ = engine_.next_id_++;
    engine_.objects_.push_back(std::move(owned));
    for (const std::unique_ptr<Component>& c : o->components_) {
      c->OnAttach();
      if (auto* b = c->AsBehaviour()) engine_.RegisterBehaviour(b);
    }
  }
  root->SetPosition(position);
  engine_.BringToLife({root});
  return root;
}

}  // namespace plat
