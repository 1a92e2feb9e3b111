#pragma once
// The engine layer's own components that scene and template files may name.
namespace plat {

class Registry;

// Adds the engine layer's components (colliders, sprites, lights, the camera, the animator,
// the UI widgets, the advert screen) to `registry`. Called once at start-up.
void RegisterEngineComponents(Registry& registry);

}  // namespace plat
