/*
 * Binds the event name "On_SceneLoad" to a handler that deactivates its own object.
 */
#include "run/scene_load_image.h"

#include "platform/core/engine.h"

SceneLoad_Image::SceneLoad_Image() {
  On("On_SceneLoad", [this](const std::string&) { On_SceneLoad(); });
}

void SceneLoad_Image::On_SceneLoad() { object->SetActive(false); }
