/*
 * Draws the game's 2D picture through SDL. Draw calls made between BeginFrame and EndFrame are
 * turned into logical pixels at once and queued; Present sorts the sprites, paints them, the
 * lighting and then the UI into a scene texture of the logical size, and scales that into the
 * window between black bars. Camera and sprite data are therefore read when a call is queued, not
 * when it is painted. The window may be opened on a helper thread, but its result is taken over,
 * and its textures made, by OpenWindow.
 */
#include "platform/render/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/sdl_subsystems.h"
#include "platform/core/threads.h"
#include "platform/diag/log.h"
#include "platform/render/render_pixels.h"


namespace plat {
namespace {

using render_pixels::kMaxTextureSide;
using render_pixels::Snap;

// Side of the glow texture in texels. Each light stretches it to its own diameter, so this sets
// how smooth a glow looks, not how far it reaches.
constexpr int kGlowSize = 128;
// Also bounds the cost of a light: RenderFrame draws the glow once per whole unit of intensity, so
// at most 8 times.
constexpr float kMaxLightIntensity = 8;
}  // namespace

// ---- Camera -------------------------------------------------------------------------------

void Camera2D::SetScreen(int width, int height) {
  // At least one pixel each way, because PixelsPerUnit would be zero for a zero height and
  // ScreenToWorld divides by it.
  w_ = std::max(1, width);
  h_ = std::max(1, height);
}

void Camera2D::Set(float center_x, float center_y, float ortho_size) {
  cx_ = center_x;
  cy_ = center_y;
  // A zero, negative or non-finite size would divide by zero; keep the last good one.
  if (std::isfinite(ortho_size) && ortho_size > 0) ortho_ = ortho_size;
}

// The ortho size is half the visible height in world units: a 360 pixel high screen with size 5
// shows 10 units, so 36 pixels each.
float Camera2D::PixelsPerUnit() const { return h_ / (2.0f * ortho_); }

// World y grows upwards and screen y downwards, hence the subtraction for sy. On a 640x360 screen
// at 36 pixels per unit, with the camera at (0, 0), the point (1, 2) lands at (356, 108).
void Camera2D::WorldToScreen(float wx, float wy, float& sx, float& sy) const {
  float ppu = PixelsPerUnit();
  sx = (wx - cx_) * ppu + w_ * 0.5f;
  sy = h_ * 0.5f - (wy - cy_) * ppu;
}

// The inverse of WorldToScreen; a change to one must be made in the other, or picking and drawing
// drift apart.
void Camera2D::ScreenToWorld(float sx, float sy, float& wx, float& wy) const {
  float ppu = PixelsPerUnit();
  wx = (sx - w_ * 0.5f) / ppu + cx_;
  wy = (h_ * 0.5f - sy) / ppu + cy_;
}

// Places a sprite so that its pivot sits on the world point. A 16 pixel wide sprite at 2 pixels
// per unit and scale 1 becomes 32 wide; with pivot_x 0.5 and the point at screen x 100 its left
// edge is 84.
PixelRect SpriteScreenRect(const SpriteInfo& info, const Camera2D& cam, float world_x, float world_y,
                           bool flip_x, float scale_x, float scale_y) {
  float ppu = cam.PixelsPerUnit();
  float sx, sy;
  cam.WorldToScreen(world_x, world_y, sx, sy);
  PixelRect r;
  r.w = Snap(info.w * ppu * std::fabs(scale_x));
  r.h = Snap(info.h * ppu * std::fabs(scale_y));
  // A flip and a negative scale cancel each other out. DrawSprite works out its flip flag by the
  // same rule, and the two must agree or the picture is mirrored about the wrong pivot.
  bool mirror_x = flip_x != (scale_x < 0);
  bool mirror_y = scale_y < 0;
  // Mirroring moves the pivot to the other side: 0.25 from the left becomes 0.75.
  float px = mirror_x ? 1 - info.pivot_x : info.pivot_x;
  float py = mirror_y ? info.pivot_y : 1 - info.pivot_y;  // distance of the pivot from the top
  // The point and the pivot offset are snapped separately, so the offset depends on the sprite's
  // size alone. Snapping their difference instead could shift two sprites at the same point
  // against each other by a pixel.
  r.x = Snap(sx) - Snap(px * r.w);
  r.y = Snap(sy) - Snap(py * r.h);
  return r;
}

Letterbox ComputeLetterbox(int output_w, int output_h, int logical_w, int logical_h) {
  Letterbox lb;
  // An output without area gets an empty rectangle rather than a division by zero or a clamp with
  // its bounds reversed.
  if (output_w <= 0 || output_h <= 0 || logical_w <= 0 || logical_h <= 0) {
    lb.w = lb.h = 0;
    return lb;
  }
  const float fit = std::min(float(output_w) / float(logical_w), float(output_h) / float(logical_h));
  const float whole = std::round(fit);
  // The tolerance lets a float quotient a hair away from a whole number count as whole, so Present
  // takes its direct path without the extra scaling texture.
  if (fit >= 1 && std::fabs(fit - whole) < 1e-4f) {
    lb.scale = whole;
    lb.upscale = int(whole);
  } else {
    lb.scale = fit;
    // The smallest whole enlargement that is not below the fit, so the second step in Present only
    // ever shrinks. A window smaller than the logical screen needs no enlargement.
    lb.upscale = fit > 1 ? int(std::ceil(fit)) : 1;
  }
  // Rounding may not push the picture past the output, and a very narrow window still leaves one
  // pixel.
  lb.w = std::clamp(int(std::lround(double(logical_w) * lb.scale)), 1, output_w);
  lb.h = std::clamp(int(std::lround(double(logical_h) * lb.scale)), 1, output_h);
  lb.x = (output_w - lb.w) / 2;
  lb.y = (output_h - lb.h) / 2;
  return lb;
}

// Undoes the letterbox for pointer positions. With view_x 100, view_w 1280 and logical_w 640,
// window x 740 gives 320. A point on the bars gives a value below 0 or beyond the logical size,
// which callers have to expect.
void ViewMapping::WindowToLogical(float wx, float wy, float& lx, float& ly) const {
  lx = view_w > 0 ? (wx - view_x) * logical_w / view_w : wx;
  ly = view_h > 0 ? (wy - view_y) * logical_h / view_h : wy;
}

// ---- Draw queue ---------------------------------------------------------------------------

void SpriteQueue::Add(SpriteDraw d) { items_.push_back(d); }

// std::sort does not keep the order of equal items, so the queueing number decides ties; without
// it sprites on the same layer and order could swap from frame to frame.
void SpriteQueue::Sort() {
  std::sort(items_.begin(), items_.end(), [](const SpriteDraw& a, const SpriteDraw& b) {
    if (a.sorting_layer != b.sorting_layer) return a.sorting_layer < b.sorting_layer;
    if (a.order_in_layer != b.order_in_layer) return a.order_in_layer < b.order_in_layer;
    return a.seq < b.seq;
  });
}

// ---- Renderer -----------------------------------------------------------------------------

Renderer::Renderer() {
  Sprite missing;  // the built-in checker at index kMissingSprite
  // Has to go in before any other sprite: draw calls redirect ids that do not exist to this index
  // and read its info without a further check.
  sprites_.push_back(missing);
}

// Order matters here. The threads are joined before their results are touched, textures go before
// the renderer that made them, fonts before TTF_Quit, and the video subsystem is stopped last.
Renderer::~Renderer() {
  if (prefetch_.joinable()) prefetch_.join();
  WaitForWindowThread();
  // A window opened by the helper thread that OpenWindow never collected is adopted, so that the
  // normal teardown below frees it. If opening failed, the window is null and there is nothing
  // left to release.
  if (window_thread_used_ && opened_.window) {  // opened, never taken up
    renderer_ = opened_.renderer;
    window_ = opened_.window;
    video_inited_ = true;
  }
  for (auto& [path, image] : prefetched_) SDL_FreeSurface(image);
  DestroyTextures();
  for (auto& [size, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
  if (ttf_inited_) TTF_Quit();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (video_inited_) StopSdlSubsystem(SDL_INIT_VIDEO);
}

void Renderer::SetError(const std::string& what) { last_error_ = what; }

// Undoes a window whose textures could not be made. DestroyTextures must have run before, while
// the renderer still exists. The pointers and the flag are cleared so that the destructor does not
// release them a second time.
void Renderer::AbandonWindow() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  StopSdlSubsystem(SDL_INIT_VIDEO);
  video_inited_ = false;
}

// Opens the window here, or collects the one StartOpeningWindow began, waiting for it if need be.
// It returns true at once when a window is already open; on failure the reason is kept through
// SetError.
bool Renderer::OpenWindow(const std::string& title, int logical_width, int logical_height) {
  if (IsOpen()) return true;
  if (logical_width <= 0 || logical_height <= 0 || logical_width > kMaxTextureSide ||
      logical_height > kMaxTextureSide) {
    SetError("bad logical screen size " + std::to_string(logical_width) + "x" + std::to_string(logical_height));
    return false;
  }
  // Must come before the window counts as open, since SetLogicalSize refuses afterwards, and
  // CreateTextures takes its sizes from the camera.
  SetLogicalSize(logical_width, logical_height);
  OpenedWindow opened;
  if (window_thread_used_) {
    // opened_ is written by the helper thread, so it may be read only after the join.
    WaitForWindowThread();
    opened = opened_;
    // Emptied because ownership moves to this call; otherwise a later use of opened_ would still
    // point at the same window.
    opened_ = {};
    // Lets a later OpenWindow, after a failure, try again on the calling thread instead of reading
    // an empty result.
    window_thread_used_ = false;
  } else {
    // SDL reads this hint when a texture is created, so it has to be set before the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    opened = OpenSdlWindow(title, logical_width, logical_height, false);
  }
  if (!opened.note.empty()) LogInfo(opened.note);
  if (!opened.error.empty()) {
    SetError(opened.error);
    return false;
  }
  // From here the renderer owns the window, and a failure has to go through AbandonWindow.
  video_inited_ = true;
  window_ = opened.window;
  renderer_ = opened.renderer;
  vsync_ = opened.vsync;
  if (!CreateTextures()) {
    DestroyTextures();
    AbandonWindow();
    return false;
  }
  LogInfo("Window open: renderer " + opened.renderer_name + ", logical screen " + std::to_string(logical_width) +
          "x" + std::to_string(logical_height) + (vsync_ ? ", vsync" : ", no vsync"));
  return true;
}

// Begins opening the window in the background; OpenWindow must still be called to take it over.
// The title and size given here shape the window, while the size passed to OpenWindow sets the
// logical screen, so both calls should get the same values. Without worker threads it does nothing
// and OpenWindow does all the work.
void Renderer::StartOpeningWindow(const std::string& title, int logical_width, int logical_height) {
  if (!kWorkerThreads || IsOpen() || window_thread_used_) return;
  if (logical_width <= 0 || logical_height <= 0 || logical_width > kMaxTextureSide ||
      logical_height > kMaxTextureSide)
    return;  // OpenWindow says why
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // hints are set here, never on the thread
  // Set before the thread starts, so that OpenWindow waits for this window instead of creating a
  // second one.
  window_thread_used_ = true;
  // The title is captured by value since the thread outlives this call. The renderer itself must
  // stay where it is until the join, because the thread writes to opened_ through it.
  window_thread_ = std::thread([this, title, logical_width, logical_height] {
    opened_ = OpenSdlWindow(title, logical_width, logical_height, true);
    SDL_TLSCleanup();  // the error text SDL keeps for this thread
  });
}

// Can be called repeatedly: after the first join the thread is no longer joinable.
void Renderer::WaitForWindowThread() {
  if (window_thread_.joinable()) window_thread_.join();
}

// Touches no members, which is what lets it run on the helper thread; everything, messages
// included, comes back in the result. On an error it has already released what it made, so the
// caller has nothing to clean up.
Renderer::OpenedWindow Renderer::OpenSdlWindow(const std::string& title, int logical_width, int logical_height,
                                               bool hand_over) {
  OpenedWindow o;
  if (!StartSdlSubsystem(SDL_INIT_VIDEO)) {
    o.error = std::string("no display: cannot start video: ") + SDL_GetError();
    return o;
  }
  // The largest whole-number multiple of the logical screen that fits the desktop comfortably.
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Leaves a tenth of the desktop free for borders and bars. For 640x360 on a usable 1920x1040
    // the limits are 1728 and 936: scale 2 (1280x720) fits, 3 (1920x1080) does not. If the display
    // cannot be asked, or nothing larger fits, the scale stays 1.
    while (logical_width * (scale + 1) <= usable.w * 9 / 10 && logical_height * (scale + 1) <= usable.h * 9 / 10)
      ++scale;
  }
  // With high DPI allowed the output can have more pixels than the window has points, so the two
  // sizes must not be mixed; Mapping converts between them.
  o.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, logical_width * scale,
                              logical_height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!o.window) {
    o.error = std::string("no display: cannot create the window: ") + SDL_GetError();
    StopSdlSubsystem(SDL_INIT_VIDEO);
    return o;
  }
  SDL_SetWindowMinimumSize(o.window, std::min(logical_width, 320), std::min(logical_height, 180));
  o.renderer = SDL_CreateRenderer(o.window, -1,
                                  SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!o.renderer) {
    o.note = std::string("No accelerated renderer (") + SDL_GetError() + "); drawing in software";
    o.renderer = SDL_CreateRenderer(o.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  SDL_RendererInfo info{};
  // Render targets are a must, as each frame is painted into a texture before it reaches the
  // window.
  if (!o.renderer || SDL_GetRendererInfo(o.renderer, &info) != 0 || !(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
    o.error = std::string("cannot create a renderer with render targets: ") + SDL_GetError();
    if (o.renderer) SDL_DestroyRenderer(o.renderer);
    SDL_DestroyWindow(o.window);
    StopSdlSubsystem(SDL_INIT_VIDEO);
    o.window = nullptr;
    o.renderer = nullptr;
    return o;
  }
  // Taken from what the renderer reports, not from what was asked for, since the request may not
  // be granted and the software fallback does not ask.
  o.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  o.renderer_name = info.name;
  // An OpenGL context is current on one thread at a time: this one lets it go, and the
  // renderer takes it up again on the thread that draws, at its first call.
  if (hand_over && SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(o.window, nullptr);
  return o;
}

// Makes the screen textures, the glow and the checker, then the sheets still waiting for a
// renderer. On failure it leaves whatever it had made, and the caller has to run DestroyTextures.
bool Renderer::CreateTextures() {
  const int w = camera_.ScreenWidth(), h = camera_.ScreenHeight();
  scene_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  lightmap_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!scene_ || !lightmap_) {
    SetError(std::string("cannot create the screen textures: ") + SDL_GetError());
    return false;
  }
  SDL_SetTextureScaleMode(scene_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(scene_, SDL_BLENDMODE_NONE);
  // The light map multiplies the scene: a texel of 255 leaves a channel as it is, and one of 128
  // halves it.
  SDL_SetTextureBlendMode(lightmap_, SDL_BLENDMODE_MOD);

  // Soft glow: white, alpha falling smoothly from the centre to nothing at the rim.
  SDL_Surface* glow = SDL_CreateRGBSurfaceWithFormat(0, kGlowSize, kGlowSize, 32, SDL_PIXELFORMAT_ARGB8888);
  // Missing sprite: a 16 x 16 magenta and black checker in 4-pixel squares.
  SDL_Surface* checker = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  if (glow && checker) {
    for (int y = 0; y < kGlowSize; ++y) {
      // Rows are found through the pitch, in bytes, because SDL may pad a row beyond its pixels.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(glow->pixels) + y * glow->pitch);
      for (int x = 0; x < kGlowSize; ++x) {
        // Texel centres are mapped to -1..1 across the texture. The squared distance is capped at
        // 1, without which the falloff would rise again in the corners. Halfway to the rim it is
        // 0.25, so the strength is 0.75 squared, 0.5625, or an alpha of about 143.
        float dx = (x + 0.5f) / kGlowSize * 2 - 1, dy = (y + 0.5f) / kGlowSize * 2 - 1;
        float d2 = std::min(1.0f, dx * dx + dy * dy);
        float a = (1 - d2) * (1 - d2);
        row[x] = (uint32_t(Snap(a * 255)) << 24) | 0xFFFFFFu;
      }
    }
    for (int y = 0; y < 16; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(checker->pixels) + y * checker->pitch);
      // Integer division groups the pixels in fours: at y 0, x 0 to 3 give an even sum and
      // magenta, x 4 to 7 an odd one and black.
      for (int x = 0; x < 16; ++x) row[x] = ((x / 4 + y / 4) % 2 == 0) ? 0xFFFF00FFu : 0xFF000000u;
    }
    glow_ = SDL_CreateTextureFromSurface(renderer_, glow);
    checker_ = SDL_CreateTextureFromSurface(renderer_, checker);
  }
  // The textures hold their own copies of the pixels, so the surfaces go in every case, also when
  // only one of them could be made.
  if (glow) SDL_FreeSurface(glow);
  if (checker) SDL_FreeSurface(checker);
  if (!glow_ || !checker_) {
    SetError(std::string("cannot create the built-in textures: ") + SDL_GetError());
    return false;
  }
  // Glows add up where they overlap, each weighted by its alpha, and are stretched to any size,
  // hence the linear filter.
  SDL_SetTextureBlendMode(glow_, SDL_BLENDMODE_ADD);
  SDL_SetTextureScaleMode(glow_, SDL_ScaleModeLinear);
  SDL_SetTextureScaleMode(checker_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(checker_, SDL_BLENDMODE_BLEND);

  // Sheets loaded before the window opened get their textures now.
  for (Sheet& s : sheets_)
    if (!s.texture && !s.texture_path.empty()) s.texture = LoadSheetTexture(s.texture_path);
  return true;
}

// Needs the renderer still alive. Every pointer is set to null, so it can run again or after a
// partly failed CreateTextures, and a sheet without a texture is one that CreateTextures loads
// anew.
void Renderer::DestroyTextures() {
  for (auto& [key, e] : text_cache_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  text_cache_.clear();
  for (Sheet& s : sheets_) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture = nullptr;
  }
  for (SDL_Texture** t : {&scene_, &lightmap_, &glow_, &checker_, &upscaled_}) {
    if (*t) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
}

// Before the window is open it returns null without an error, and CreateTextures loads the sheet
// later. A null after a failed load makes the sheet's sprites show as the checker.
SDL_Texture* Renderer::LoadSheetTexture(const std::string& path) {
  if (!renderer_) return nullptr;
  SDL_Surface* image = IMG_Load(path.c_str());
  if (!image) {
    LogError("Sprite texture " + path + ": cannot load: " + IMG_GetError());
    return nullptr;
  }
  SDL_Texture* t = SheetTexture(image, path);
  SDL_FreeSurface(image);
  return t;
}

// Does not free the image; that stays with the caller on success and on failure.
SDL_Texture* Renderer::SheetTexture(SDL_Surface* image, const std::string& path) {
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, image);
  if (!t) {
    LogError("Sprite texture " + path + ": cannot load: " + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

namespace {
// Whether a window manager runs, which carries out fullscreen requests. On X11 that is the
// standard check (the root window names the manager's window); libX11 is the one SDL itself
// loaded, looked up at run time, so the game does not link it. Other systems always place
// their windows.
bool HasWindowManager(SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before SDL_GetWindowWMInfo, which refuses the
  // structure otherwise.
  SDL_VERSION(&info.version);
  // A build with X11 support can still run on another video driver, where the X11 fields mean
  // nothing.
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* lib = SDL_LoadObject("libX11.so.6");
  if (!lib) return true;
  using InternAtomFn = Atom (*)(Display*, const char*, Bool);
  using RootFn = Window (*)(Display*);
  using GetPropertyFn = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
  using FreeFn = int (*)(void*);
  auto intern = reinterpret_cast<InternAtomFn>(SDL_LoadFunction(lib, "XInternAtom"));
  auto root = reinterpret_cast<RootFn>(SDL_LoadFunction(lib, "XDefaultRootWindow"));
  auto get = reinterpret_cast<GetPropertyFn>(SDL_LoadFunction(lib, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<FreeFn>(SDL_LoadFunction(lib, "XFree"));
  // Stays true when a function is missing: if the question cannot be asked, the ordinary SDL route
  // is used.
  bool found = true;
  if (intern && root && get && xfree) {
    Display* dpy = info.info.x11.display;
    // True asks only for an atom that already exists, so 0 means that no program has announced a
    // window manager on this display.
    const Atom check = intern(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    found = false;
    if (check != 0) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const Atom kWindowAtom = 33;  // XA_WINDOW
      // Zero is Xlib's success code here, but a missing property also succeeds, with no type and
      // no items, so both are checked.
      if (get(dpy, root(dpy), check, 0, 1, False, kWindowAtom, &type, &format, &count, &after, &data) == 0)
        found = type == kWindowAtom && count == 1;
      if (data) xfree(data);
    }
  }
  SDL_UnloadObject(lib);
  return found;
#else
  (void)w;
  return true;
#endif
}
}  // namespace

// Switches by SDL's desktop fullscreen when a window manager can carry it out, otherwise by a
// borderless window laid over the display. Asking for the state it is already in does nothing,
// which keeps the remembered window position from being overwritten.
void Renderer::SetFullscreen(bool on) {
  if (!window_ || on == IsFullscreen()) return;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (on) {
    // Read before anything changes, as the borderless route needs these values to restore the
    // window.
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
  }
  // The second half sends a fullscreen that SDL began back through SDL, even if no window manager
  // is found by then.
  if (HasWindowManager(window_) || (!on && !want_fullscreen_)) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      LogError(std::string("Cannot switch fullscreen ") + (on ? "on" : "off") + ": " + SDL_GetError());
    want_fullscreen_ = false;
    return;
  }
  // Without a window manager: a borderless window over the whole display, moved and sized by
  // us (which works there, since nothing else places windows).
  SDL_Rect bounds{0, 0, 0, 0};
  if (on && SDL_GetDisplayBounds(display, &bounds) != 0) {
    LogError(std::string("Cannot switch fullscreen on: no display size: ") + SDL_GetError());
    return;
  }
  // The borderless route does not set SDL's fullscreen flag, so this is the only record of it, and
  // IsFullscreen depends on it.
  want_fullscreen_ = on;
  SDL_SetWindowBordered(window_, on ? SDL_FALSE : SDL_TRUE);
  if (on) {
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
  } else {
    // With no remembered size the window falls back to twice the logical screen.
    SDL_SetWindowSize(window_, windowed_w_ > 0 ? windowed_w_ : ScreenWidth() * 2,
                      windowed_h_ > 0 ? windowed_h_ : ScreenHeight() * 2);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
  }
  LogInfo(on ? "No window manager: fullscreen as a borderless window over the display"
             : "No window manager: back to the window");
}

// vsync_ changes only after SDL accepts the switch, so a refusal leaves the recorded state
// matching the real one.
bool Renderer::SetVsync(bool on) {
  if (!renderer_) return false;
  if (SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0) {
    LogError(std::string("Cannot switch vertical sync ") + (on ? "on" : "off") + ": " + SDL_GetError());
    return false;
  }
  vsync_ = on;
  LogInfo(on ? "Vertical sync on" : "Vertical sync off");
  return true;
}

bool Renderer::IsFullscreen() const {
  // SDL's desktop fullscreen value includes the bit of plain fullscreen, so this test covers both.
  return window_ && (want_fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void Renderer::SetWindowSize(int w, int h) {
  if (window_ && w > 0 && h > 0) SDL_SetWindowSize(window_, w, h);
}

void Renderer::SetLogicalSize(int w, int h) {
  if (IsOpen() || w <= 0 || h <= 0) return;  // the screen textures are made at this size
  camera_.SetScreen(w, h);
}

// Tells where the logical screen lies in window points, the units of mouse positions. Without a
// window, or when a size cannot be read, it returns a one to one mapping.
ViewMapping Renderer::Mapping() const {
  ViewMapping m;
  m.logical_w = camera_.ScreenWidth();
  m.logical_h = camera_.ScreenHeight();
  m.window_w = m.logical_w;
  m.window_h = m.logical_h;
  m.view_w = float(m.logical_w);
  m.view_h = float(m.logical_h);
  if (!IsOpen()) return m;
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0 || ww <= 0 || wh <= 0) return m;
  Letterbox lb = ComputeLetterbox(ow, oh, m.logical_w, m.logical_h);
  // With 2560 output pixels over 1280 window points kx is 0.5, so a bar 100 pixels wide is 50
  // points.
  float kx = float(ww) / ow, ky = float(wh) / oh;  // output pixels to window points (high DPI)
  m.window_w = ww;
  m.window_h = wh;
  m.view_x = lb.x * kx;
  m.view_y = lb.y * ky;
  m.view_w = lb.w * kx;
  m.view_h = lb.h * ky;
  return m;
}

// ---- Frame --------------------------------------------------------------------------------

void Renderer::SetCamera(float center_x, float center_y, float ortho_size) {
  // Affects only sprites and lights queued afterwards, as their positions are converted when they
  // are queued.
  camera_.Set(center_x, center_y, ortho_size);
}

// Drops anything queued but not presented. The camera and the ambient colour are not reset; they
// carry over from frame to frame.
void Renderer::BeginFrame(Color clear) {
  if (!IsOpen()) return;
  in_frame_ = true;
  frame_ended_ = false;
  clear_ = clear;
  seq_ = 0;
  queue_.Clear();
  lights_.clear();
  ui_.clear();
}

void Renderer::DrawSprite(SpriteId id, float world_x, float world_y, bool flip_x, float scale_x, float scale_y,
                          Color tint, int sorting_layer, int order_in_layer) {
  if (!in_frame_ || frame_ended_) return;
  // A value that is not finite has no meaningful whole pixel, so the sprite is dropped before the
  // conversion.
  if (!std::isfinite(world_x) || !std::isfinite(world_y) || !std::isfinite(scale_x) || !std::isfinite(scale_y))
    return;
  if (id < 0 || size_t(id) >= sprites_.size()) {
    // Reported once per renderer; a bad id is usually drawn again every frame and would flood the
    // log.
    if (!bad_id_logged_) LogError("DrawSprite: sprite id " + std::to_string(id) + " does not exist");
    bad_id_logged_ = true;
    id = kMissingSprite;
  }
  SpriteDraw d;
  d.id = id;
  d.dst = SpriteScreenRect(sprites_[size_t(id)].info, camera_, world_x, world_y, flip_x, scale_x, scale_y);
  if (d.dst.w <= 0 || d.dst.h <= 0) return;
  if (d.dst.x >= ScreenWidth() || d.dst.y >= ScreenHeight() || d.dst.x + d.dst.w <= 0 || d.dst.y + d.dst.h <= 0)
    return;  // off screen
  d.flip_x = flip_x != (scale_x < 0);
  d.flip_y = scale_y < 0;
  d.tint = tint;
  d.sorting_layer = sorting_layer;
  d.order_in_layer = order_in_layer;
  d.seq = seq_++;
  queue_.Add(d);
}

void Renderer::SetAmbient(Color rgb) {
  ambient_ = rgb;
  ambient_.a = 255;
}

void Renderer::DrawLight(float world_x, float world_y, float radius, Color rgb, float intensity) {
  if (!in_frame_ || frame_ended_) return;
  if (!std::isfinite(world_x) || !std::isfinite(world_y) || !std::isfinite(radius) || !std::isfinite(intensity) ||
      radius <= 0 || intensity <= 0)
    return;
  Light l;
  camera_.WorldToScreen(world_x, world_y, l.x, l.y);
  l.radius = radius * camera_.PixelsPerUnit();
  // Leaves out lights whose bounding square lies wholly off screen. This matters beyond the
  // drawing saved: with no lights left, RenderFrame needs no light map.
  if (l.x + l.radius < 0 || l.y + l.radius < 0 || l.x - l.radius > ScreenWidth() || l.y - l.radius > ScreenHeight())
    return;
  l.rgb = rgb;
  l.intensity = std::min(intensity, kMaxLightIntensity);
  lights_.push_back(l);
}

void Renderer::DrawRectUI(float x, float y, float w, float h, Color rgba) {
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes.
  if (!in_frame_ || frame_ended_ || !(w > 0) || !(h > 0)) return;
  UiCmd c{UiCmd::Rect, x, y, w, h, rgba};
  ui_.push_back(c);
}

// x and y are logical pixels and mark the sprite's pivot. A negative scale mirrors it sideways
// only, and fill shows just its left part, as for a bar that empties.
void Renderer::DrawSpriteUI(SpriteId id, float x, float y, float scale, Color tint, float fill) {
  if (!in_frame_ || frame_ended_ || !std::isfinite(scale) || scale == 0) return;
  if (!(fill > 0)) return;  // nothing of it (NaN included)
  fill = std::min(fill, 1.0f);
  if (id < 0 || size_t(id) >= sprites_.size()) id = kMissingSprite;
  const SpriteInfo& in = sprites_[size_t(id)].info;
  float w = in.w * std::fabs(scale), h = in.h * std::fabs(scale);
  float px = scale < 0 ? 1 - in.pivot_x : in.pivot_x;
  // Whole source columns, so the drawn part keeps the sprite's pixel scale.
  const int cols = std::clamp(Snap(in.w * fill), 1, std::max(1, in.w));
  // The left edge comes from the full width w, so it stays put while the fill shrinks. A 20 pixel
  // sprite at fill 0.25 and scale 2 shows 5 source columns, 10 pixels wide; the smallest fill
  // still shows one column.
  UiCmd c{UiCmd::Sprite, float(Snap(x - px * w)), float(Snap(y - (1 - in.pivot_y) * h)),
          cols * std::fabs(scale), h, tint};
  c.sprite = id;
  c.flip = scale < 0;
  // The fraction is taken again from the whole columns, so that DrawSpriteRect cuts the same
  // number of them, here 5 of 20, and the picture is not stretched.
  c.fill = in.w > 0 ? float(cols) / float(in.w) : 1.0f;
  ui_.push_back(c);
}

// Closes the queues: draw calls are ignored from here until the next BeginFrame. UI commands are
// not sorted; they paint in the order they were made.
void Renderer::EndFrame() {
  if (!in_frame_ || frame_ended_) return;
  queue_.Sort();
  frame_ended_ = true;
}

// Expects an id that exists, which the queueing calls ensure. A sprite without a loaded sheet
// texture is drawn as the checker, stretched to the same rectangle.
void Renderer::DrawSpriteRect(SpriteId id, const PixelRect& dst, bool flip_x, bool flip_y, Color tint, float fill) {
  const Sprite& sp = sprites_[size_t(id)];
  SDL_Texture* tex = checker_;
  SDL_Rect src{0, 0, 16, 16};
  if (sp.sheet >= 0 && sheets_[size_t(sp.sheet)].texture) {
    tex = sheets_[size_t(sp.sheet)].texture;
    src = {sp.x, sp.y, sp.info.w, sp.info.h};
  }
  // Only the source is cut, because the caller has already narrowed dst to match.
  if (fill < 1) {
    const int full = src.w;
    src.w = std::max(1, Snap(full * fill));
    // With 5 of 20 columns shown the source starts 15 columns further right, and those columns
    // then appear mirrored.
    if (flip_x) src.x += full - src.w;  // a mirrored sprite shows its right part on the left
  }
  SDL_Rect d{dst.x, dst.y, dst.w, dst.h};
  // The tint stays on the texture, which many sprites share, so it is set for every draw, white
  // included.
  SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(tex, tint.a);
  int flip = (flip_x ? SDL_FLIP_HORIZONTAL : 0) | (flip_y ? SDL_FLIP_VERTICAL : 0);
  SDL_RenderCopyEx(renderer_, tex, &src, &d, 0, nullptr, SDL_RendererFlip(flip));
}

// Paints the closed queues into the scene texture: sprites, then light over them, then the UI,
// which therefore keeps its own colours in the dark. It leaves the scene as the render target;
// Present sets it back to the window.
void Renderer::RenderFrame() {
  SDL_SetRenderTarget(renderer_, scene_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, 255);
  SDL_RenderClear(renderer_);
  for (const SpriteDraw& d : queue_.Items()) DrawSpriteRect(d.id, d.dst, d.flip_x, d.flip_y, d.tint);

  // A white ambient means no lighting at all: multiplying cannot brighten the scene, so the queued
  // lights would change nothing.
  bool lit = ambient_.r != 255 || ambient_.g != 255 || ambient_.b != 255;
  if (lit && lights_.empty()) {
    // An even light needs no light map: the scene is multiplied by the ambient colour at once.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_MOD);
    // An ambient channel of 128 turns a scene value of 200 into about 100.
    SDL_SetRenderDrawColor(renderer_, ambient_.r, ambient_.g, ambient_.b, 255);
    SDL_RenderFillRect(renderer_, nullptr);
  } else if (lit) {
    // The map starts at the ambient colour and each glow adds to it up to 255, so light can bring
    // the scene back to its full colours but not beyond them.
    SDL_SetRenderTarget(renderer_, lightmap_);
    SDL_SetRenderDrawColor(renderer_, ambient_.r, ambient_.g, ambient_.b, 255);
    SDL_RenderClear(renderer_);
    for (const Light& l : lights_) {
      SDL_SetTextureColorMod(glow_, l.rgb.r, l.rgb.g, l.rgb.b);
      SDL_FRect d{l.x - l.radius, l.y - l.radius, 2 * l.radius, 2 * l.radius};
      // Intensities above 1 add the glow again; the last pass carries the fraction.
      for (float left = l.intensity; left > 0.004f; left -= 1) {
        // Intensity 2.5 takes three passes, at 1, 1 and 0.5. The loop stops near 1/255, below
        // which a pass would add nothing visible.
        SDL_SetTextureAlphaMod(glow_, uint8_t(Snap(std::min(left, 1.0f) * 255)));
        SDL_RenderCopyF(renderer_, glow_, nullptr, &d);
      }
    }
    SDL_SetRenderTarget(renderer_, scene_);
    SDL_RenderCopy(renderer_, lightmap_, nullptr, nullptr);
  }

  for (const UiCmd& c : ui_) {
    switch (c.kind) {
      case UiCmd::Rect: {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_FRect r{c.x, c.y, c.w, c.h};
        SDL_RenderFillRectF(renderer_, &r);
        break;
      }
      case UiCmd::Sprite:
        DrawSpriteRect(c.sprite, {int(c.x), int(c.y), Snap(c.w), Snap(c.h)}, c.flip, false, c.color, c.fill);
        break;
      case UiCmd::Text: {
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        SDL_Rect r{int(c.x), int(c.y), int(c.w), int(c.h)};
        SDL_RenderCopy(renderer_, c.texture, nullptr, &r);
        break;
      }
    }
  }
}

// Shows the finished frame, ending it first if the caller has not. When no new frame was begun,
// the scene texture still holds the last one and is shown again, so this may be called while the
// game stands still.
void Renderer::Present() {
  if (!IsOpen()) return;
  if (in_frame_ && !frame_ended_) EndFrame();
  if (frame_ended_) {
    RenderFrame();
    has_presented_ = true;
    in_frame_ = false;
    frame_ended_ = false;
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) == 0) {
    const Letterbox lb = ComputeLetterbox(ow, oh, ScreenWidth(), ScreenHeight());
    const SDL_Rect d{lb.x, lb.y, lb.w, lb.h};
    const int uw = ScreenWidth() * lb.upscale, uh = ScreenHeight() * lb.upscale;
    // For a scale that is not whole the scene is first enlarged by a whole number, then shrunk
    // with linear filtering: at 2.5, 640x360 goes to 1920x1080 and from there to 1600x900.
    // Enlarging straight to 2.5 would make some pixels wider than others. When the step in between
    // exceeds the texture limit, the scene is scaled directly.
    const bool sharp_then_smooth = lb.upscale > 1 && float(lb.upscale) != lb.scale && uw <= kMaxTextureSide &&
                                   uh <= kMaxTextureSide;
    // Kept between frames and remade only when the whole-number size changes, as when the window
    // is resized past a step.
    if (sharp_then_smooth && (!upscaled_ || upscaled_w_ != uw || upscaled_h_ != uh)) {
      if (upscaled_) SDL_DestroyTexture(upscaled_);
      upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, uw, uh);
      upscaled_w_ = uw;
      upscaled_h_ = uh;
      if (upscaled_) {
        SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(upscaled_, SDL_BLENDMODE_NONE);
      } else {
        LogError(std::string("Cannot make the sharp scaling texture: ") + SDL_GetError());
      }
    }
    if (sharp_then_smooth && upscaled_) {
      SDL_SetRenderTarget(renderer_, upscaled_);
      SDL_RenderCopy(renderer_, scene_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, upscaled_, nullptr, &d);
    } else {
      // Whole scales stay sharp; a window smaller than the screen shrinks it smoothly.
      SDL_SetTextureScaleMode(scene_, lb.scale < 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, scene_, nullptr, &d);
    }
    // Read before SDL_RenderPresent, after which the back buffer's contents are undefined. This
    // picture has the output's size and includes the bars. The path is cleared whether or not
    // saving worked, so a request is tried once.
    if (!window_shot_.empty()) {
      if (SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_RGBA32)) {
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, surf->pixels, surf->pitch) != 0 ||
            IMG_SavePNG(surf, window_shot_.c_str()) != 0)
          LogError("Cannot save the window's picture to " + window_shot_ + ": " + SDL_GetError());
        SDL_FreeSurface(surf);
      }
      window_shot_.clear();
    }
  }
  SDL_RenderPresent(renderer_);
  ++frame_no_;
  // Comes after the frame is painted, because queued text commands hold plain texture pointers.
  TrimTextCache();
}

// Saves the last presented scene at the logical size, without bars or window scaling.
bool Renderer::SaveScreenshot(const std::string& path) {
  if (!IsOpen()) {
    LogError("Cannot save a screenshot to " + path + ": no window is open");
    return false;
  }
  // Until the first frame is painted the scene texture has no defined contents.
  if (!has_presented_) {
    LogError("Cannot save a screenshot to " + path + ": no frame has been presented yet");
    return false;
  }
  const int w = ScreenWidth(), h = ScreenHeight();
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surf) {
    LogError("Cannot save a screenshot to " + path + ": " + SDL_GetError());
    return false;
  }
  // SDL reads pixels from the current render target, so the scene is selected for the read and the
  // window restored straight after, whatever the result.
  SDL_SetRenderTarget(renderer_, scene_);
  int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, surf->pixels, surf->pitch);
  SDL_SetRenderTarget(renderer_, nullptr);
  bool ok = false;
  if (rc != 0) {
    LogError("Cannot save a screenshot to " + path + ": cannot read the screen: " + SDL_GetError());
  } else if (IMG_SavePNG(surf, path.c_str()) != 0) {
    LogError("Cannot save a screenshot to " + path + ": " + IMG_GetError());
  } else {
    ok = true;
  }
  SDL_FreeSurface(surf);
  return ok;
}

bool Renderer::SetWindowIcon(const std::string& png_path) {
  if (!window_) return false;
  SDL_Surface* icon = IMG_Load(png_path.c_str());
  if (!icon) {
    LogError("Cannot load the window icon " + png_path + ": " + IMG_GetError());
    return false;
  }
  // SDL copies the picture, so the surface can be freed at once.
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
  return true;
}

}  // namespace plat
