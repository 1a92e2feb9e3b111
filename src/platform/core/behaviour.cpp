// A behaviour's own bookkeeping: the routines it started, its queued calls and its named
// handlers.
#include "platform/core/behaviour.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace plat {

bool Behaviour::AcceptsRoutines() const { return object && !object->IsDestroyed(); }

void Behaviour::StartRoutine(Routine routine) {
  if (!AcceptsRoutines()) return;  // a destroyed object runs nothing new
  // Forget routines that have finished, so the list stays short; only once it has doubled, so a
  // behaviour with many pending waits (a sensor's delayed reports) pays O(1) per start.
  if (routines_.size() >= prune_at_) {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->alive; }),
                    routines_.end());
    prune_at_ = std::max<size_t>(16, 2 * routines_.size());
  }
  auto state = Engine::Get().scheduler().Start(std::move(routine));
  if (state && state->alive) routines_.push_back(std::move(state));
}

void Behaviour::QueueCall(float seconds, bool value, FlagCall fn, void* target) {
  if (!AcceptsRoutines()) return;
  Scheduler& scheduler = Engine::Get().scheduler();
  // One slot per behaviour: every call of it goes to the same method of the same object.
  if (call_slot_ == UINT32_MAX) call_slot_ = scheduler.TakeCallSlot(fn, target);
  scheduler.ScheduleCall(call_slot_, value, seconds);
}

void Behaviour::StopAllRoutines() {
  for (auto& s : routines_) Scheduler::Kill(s);
  routines_.clear();
  if (call_slot_ != UINT32_MAX) Engine::Get().scheduler().DropCallSlot(call_slot_);
  call_slot_ = UINT32_MAX;
}

size_t Behaviour::RunningRoutines() const {
  return size_t(std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return s->alive; }));
}

Behaviour::~Behaviour() { StopAllRoutines(); }

bool Behaviour::Invoke(const std::string& name, const std::string& param) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return false;
  Handler h = it->second;  // the handler may replace itself
  h(param);
  return true;
}

int InvokeOn(Object* object, const std::string& name, const std::string& param) {
  if (!object) return 0;
  int n = 0;
  for (size_t i = 0; i < object->Components().size(); ++i)
    if (auto* b = dynamic_cast<Behaviour*>(object->Components()[i].get()))
      if (b->Invoke(name, param)) ++n;
  return n;
}

}  // namespace plat
