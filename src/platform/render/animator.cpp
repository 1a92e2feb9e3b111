/*
 * Plays frame animations described by JSON controllers. Load parses a file into clips and
 * transitions, checks it completely and caches it, so animators that name the same controller
 * share one copy. On each Update an animator moves its clip forward, shows the frames it passes
 * and fires their events, then takes at most one transition. Event handlers run in the middle of
 * this and may start another state or change the controller, so entries_ counts state changes and
 * the running loops stop when it has moved.
 */
#include "platform/render/animator.h"

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/json_file.h"
#include "platform/core/load_context.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"

using nlohmann::json;

namespace plat {

namespace {

// Small slack so that a frame lasting a whole number of game frames ends on the game frame
// where it should, not one later because of rounding.
constexpr double kTimeSlack = 1e-6;
// Guards against a huge time step (or a huge fps) turning one update into a long loop.
constexpr int kMaxFrameStepsPerUpdate = 1000;
// Event handlers that keep starting states from within state entries.
constexpr int kMaxEnterDepth = 8;

struct Frame {
  std::string sprite;  // empty: keep the sprite shown
  bool has_color = false;
  Tint color;
};

// Fires when its frame is shown, which includes frame 0 on entering a state and each new round of
// a loop.
struct Event {
  int frame = 0;
  std::string function;
  std::string param;
};

struct Clip {
  std::string name;
  std::vector<Frame> frames;
  double frame_time = 0;  // seconds per frame
  bool loop = false;
  std::vector<Event> events;  // file order
};

// The conditions given must all hold together: with a trigger, a flag and at_end, the transition
// waits for all three.
struct Transition {
  int from = -1;  // -1: any state
  int to = 0;
  std::string trigger;  // empty: none
  std::string flag;     // empty: none
  bool value = true;
  bool at_end = false;
};

// Declared early because Controller::Find needs it before its definition.
int FindClip(const std::vector<Clip>& clips, const std::string& name);

}  // namespace

// Shared by animators through a pointer to const, so it does not change after loading. The log set
// is the exception, which is why it is mutable.
struct Animator::Controller {
  std::string path;
  std::vector<Clip> clips;
  int default_clip = 0;
  std::vector<Transition> transitions;
  // "clip\nfunction" of events that found no handler, reported once for the whole game.
  mutable std::unordered_set<std::string> unhandled_logged;

