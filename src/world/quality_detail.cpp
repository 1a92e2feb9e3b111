/*
 * Destroys its object on waking when the current graphics quality does not show its minimum level.
 */
#include "world/quality_detail.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/graphics_quality.h"

void Quality_Detail::Awake() {
  if (!plat::GraphicsQuality::Shows(min_quality)) plat::Eng().Destroy(object);
}

void Quality_Detail::LoadFields(plat::Fields& f) { f.Get("min_quality", min_quality); }
