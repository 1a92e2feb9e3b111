/*
 * Plays the tutorial hints as a chain of coroutines. Start launches the first if the setting
 * allows, and every hint runs through ShowAndFade, whose last act is to call the function that
 * starts the next. ShownHint keeps no record of the chain but looks at the panels themselves.
 */
#include "world/level_info.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/core/singleton.h"
#include "platform/ui/ui.h"
#include "run/prefs_keys.h"

plat::Ref<Level_Info> Level_Info::level_info_instance;

namespace {
constexpr float kShowDelay = 0.15f;
constexpr float kHold = 5.0f;
constexpr float kFadeStep = 0.1f;
// Time a panel stays active at opacity 0 before it is hidden. The camera hint thus ends at 0.15 +
// 5 + 0.1 + 0.1 + 0.5 = 5.85 s.
constexpr float kFirstLastStep = 0.5f;
constexpr float kLaterLastStep = 0.1f;
}  // namespace

void Level_Info::Awake() { plat::RegisterSceneInstance(level_info_instance, this); }

void Level_Info::Start() {
  // An absent key reads 0, so no hint runs until the setting has been written.
  if (plat::PrefStore::Instance().GetInt(Prefs::kTutorialEnabled) == 1) StartRoutine(Camera_Info());
}

void Level_Info::SetOpacity(plat::Object* panel, float alpha) {
  if (!panel) return;
  // A panel without a group keeps its look through the fade and simply vanishes at the end.
  if (auto* group = panel->GetComponent<plat::CanvasGroup>()) group->alpha = alpha;
}

void Level_Info::SetShown(plat::Object* panel, bool shown) {
  if (panel) panel->SetActive(shown);
}

// The first hint waits a moment before it shows and lingers longer once faded out.
plat::Routine Level_Info::Camera_Info() {
  return ShowAndFade(camera_info, kShowDelay, kFirstLastStep, [this] { StartRoutine(Disable_Arrow_Info()); });
}

plat::Routine Level_Info::Disable_Arrow_Info() {
  return ShowAndFade(arrow_info, 0, kLaterLastStep, [this] { StartRoutine(General_Info()); });
}

plat::Routine Level_Info::General_Info() { return ShowAndFade(general_info, 0, kLaterLastStep, nullptr); }

// Shown (at once when there is no delay, so a hint follows the last one in the same frame),
// held, faded in three steps, hidden; then the next hint starts.
plat::Routine Level_Info::ShowAndFade(plat::Ref<plat::Object>& panel, float delay, float last_step,
                                      std::function<void()> then) {
  // The coroutine holds `panel` as a reference across its waits, so callers must pass a member,
  // not a local. `then` is taken by value for the same reason: the caller's temporary is gone by
  // the time it runs.
  if (delay > 0) co_await plat::Wait(delay);
  SetShown(panel.get(), true);
  co_await plat::Wait(kHold);
  SetOpacity(panel.get(), 0.75f);
  co_await plat::Wait(kFadeStep);
  SetOpacity(panel.get(), 0.25f);
  co_await plat::Wait(kFadeStep);
  SetOpacity(panel.get(), 0.0f);
  co_await plat::Wait(last_step);
  SetShown(panel.get(), false);
  // The last hint passes nullptr, and calling an empty std::function would throw.
  if (then) then();
}

const char* Level_Info::ShownHint(float& opacity) const {
  const std::pair<const char*, const plat::Ref<plat::Object>*> panels[] = {
      {"arrow", &arrow_info}, {"camera", &camera_info}, {"general", &general_info}};
  for (const auto& [name, ref] : panels) {
    plat::Object* o = ref->get();
    // A panel counts until it is deactivated, so a fully faded one is still returned, with opacity
    // 0. When none is active, `opacity` is left untouched.
    if (!o || !o->ActiveInHierarchy()) continue;
    const auto* group = o->GetComponent<plat::CanvasGroup>();
    opacity = group ? group->alpha : 1.0f;
    return name;
  }
  return nullptr;
}

void Level_Info::LoadFields(plat::Fields& f) {
  f.ObjectRef("arrow_info", arrow_info);
  f.ObjectRef("camera_info", camera_info);
  f.ObjectRef("general_info", general_info);
}
