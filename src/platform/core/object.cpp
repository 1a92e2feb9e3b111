/*
 * Keeps a tree of objects whose world positions and shown states are worked out on demand and then
 * remembered. A change writes the local field and clears the remembered answers down the subtree;
 * the next read works them out again up the parent chain. Objects with colliders are also noted
 * with the engine when they move. A change in the shown state goes to the components first, and a
 * live object that became shown is then passed to the engine to be woken. Turns are only 0 or 180
 * degrees, so facing comes down to counting turns.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace plat {

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

void Object::ForgetShown() {
  shown_known_ = false;
  for (Object* child : children_) child->ForgetShown();
}

// Walks the whole subtree even when this object's own answer is already dropped: WorldPosition
// does not fill the parent's kept position, so a child can hold one while its parent holds none.
void Object::ForgetPositions() {
  position_known_ = false;
  // `moved_` keeps an object from being noted twice, however often it moves while the flag is set.
  if (colliders_ > 0 && !moved_) {
    moved_ = true;
    Engine::Get().NoteMoved(this);
  }
  for (Object* child : children_) child->ForgetPositions();
}

void Object::SetActive(bool active) {
  if (active_self_ == active) return;
  // Read before the flag changes. Under a hidden parent both answers are false, so flipping the
  // flag there notifies nobody.
  const bool was = ActiveInHierarchy();
  active_self_ = active;
  ForgetShown();
  const bool now = ActiveInHierarchy();
  if (was != now) NotifyActiveChanged(now);
  if (now && live_ && !destroyed_) Engine::Get().AwakeTree(this);
}

// Tells this object and every descendant whose own flag is set that its shown state changed.
void Object::NotifyActiveChanged(bool now) {
  for (auto& c : components_) c->OnActiveChanged(now);
  // A child whose own flag is off was hidden before and still is, so its whole branch is skipped.
  for (Object* child : children_)
    if (child->active_self_) child->NotifyActiveChanged(now);
}

Object* Object::Root() {
  Object* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

Object* Object::Child(int index) const {
  if (index < 0 || index >= int(children_.size())) return nullptr;
  return children_[size_t(index)];
}

// Starts at the parent, so an object is not its own child; a null ancestor gives false.
bool Object::IsChildOf(const Object* ancestor) const {
  for (const Object* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

void Object::SetParent(Object* parent, bool keep_world_position) {
  // Refuses a move under itself or a descendant, which would close a loop that Root and the other
  // walks up the chain never leave.
  if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) return;
  // The world state has to be read while the old parent is still linked; afterwards these calls
  // would answer for the new chain.
  const bool was_active = ActiveInHierarchy();
  const Vec3 world = Position();
  const bool mirrored = Mirrored();
  const Vec3 scale = LossyScale();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  ForgetShown();
  ForgetPositions();
  if (keep_world_position) {
    const bool parent_mirrored = parent_ && parent_->Mirrored();
    // Facing is a parity: the object needs its own turn only when the wanted facing differs from
    // the parent's. A mirrored object under a mirrored parent gets 0.
    rotation_y_ = (mirrored != parent_mirrored) ? 180.f : 0.f;
    Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1, 1, 1);
    // A parent scale of 0 cannot be divided out, so the world scale is taken as the local one.
    auto div = [](float a, float b) { return b == 0 ? a : a / b; };
    local_scale_ = {div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)};
    SetPosition(world);
  }
  const bool now_active = ActiveInHierarchy();
  if (was_active != now_active) NotifyActiveChanged(now_active);
  if (now_active && !was_active && live_ && !destroyed_) Engine::Get().AwakeTree(this);
}

void Object::SetLocalPosition(Vec3 p) {
  local_position_ = p;
  ForgetPositions();
}

// Scales, turns, shifts, then hands on to the parent. With scale 2, a turn and local x 10, point x
// 3 becomes 6, -6, then 4.
Vec3 Object::TransformPoint(Vec3 p) const {
  Vec3 v{p.x * local_scale_.x, p.y * local_scale_.y, p.z * local_scale_.z};
  if (rotation_y_ == 180.f) v = {-v.x, v.y, -v.z};
  v = v + local_position_;
  return parent_ ? parent_->TransformPoint(v) : v;
}

// Undoes TransformPoint in reverse order, outermost parent first: x 4 gives -6, 6, then 3. An axis
// with scale 0 has no inverse and yields 0.
Vec3 Object::InverseTransformPoint(Vec3 world) const {
  Vec3 v = parent_ ? parent_->InverseTransformPoint(world) : world;
  v = v - local_position_;
  if (rotation_y_ == 180.f) v = {-v.x, v.y, -v.z};
  auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
  return {div(v.x, local_scale_.x), div(v.y, local_scale_.y), div(v.z, local_scale_.z)};
}

// The local position is already in the parent's space, so the object's own turn and scale play no
// part.
Vec3 Object::WorldPosition() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Object::SetPosition(Vec3 world) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  ForgetPositions();
}

void Object::SetPositionFromBody(Vec3 world) {
  if (parent_ || colliders_ != 1) {
    SetPosition(world);
    return;
  }
  local_position_ = world;
  // Drops only this object's kept position instead of calling ForgetPositions, which would note
  // the object itself as moved.
  position_known_ = false;
  for (Object* child : children_) child->ForgetPositions();
}

void Object::SetRotationY(float degrees) {
  // fmod keeps the sign, so negatives are shifted up: -100 becomes 260, within 90 of 180, and
  // turns to 180. Exactly 90 or 270 gives 0.
  float d = std::fmod(degrees, 360.f);
  if (d < 0) d += 360.f;
  const float turned = (std::fabs(d - 180.f) < 90.f) ? 180.f : 0.f;
  // Unchanged, nothing below moves: the positions kept are still right.
  if (turned == rotation_y_) return;
  rotation_y_ = turned;
  ForgetPositions();
}

void Object::SetRotationYKeeping(float degrees, std::initializer_list<Object*> kept) {
  constexpr size_t kMost = 4;
  // Taken off and put back without the round trip through the top of the scene while that
  // changes nothing else: this object shown (so are they, then, with it or without), and each
  // a child of it, once.
  bool direct = kept.size() <= kMost && ActiveInHierarchy();
  // The search among earlier entries finds an object given twice; that, or one that is not a
  // child, takes the slower way through SetParent.
  for (auto it = kept.begin(); direct && it != kept.end(); ++it)
    if (*it && ((*it)->parent_ != this || std::find(kept.begin(), it, *it) != it)) direct = false;
  if (!direct) {
    for (Object* o : kept)
      if (o) o->SetParent(nullptr);
    SetRotationY(degrees);
    for (Object* o : kept)
      if (o) o->SetParent(this);
    return;
  }
  struct Held {
    Object* o;
    Vec3 world, scale;
    bool mirrored;
  };
  Held held[kMost];
  size_t n = 0;
  for (Object* o : kept) {
    if (!o) continue;
    // What it is in the world, as it is at the top of the scene: its facing as its own turn.
    held[n++] = {o, o->Position(), o->LossyScale(), o->Mirrored()};
    // Out of the list, the child is not reached by the turn's ForgetPositions; its `parent_` stays
    // set throughout.
    children_.erase(std::remove(children_.begin(), children_.end(), o), children_.end());
  }
  SetRotationY(degrees);
  // Read after the turn, since the children's local values must fit the new facing.
  const bool mirrored = Mirrored();
  const Vec3 ps = LossyScale();
  auto div = [](float a, float b) { return b == 0 ? a : a / b; };
  for (size_t i = 0; i < n; ++i) {
    Object* o = held[i].o;
    children_.push_back(o);
    o->rotation_y_ = (held[i].mirrored != mirrored) ? 180.f : 0.f;
    o->local_scale_ = {div(held[i].scale.x, ps.x), div(held[i].scale.y, ps.y), div(held[i].scale.z, ps.z)};
    o->local_position_ = InverseTransformPoint(held[i].world);
    o->ForgetShown();
    // Makes up for what the turn skipped: drops the kept positions and notes moved colliders.
    o->ForgetPositions();
  }
}

bool Object::Mirrored() const {
  bool m = false;
  for (const Object* o = this; o; o = o->parent_)
    if (o->rotation_y_ == 180.f) m = !m;
  return m;
}

Vec3 Object::LossyScale() const {
  Vec3 s = local_scale_;
  for (const Object* o = parent_; o; o = o->parent_)
    s = {s.x * o->local_scale_.x, s.y * o->local_scale_.y, s.z * o->local_scale_.z};
  return s;
}

// The component is in the list, and owned by it, before the engine is told, so a lookup made while
// attaching can find it.
Component* Object::AddComponentPtr(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  components_.push_back(std::move(c));
  Engine::Get().AttachComponent(this, raw);
  return raw;
}

}  // namespace plat