  int Find(const std::string& name) const { return FindClip(clips, name); }
};

namespace {

// Accepts a bare sprite name or an object with a sprite, a colour or both. Errors are only
// collected, so reading goes on and one load attempt can report several mistakes.
void ReadFrame(const json& v, const std::string& where, LoadContext& ctx, Frame& out) {
  if (v.is_string()) {
    out.sprite = v.get<std::string>();
    if (out.sprite.empty()) ctx.errors.push_back(where + ": a frame's sprite name is empty");
    return;
  }
  if (!v.is_object()) {
    ctx.errors.push_back(where + ": expected a sprite name or {\"sprite\", \"color\"}, found " + v.dump());
    return;
  }
  Fields f(v, ctx, nullptr, where);
  f.Get("sprite", out.sprite);
  out.has_color = f.Has("color");
  f.Get("color", out.color);
  if (out.sprite.empty() && !out.has_color) ctx.errors.push_back(where + ": a frame needs a \"sprite\" or a \"color\"");
  // Must come after the reads above, since fields not read by then are reported as unknown.
  for (const std::string& extra : f.Unread()) f.Error(extra.c_str(), "unknown field");
}

void ReadClip(const std::string& name, const json& v, LoadContext& ctx, Clip& clip) {
  const std::string where = "clips." + name;
  clip.name = name;
  if (!v.is_object()) {
    ctx.errors.push_back(where + ": expected a clip record");
    return;
  }
  Fields f(v, ctx, nullptr, where);
  const json* frames = f.Raw("frames");
  if (!frames) {
    f.Error("frames", "missing");
  } else if (!frames->is_array() || frames->empty()) {
    f.Error("frames", "expected a non-empty list of frames");
  } else {
    // Frames are read before events because the frame number of an event is checked against this
    // size.
    clip.frames.resize(frames->size());
    for (size_t i = 0; i < frames->size(); ++i)
      ReadFrame((*frames)[i], where + ".frames[" + std::to_string(i) + "]", ctx, clip.frames[i]);
  }
  float fps = 0;
  if (const json* v = f.Raw("fps"); !v) f.Error("fps", "missing");
  else if (!v->is_number()) f.Error("fps", "expected a number, found " + v->dump());
  else if (fps = v->get<float>(); !(fps > 0)) f.Error("fps", "must be greater than 0");
  else if (fps > 1000) f.Error("fps", "must be at most 1000");
  // 4 frames per second give 0.25 seconds per frame. The 0 for a bad rate avoids a division by
  // zero; such a clip has an error recorded, so its controller is not played.
  clip.frame_time = fps > 0 ? 1.0 / double(fps) : 0;
  f.Get("loop", clip.loop);
  f.Records("events", [&](Fields& e, size_t) {
    Event ev;
    // Starts out of range, so that a frame number that is present but cannot be read is not taken
    // for frame 0.
    ev.frame = -1;
    if (!e.Has("frame")) e.Error("frame", "missing");
    e.Get("frame", ev.frame);
    if (e.Has("frame") && (ev.frame < 0 || size_t(ev.frame) >= clip.frames.size()) && !clip.frames.empty())
      e.Error("frame", "no frame " + std::to_string(ev.frame) + " in a clip of " + std::to_string(clip.frames.size()));
    e.Get("function", ev.function);
    if (ev.function.empty()) e.Error("function", "missing");
    e.Get("param", ev.param);
    clip.events.push_back(std::move(ev));
  });
  for (const std::string& extra : f.Unread()) f.Error(extra.c_str(), "unknown field");
}

// Gives the index of the first clip with that name, or -1. Indexes stay valid because the list
// does not change after loading.
int FindClip(const std::vector<Clip>& clips, const std::string& name) {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return int(i);
  return -1;
}

void ReadTransitions(Fields& root, const std::vector<Clip>& clips, std::vector<Transition>& out) {
  root.Records("transitions", [&](Fields& t, size_t) {
    Transition tr;
    std::string from, to;
    if (!t.Has("from")) t.Error("from", "missing");
    t.Get("from", from);
    if (t.Has("from") && from != "any") {
      // "any" leaves tr.from at its default of -1, which matches every state, so a name that is
      // not found must be an error and not slip through as the same -1.
      tr.from = FindClip(clips, from);
      if (tr.from < 0) t.Error("from", "no clip \"" + from + "\"");
    }
    if (!t.Has("to")) t.Error("to", "missing");
    t.Get("to", to);
    tr.to = FindClip(clips, to);
    if (t.Has("to") && tr.to < 0) t.Error("to", "no clip \"" + to + "\"");
    t.Get("trigger", tr.trigger);
    t.Get("flag", tr.flag);
    if (t.Has("value") && !t.Has("flag")) t.Error("value", "given without a \"flag\"");
    t.Get("value", tr.value);
    t.Get("at_end", tr.at_end);
    if (tr.trigger.empty() && tr.flag.empty() && !tr.at_end)
      t.Error("trigger", "a transition needs a \"trigger\", a \"flag\" or \"at_end\"");
    // A transition from any state passes here even if some clips loop, because the end of the clip
    // is tested again during play.
    if (tr.at_end && tr.from >= 0 && clips[size_t(tr.from)].loop)
      t.Error("at_end", "the clip \"" + from + "\" loops, so it never ends");
    out.push_back(std::move(tr));
  });
}

}  // namespace

// Kept in the engine's state and indexed by full path. A null entry records a load that failed.
struct Animator::ControllerCache : SubsystemState {
  std::unordered_map<std::string, std::shared_ptr<const Controller>> by_path;
};

// Returns null on failure and remembers it, so a broken file is read and reported once, however
// many animators ask for it.
std::shared_ptr<const Animator::Controller> Animator::Load(const std::string& name) {
  auto& cache = Engine::Get().State<ControllerCache>().by_path;
  const std::string path = AssetPath("anims/" + name + ".json");
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto fail = [&](const std::string& why) {
    LogError("Cannot load the animation controller " + path + ": " + why);
    cache[path] = nullptr;
    return nullptr;
  };
  // Limits names to files directly in the anims folder; "../x", for example, is refused.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
    return fail("field \"controller\": \"" + name + "\" is not a plain file name");

  json data;
  std::string why;
  if (!ReadJsonFile(path, data, &why)) return fail(why);
  if (!data.is_object()) return fail("expected an object with \"clips\" and \"default\"");

  auto c = std::make_shared<Controller>();
  c->path = path;
  LoadContext ctx;
  ctx.file = path;
  Fields root(data, ctx, nullptr, "(top)");
  const json* clips = root.Raw("clips");
  if (!clips) root.Error("clips", "missing");
  else if (!clips->is_object() || clips->empty()) root.Error("clips", "expected clips by name");
  else
    for (auto& [clip_name, clip_data] : clips->items()) {
      if (clip_name == "any") ctx.errors.push_back("clips.any: \"any\" is kept for transitions from every state");
      // The clip is added even if reading it finds errors, so transitions that name it do not
      // produce follow-up errors.
      c->clips.emplace_back();
      ReadClip(clip_name, clip_data, ctx, c->clips.back());
    }
  std::string def;
  if (!root.Has("default")) root.Error("default", "missing");
  root.Get("default", def);
  // May be -1 at this point, but an unknown default adds an error and the controller is then
  // rejected. Update can therefore use default_clip as an index without a test.
  c->default_clip = c->Find(def);
  if (root.Has("default") && c->default_clip < 0) root.Error("default", "no clip \"" + def + "\"");
  // Needs the complete clip list, because names are turned into indexes here.
  ReadTransitions(root, c->clips, c->transitions);
  for (const std::string& extra : root.Unread()) root.Error(extra.c_str(), "unknown field");

  if (!ctx.errors.empty()) {
    for (std::string e : ctx.errors) {
      if (e.rfind("(top).", 0) == 0) e.erase(0, 6);  // "transitions[2]: ..." reads better
      LogError("Cannot load the animation controller " + path + ": " + e);
    }
    cache[path] = nullptr;
    return nullptr;
  }

  // Sprite names are checked where the sheets are known; an unknown one is drawn as the
  // missing-sprite checker, so the controller still plays.
  if (Renderer* r = CurrentRenderer(); r && r->SpriteCount() > 0)
    for (const Clip& clip : c->clips)
      for (size_t i = 0; i < clip.frames.size(); ++i)
        if (!clip.frames[i].sprite.empty() && !r->HasSprite(clip.frames[i].sprite))
          LogError("Animation controller " + path + ": clips." + clip.name + ".frames[" + std::to_string(i) +
                   "]: unknown sprite \"" + clip.frames[i].sprite + "\"");

  cache[path] = c;
  return c;
}

// ---------------------------------------------------------------- parameters

void Animator::SetTrigger(const std::string& name) { triggers_.insert(name); }
// A trigger stays pending until a transition uses it or this removes it. Setting it twice before
// then counts as once, since triggers_ is a set.
void Animator::ResetTrigger(const std::string& name) { triggers_.erase(name); }
bool Animator::HasTrigger(const std::string& name) const { return triggers_.count(name) != 0; }
void Animator::SetBool(const std::string& name, bool value) { flags_[name] = value; }

bool Animator::GetBool(const std::string& name) const {
  auto it = flags_.find(name);
  // A flag that was never set reads as false, so a transition waiting for false can be taken
  // before anyone sets the flag.
  return it != flags_.end() && it->second;
}

const std::string& Animator::CurrentState() const {
  // The result is a reference, so the case without a state needs a string that outlives the call.
  static const std::string none;
  return ctrl_ && state_ >= 0 ? ctrl_->clips[size_t(state_)].name : none;
}

int Animator::CurrentFrame() const { return frame_; }

// ---------------------------------------------------------------- playback

void Animator::LoadFields(Fields& f) {
  f.Get("controller", controller);
  if (controller.empty()) f.Error("controller", "missing");
  f.Get("speed", speed);
  // Speed 0 is allowed and holds the animation still.
  if (speed < 0) f.Error("speed", "must not be negative");
}

void Animator::Awake() { EnsureLoaded(); }

// Loads on first use and again when the controller name has changed. load_tried_ keeps a failed or
// empty name from being tried on each update. Flags and triggers survive a change of controller.
bool Animator::EnsureLoaded() {
  if (!load_tried_ || loaded_ != controller) {
    load_tried_ = true;
    loaded_ = controller;
    state_ = -1;
    // Tells an Advance or ShowFrame still running further up the call chain that its state is
    // gone. The state of -1 makes the next Update enter the new default clip.
    ++entries_;
    ctrl_ = controller.empty() ? nullptr : Load(controller);
  }
  return ctrl_ != nullptr;
}

void Animator::Play(const std::string& state) {
  if (!EnsureLoaded()) return;
  const int index = ctrl_->Find(state);
  if (index < 0) {
    LogError("Animator on \"" + object->name + "\": no state \"" + state + "\" in " + ctrl_->path);
    return;
  }
  // Takes effect at once, and playing the current state starts it over from frame 0.
  Enter(index);
}

void Animator::Update() {
  if (!EnsureLoaded()) return;
  if (state_ < 0) {
    // The first update only shows frame 0; time starts to count with the next one.
    Enter(ctrl_->default_clip);
    return;
  }
  const double dt = double(Engine::Get().time().delta_time) * double(speed);
  // Paused (or speed 0): nothing moves and nothing switches; pending triggers wait.
  if (!(dt > 0)) return;
  // Time moves before transitions are tried, so a clip that ends in this update can trigger its
  // at_end transition in the same update.
  Advance(dt);
  // A handler called from Advance may have switched to a controller that failed to load or has no
  // state yet.
  if (ctrl_ && state_ >= 0) TryTransitions();
}

void Animator::Enter(int state) {
  // Enter shows frame 0, whose handlers may call Play and so come back here. Eight nested entries
  // are allowed; the ninth is refused and the state set by the eighth stays.
  if (enter_depth_ >= kMaxEnterDepth) {
    LogError("Animator on \"" + object->name + "\": states keep starting each other from animation events in " +
             ctrl_->path);
    return;
  }
  ++enter_depth_;
  // Counted even if the same state is entered again, which a comparison of state_ would miss. The
  // fields are set before ShowFrame because it reads state_ and its handlers can ask for the
  // current state.
  ++entries_;
  state_ = state;
  frame_ = 0;
  frame_time_ = 0;
  finished_ = false;
  ShowFrame(0);
  --enter_depth_;
}

void Animator::Advance(double dt) {
  frame_time_ += dt;
  const uint64_t entry = entries_;
  for (int steps = 0; steps < kMaxFrameStepsPerUpdate; ++steps) {
    const Clip& clip = ctrl_->clips[size_t(state_)];
    if (finished_ || frame_time_ + kTimeSlack < clip.frame_time) return;
    const int last = int(clip.frames.size()) - 1;
    // The last frame of a clip that does not loop is held for its full time before the clip counts
    // as finished.
    if (frame_ == last && !clip.loop) {
      finished_ = true;
      frame_time_ = clip.frame_time;
      return;
    }
    // Subtracting keeps the remainder, so playback does not lag behind by a little at each frame.
    // Because of the slack the result can be slightly below zero.
    frame_time_ -= clip.frame_time;
    frame_ = frame_ == last ? 0 : frame_ + 1;
    ShowFrame(frame_);
    // Must be tested before `clip` or ctrl_ is used again: the handler may have replaced the
    // controller that the clip belongs to.
    if (entries_ != entry) return;  // an event handler started another state
  }
  frame_time_ = 0;  // the rest of an absurdly long step is dropped
}

void Animator::ShowFrame(int index) {
  const std::shared_ptr<const Controller> keep = ctrl_;  // handlers may switch the controller
  const Clip& clip = keep->clips[size_t(state_)];
  const Frame& frame = clip.frames[size_t(index)];
  // The lookup runs once, and a SpriteRenderer is preferred over an AnimatedPicture. A component
  // added to the object afterwards is not noticed.
  if (!sprite_looked_up_) {
    sprite_looked_up_ = true;
    sprite_ = object->GetComponent<SpriteRenderer>();
    if (!sprite_) picture_ = object->GetComponent<AnimatedPicture>();
    // picture_ is used only while picture_owner_ still yields a component, so the two must be set
    // together.
    picture_owner_ = dynamic_cast<Component*>(picture_);
    if (!sprite_ && !picture_)
      LogError("Animator on \"" + object->name + "\": the object has no SpriteRenderer or Image, so " + ctrl_->path +
               " shows nothing");
  }
  if (SpriteRenderer* s = sprite_.get()) {
    // What a frame leaves out stays as it was: a colour set by one frame remains until a later
    // frame gives another.
    if (!frame.sprite.empty()) s->SetSprite(frame.sprite);
    if (frame.has_color) s->color = frame.color;
  } else if (picture_owner_.get()) {
    picture_->ShowAnimationFrame(frame.sprite.empty() ? nullptr : &frame.sprite,
                                 frame.has_color ? &frame.color : nullptr);
  }
  // Events of this frame, in file order. A handler may start another state; the rest of this
  // frame's events then belong to a state no longer shown and are skipped.
  const uint64_t entry = entries_;
  for (const Event& e : clip.events) {
    if (e.frame != index) continue;
    // insert() reports true only for a new entry, so a missing handler is logged once per clip and
    // function and not on each loop.
    if (InvokeOn(object, e.function, e.param) == 0 &&
        keep->unhandled_logged.insert(clip.name + "\n" + e.function).second)
      LogError("Animation event \"" + e.function + "\" of clip \"" + clip.name + "\" in " + keep->path +
               ": no behaviour on \"" + object->name + "\" handles it");
    if (entries_ != entry) return;
  }
}

// Tries the transitions in file order and takes the first whose conditions hold, so their order in
// the file is their priority.
bool Animator::TryTransitions() {
  for (const Transition& t : ctrl_->transitions) {
    if (t.from >= 0 && t.from != state_) continue;
    // Only a trigger or the end of a clip restarts the state already playing.
    if (t.to == state_ && t.trigger.empty() && !t.at_end) continue;
    if (!t.trigger.empty() && !HasTrigger(t.trigger)) continue;
    if (!t.flag.empty() && GetBool(t.flag) != t.value) continue;
    if (t.at_end && !(finished_ && !ctrl_->clips[size_t(state_)].loop)) continue;
    // Only the trigger of the transition taken is used up; others stay pending. It is erased
    // before Enter so that a handler on the new state's first frame can set it again without
    // losing it.
    if (!t.trigger.empty()) triggers_.erase(t.trigger);
    Enter(t.to);
    // Returns at once, because a handler run by Enter may have replaced the controller whose list
    // this loop walks.
    return true;
  }
  return false;
}


}  // namespace plat
