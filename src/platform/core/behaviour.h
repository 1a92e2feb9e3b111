#pragma once
// Behaviours: the game's logic, attached to scene objects and called by the frame loop.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace plat {

class Collider;
class Fields;

class Behaviour : public Component {
 public:
  Behaviour() { behaviour_ = this; }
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
  // Calls `(self->*Method)(value)` once `seconds` of scaled game time have passed: the same as
  // a routine that waits once and then calls it (same order, same end with the behaviour,
  // stopped by StopAllRoutines), without a coroutine frame, for what starts thousands of times
  // a second. Check AcceptsRoutines first when working out the delay costs a random draw.
  template <class Self, void (Self::*Method)(bool)>
  void After(float seconds, bool value) {
    QueueCall(seconds, value, [](void* target, bool v) { (static_cast<Self*>(target)->*Method)(v); },
              static_cast<Self*>(this));
  }
  // Whether routines and calls started now would run: not once the object is being destroyed.
  bool AcceptsRoutines() const;
  void StopAllRoutines();
  size_t RunningRoutines() const;

  // Named handlers that data can call: animation events ("SetWeapon" with its text) and
  // button presses ("Pause_Button"). A behaviour registers them when constructed.
  using Handler = std::function<void(const std::string& param)>;
  void On(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }
  bool Handles(const std::string& name) const { return handlers_.count(name) != 0; }
  // Calls the handler; returns false when this behaviour has none of that name.
  bool Invoke(const std::string& name, const std::string& param = "");

  bool Awoken() const { return awoken_; }
  bool Started() const { return started_; }

  ~Behaviour() override;

 private:
  friend class Engine;
  bool awoken_ = false;
  bool started_ = false;
  void QueueCall(float seconds, bool value, FlagCall fn, void* target);

  std::vector<std::shared_ptr<RoutineState>> routines_;
  uint32_t call_slot_ = UINT32_MAX;  // the scheduler's slot for this behaviour's calls, once it has one
  size_t prune_at_ = 16;  // list size at which finished routines are next dropped
  std::unordered_map<std::string, Handler> handlers_;
};

// Calls a named handler on every behaviour of an object that has it; returns how many did.
int InvokeOn(Object* object, const std::string& name, const std::string& param = "");
// The animation-event text rule: a flag is set by exactly "true", cleared by any other text.
inline bool EventFlag(const std::string& param) { return param == "true"; }

}  // namespace plat
