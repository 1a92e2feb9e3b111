#pragma once
// Behaviours: the game's logic, attached to scene objects and called by the frame loop.
#include <memory>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace plat {

class Collider;
class Fields;

class Behaviour : public Component {
 public:
  // When created (at once, inside instantiate, or when the object is first shown).
  virtual void Awake() {}
  // Once, before the behaviour's first frame step.
  virtual void Start() {}
  // Every frame.
  virtual void Update() {}
  // Every physics step (0.02 s of scaled game time).
  virtual void FixedUpdate() {}
  // An overlap with a trigger (this object's or the other's) has begun.
  virtual void OnTriggerEnter(Collider* other) {}
  // The object is being destroyed (end of frame or scene unload).
  virtual void OnDestroy() {}

  // Starts a timed routine owned by this behaviour.
  void StartRoutine(Routine routine);
  void StopAllRoutines();
  size_t RunningRoutines() const;

  bool Awoken() const { return awoken_; }
  bool Started() const { return started_; }

  ~Behaviour() override;

 private:
  friend class Engine;
  bool awoken_ = false;
  bool started_ = false;
  std::vector<std::shared_ptr<RoutineState>> routines_;
};

}  // namespace plat
