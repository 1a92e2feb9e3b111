/*
 * Mirrors the store's waiting reward onto the mark, touching it only when the state changes; with
 * no store the mark is hidden.
 */
#include "menus/store_icon_mark.h"

#include "menus/store_manager.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"

void Store_Icon_Mark::Update() {
  plat::Object* m = mark.get();
  if (!m) return;
  const StoreManager* store = StoreManager::storeManager_instance.get();
  const bool waiting = store && store->RewardWaiting();
  if (m->ActiveSelf() != waiting) m->SetActive(waiting);
}

void Store_Icon_Mark::LoadFields(plat::Fields& f) { f.ObjectRef("mark", mark); }
