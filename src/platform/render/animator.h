#pragma once
// Sprite animation driven by data (on a SpriteRenderer, or a UI Image): clips of sprite frames with timed events, and a small state
// machine reacting to triggers and flags, as fighters, traps and chests need.
//
// A controller file assets/anims/<name>.json:
// {
//   "clips": {
//     "idle":   {"frames": ["knight_idle_1", "knight_idle_2"], "fps": 6, "loop": true},
//     "attack": {"frames": ["knight_attack_1", ...], "fps": 14, "loop": false,
//                "events": [{"frame": 1, "function": "SetWeapon", "param": "true"}, ...]},
//     "flash":  {"frames": [{"sprite": "white", "color": "#ffffffb0"}, {"color": "#ffffff00"}], "fps": 20}
//   },
//   "default": "idle",
//   "transitions": [
//     {"from": "any",  "to": "hit",    "trigger": "hit"},
//     {"from": "idle", "to": "run",    "flag": "run", "value": true},
//     {"from": "run",  "to": "idle",   "flag": "run", "value": false},
//     {"from": "attack", "to": "idle", "at_end": true}
//   ]
// }
// A frame is a sprite name, or an object with an optional "sprite" and an optional "color"
// (tint of the object's sprite). An event fires when playback reaches the start of its frame
// and calls the named handler (plat::InvokeOn) on the behaviours of the animator's own object
// with the event's text; an event nobody handles is logged once per clip and function.
// Transitions are tried in file order every frame, the first that matches wins; a trigger is
// consumed by the transition it fires, and one that fires none stays set (as an engine's
// animator trigger does) until a transition uses it or it is reset. "at_end" transitions
// fire when a clip that does not loop has shown its last frame for its full time. Playback
// runs in scaled game time, so it stands still while the game is paused.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace plat {

class SpriteRenderer;

// A picture outside the world that an animator drives when its object has no SpriteRenderer
// (the UI's Image is one, for the menu's character): it takes each frame's sprite, when the
// frame names one, and colour, when the frame gives one.
class AnimatedPicture {
 public:
  // Each time the animation shows a frame; a null sprite or colour leaves that one as it is.
  virtual void ShowAnimationFrame(const std::string* sprite, const Tint* color) = 0;

 protected:
  ~AnimatedPicture() = default;
};

class Animator : public Behaviour {
 public:
  std::string controller;  // file name under assets/anims, without .json
  float speed = 1;

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool HasTrigger(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  const std::string& CurrentState() const;
  int CurrentFrame() const;
  // Starts a state from its first frame at once.
  void Play(const std::string& state);

  void Awake() override;
  void Update() override;
  void LoadFields(Fields& f) override;

 private:
  struct Controller;  // a parsed controller file, shared by every animator that uses it
  struct ControllerCache;  // the controllers parsed so far, by path (the engine's, per game)
  // Parses a controller file once; a broken one is reported once and cached as empty.
  static std::shared_ptr<const Controller> Load(const std::string& name);
  bool EnsureLoaded();
  void Enter(int state);
  void Advance(double dt);
  void ShowFrame(int frame);
  bool TryTransitions();

  std::shared_ptr<const Controller> ctrl_;
  std::string loaded_;        // the controller name ctrl_ was looked up for
  bool load_tried_ = false;
  int state_ = -1;            // clip index; -1 before the default state is entered
  int frame_ = 0;
  double frame_time_ = 0;     // time spent in the current frame
  bool finished_ = false;     // a clip that does not loop has shown its last frame in full
  uint64_t entries_ = 0;      // counts state entries, so event handlers that switch state are seen
  int enter_depth_ = 0;
  std::unordered_set<std::string> triggers_;
  std::unordered_map<std::string, bool> flags_;
  Ref<SpriteRenderer> sprite_;
  Ref<Component> picture_owner_;  // the component that is picture_, to tell that it is gone
  AnimatedPicture* picture_ = nullptr;
  bool sprite_looked_up_ = false;
};

}  // namespace plat
