#pragma once
// Drawing and the game window: one logical pixel-art screen, letterboxed at whole-number
// scale into a resizable window; sprites from sheets in assets/sprites, an orthographic
// world camera (y up), 2D lights over an ambient level, and screen-space UI on top.
//
// A Renderer that was never opened (headless runs) takes every call as a no-op, but still
// loads sprite metadata and answers camera and sprite-size questions.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct _TTF_Font;

namespace plat {

struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kBlack{0, 0, 0, 255};

// Index of a sprite. kMissingSprite is the built-in magenta checker that stands in for a
// sprite that could not be found; any id out of range draws it too.
using SpriteId = int32_t;
inline constexpr SpriteId kMissingSprite = 0;

struct SpriteInfo {
  int w = 16, h = 16;                  // size in pixels (= world units at scale 1)
  float pivot_x = 0.5f, pivot_y = 0.5f;  // 0..1 of the sprite, y up: (0.5, 0) is bottom centre
};

// The default logical screen: a dungeon cell is 16 px, so the view is 30 x ~17 cells.
inline constexpr int kDefaultLogicalWidth = 480;
inline constexpr int kDefaultLogicalHeight = 270;

// Orthographic camera: world units, y up, onto a logical screen in pixels, y down from the top.
class Camera2D {
 public:
  void SetScreen(int width, int height);
  void Set(float center_x, float center_y, float ortho_size);
  float CenterX() const { return cx_; }
  float CenterY() const { return cy_; }
  float OrthoSize() const { return ortho_; }
  // Logical pixels per world unit (screen height / (2 * ortho size)).
  float PixelsPerUnit() const;
  void WorldToScreen(float wx, float wy, float& sx, float& sy) const;
  void ScreenToWorld(float sx, float sy, float& wx, float& wy) const;
  int ScreenWidth() const { return w_; }
  int ScreenHeight() const { return h_; }

 private:
  int w_ = kDefaultLogicalWidth, h_ = kDefaultLogicalHeight;
  float cx_ = 0, cy_ = 0, ortho_ = kDefaultLogicalHeight / 2.0f;
};

// Integer rectangle in logical screen pixels.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a sprite lands on the logical screen: its pivot at the world point, snapped to whole
// pixels, mirrored about the pivot when flipped (or scaled negatively).
PixelRect SpriteScreenRect(const SpriteInfo& info, const Camera2D& cam, float world_x, float world_y,
                           bool flip_x, float scale_x, float scale_y);

// Where the logical screen sits inside the window's drawable area, filling it as far as the
// shape allows (a 16:9 window has no border at all), centred, the rest black. Pixels stay
// crisp: at a whole-number scale the screen is drawn with sharp pixels; between two whole
// scales it is first drawn sharp at the next whole scale up (`upscale`), then smoothed down to
// fit, so each pixel grows by the same amount and only its edges blend. A window smaller than
// the logical screen gets it smoothly shrunk.
struct Letterbox {
  int x = 0, y = 0, w = 0, h = 0;  // in output pixels
  float scale = 1;                 // output pixels per logical pixel
  int upscale = 1;                 // whole scale of the sharp intermediate (1: none needed)
};
Letterbox ComputeLetterbox(int output_w, int output_h, int logical_w, int logical_h);

// How window coordinates (points, as in mouse events) map to the logical screen; handed to
// plat::Input so pointer positions come in logical pixels.
struct ViewMapping {
  int window_w = kDefaultLogicalWidth, window_h = kDefaultLogicalHeight;  // window size in points
  float view_x = 0, view_y = 0;                                          // logical screen, in points
  float view_w = kDefaultLogicalWidth, view_h = kDefaultLogicalHeight;
  int logical_w = kDefaultLogicalWidth, logical_h = kDefaultLogicalHeight;
  void WindowToLogical(float wx, float wy, float& lx, float& ly) const;
};

// One queued sprite draw. Draws are sorted by (sorting_layer, order_in_layer, submission).
struct SpriteDraw {
  SpriteId id = kMissingSprite;
  PixelRect dst;
  bool flip_x = false, flip_y = false;
  Color tint;
  int sorting_layer = 0, order_in_layer = 0;
  uint32_t seq = 0;  // submission number within the frame
};
class SpriteQueue {
 public:
  void Clear() { items_.clear(); }
  void Add(SpriteDraw d);
  // Sorts into drawing order (stable by submission within equal layer and order).
  void Sort();
  const std::vector<SpriteDraw>& Items() const { return items_; }

 private:
  std::vector<SpriteDraw> items_;
};

enum class TextAlign { Left, Center, Right };

// The file of the scalable font the system's font configuration (fontconfig) gives for `family`:
// that family wherever this system keeps it, or the closest one it has; "" when there is none or
// the build has no fontconfig. Reads the configuration afresh each time (a renderer asks once).
std::string SystemFontFile(const char* family);

// The pixel font: sprites named font_<code point> (white, all of one height, drawn tinted)
// stand for their characters. Text is drawn with it at a whole-number scale picked from the
// asked size (8 to 15 px draws at 1, 16 to 25 at 2, ...); a text with a character the font
// lacks falls back to the smooth font.
int PixelTextScale(int size);
// Decodes UTF-8 into code points, with typographic quotes, dashes and the ellipsis turned into
// the plain characters a small font has. Broken sequences become U+FFFD.
std::u32string TextCodePoints(const std::string& utf8);

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Opens a resizable, high-DPI aware window showing a logical_width x logical_height screen.
  // Returns false with LastError() set when there is no display or the window cannot be made.
  bool OpenWindow(const std::string& title, int logical_width = kDefaultLogicalWidth,
                  int logical_height = kDefaultLogicalHeight);
  // Starts opening the window on a thread of its own: SDL's video, the window and its renderer
  // (loading the graphics driver, the longest step of a start-up) while the caller goes on with
  // what needs no window. The OpenWindow that follows, with the same title and size, waits for
  // it and finishes (textures, the log line, LastError on failure). Until then nothing else may
  // use SDL's video; WaitForWindowThread lets the caller wait sooner (before a message box, say).
  // Without threads (a browser) this does nothing and OpenWindow does it all.
  void StartOpeningWindow(const std::string& title, int logical_width = kDefaultLogicalWidth,
                          int logical_height = kDefaultLogicalHeight);
  void WaitForWindowThread();
  bool IsOpen() const { return renderer_ != nullptr; }
  const std::string& LastError() const { return last_error_; }
  bool HasVsync() const { return vsync_; }
  // Presents in step with the display, or as soon as a frame is drawn; false (logged) when the
  // driver cannot change it.
  bool SetVsync(bool on);
  // Fullscreen at the desktop's resolution. Without a window manager (a bare X server), where
  // nobody would carry out the request, the window becomes borderless and covers the display.
  void SetFullscreen(bool on);
  // Sets the window's icon from a PNG (the desktop's task bar and window title show it).
  // A missing or unreadable file is logged and the window keeps the system's default icon.
  bool SetWindowIcon(const std::string& png_path);
  bool IsFullscreen() const;
  void SetWindowSize(int w, int h);
  // The logical screen size to use while not opened (headless); OpenWindow sets it too.
  void SetLogicalSize(int w, int h);
  // Current window-to-logical mapping (identity while not opened).
  ViewMapping Mapping() const;

  // Sprite sheets: every <sheet>.json in assets/sprites (or in dir), in file-name order, so
  // ids repeat from run to run. Errors are logged, naming the file and the field; the rest
  // still loads. Returns false on any error. A sheet already loaded is not loaded again.
  // Works without a window (sizes and pivots for headless runs); textures follow on open.
  bool LoadSheets();
  bool LoadSheets(const std::string& dir);
  bool LoadSheet(const std::string& json_path);
  // Starts decoding the images of assets/sprites on a thread of their own, for the LoadSheets
  // that follows (while the window opens, say). An image it could not decode is read again,
  // and reported, by LoadSheet.
  void PrefetchSheetImages();
  // The id of a named sprite; an unknown name is logged once and gives kMissingSprite.
  SpriteId FindSprite(const std::string& name);
  bool HasSprite(const std::string& name) const;
  SpriteInfo Info(SpriteId id) const;
  size_t SpriteCount() const { return sprites_.size(); }

  // Camera and logical screen (valid headless too).
  void SetCamera(float center_x, float center_y, float ortho_size);
  const Camera2D& Camera() const { return camera_; }
  void WorldToScreen(float wx, float wy, float& sx, float& sy) const { camera_.WorldToScreen(wx, wy, sx, sy); }
  void ScreenToWorld(float sx, float sy, float& wx, float& wy) const { camera_.ScreenToWorld(sx, sy, wx, wy); }
  int ScreenWidth() const { return camera_.ScreenWidth(); }
  int ScreenHeight() const { return camera_.ScreenHeight(); }

  // One frame: BeginFrame, queue draws, EndFrame (sorts), Present (draws and shows it).
  void BeginFrame(Color clear);
  void DrawSprite(SpriteId id, float world_x, float world_y, bool flip_x = false, float scale_x = 1,
                  float scale_y = 1, Color tint = kWhite, int sorting_layer = 0, int order_in_layer = 0);
  // Ambient light: the lit scene is the sprites multiplied by ambient plus the lights.
  // White (the default) leaves sprites as drawn.
  void SetAmbient(Color rgb);
  // A soft additive radial glow; radius in world units; intensity 0..8.
  void DrawLight(float world_x, float world_y, float radius, Color rgb, float intensity);
  // Screen-space UI in logical pixels (origin top left, y down), drawn over the lit scene in
  // submission order.
  void DrawRectUI(float x, float y, float w, float h, Color rgba);
  // The sprite's pivot goes to (x, y). `fill` (0..1) draws only that left part of the sprite,
  // for bars that empty from the right.
  void DrawSpriteUI(SpriteId id, float x, float y, float scale = 1, Color tint = kWhite, float fill = 1);
  // Text with its top at y; x is its left edge, centre or right edge by align. size in pixels.
  void DrawTextUI(const std::string& text, float x, float y, int size, Color rgba,
                  TextAlign align = TextAlign::Left);
  // Size in logical pixels of text as DrawTextUI would draw it (works headless while the font
  // can be opened; 0 x 0 otherwise).
  void MeasureText(const std::string& text, int size, int& w, int& h);
  void EndFrame();
  void Present();
  // Sprite draws of the frame last ended, in drawing order (what Present draws).
  const SpriteQueue& Queue() const { return queue_; }

  // Writes the last presented frame (the logical screen, without letterbox) as PNG.
  bool SaveScreenshot(const std::string& path);
  // Writes what the window shows at the next Present (the scaled picture with any border).
  void RequestWindowShot(const std::string& path) { window_shot_ = path; }

 private:
  struct Sheet {
    std::string json_path, texture_path;
    SDL_Texture* texture = nullptr;
  };
  struct Sprite {
    SpriteInfo info;
    int sheet = -1;  // -1: the built-in missing checker
    int x = 0, y = 0;
  };
  struct Light {
    float x, y, radius;  // logical pixels
    Color rgb;
    float intensity;
  };
  struct UiCmd {
    enum Kind { Rect, Sprite, Text } kind;
    float x, y, w, h;
    Color color;
    SpriteId sprite = 0;
    bool flip = false;
    float fill = 1;  // sprite: left part of the source drawn
    SDL_Texture* texture = nullptr;  // text: owned by the text cache
  };
  struct TextEntry {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t last_used = 0;
  };

  void SetError(const std::string& what);
  // SDL's video, the window and its renderer, or why not (with nothing left open). Touches no
  // member, and logs nothing, so that it may run on the window's thread.
  struct OpenedWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool vsync = false;
    std::string renderer_name, note, error;  // note: to log once open
  };
  static OpenedWindow OpenSdlWindow(const std::string& title, int logical_width, int logical_height,
                                    bool hand_over);
  // Closes a window whose opening failed half-way, with its renderer and the video subsystem.
  void AbandonWindow();
  bool CreateTextures();
  void DestroyTextures();
  SDL_Texture* LoadSheetTexture(const std::string& path);
  SDL_Texture* SheetTexture(SDL_Surface* image, const std::string& path);
  // The prefetched image decoded from `path` (nullptr when none), waiting for the prefetch.
  SDL_Surface* TakePrefetchedImage(const std::string& path);
  _TTF_Font* Font(int size);
  TextEntry* CachedText(const std::string& text, int size, TextAlign align);
  void TrimTextCache();
  // Whether every character of the text has a pixel glyph (then `cps` holds them).
  bool PixelFontCovers(const std::string& text, std::u32string& cps) const;
  void MeasurePixelText(const std::u32string& cps, int scale, int& w, int& h) const;
  void DrawSpriteRect(SpriteId id, const PixelRect& dst, bool flip_x, bool flip_y, Color tint, float fill = 1);
  void RenderFrame();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* scene_ = nullptr;     // the logical screen
  SDL_Texture* lightmap_ = nullptr;  // ambient + lights, multiplied onto the scene
  SDL_Texture* glow_ = nullptr;
  SDL_Texture* checker_ = nullptr;
  SDL_Texture* upscaled_ = nullptr;  // the sharp intermediate between two whole scales
  int upscaled_w_ = 0, upscaled_h_ = 0;
  std::string window_shot_;
  bool want_fullscreen_ = false;
  int windowed_w_ = 0, windowed_h_ = 0, windowed_x_ = 0, windowed_y_ = 0;
  bool video_inited_ = false, ttf_inited_ = false, vsync_ = false;
  std::string last_error_;

  Camera2D camera_;
  std::thread prefetch_;
  std::thread window_thread_;     // StartOpeningWindow's
  OpenedWindow opened_;            // what it made: written by it, read once it is joined
  bool window_thread_used_ = false;
  std::unordered_map<std::string, SDL_Surface*> prefetched_;  // filled by prefetch_, read after it ends
  std::vector<Sheet> sheets_;
  std::vector<Sprite> sprites_;
  std::unordered_map<std::string, SpriteId> sprite_names_;
  std::unordered_set<std::string> missing_logged_;
  bool bad_id_logged_ = false;

  bool in_frame_ = false, frame_ended_ = false, has_presented_ = false;
  Color clear_ = kBlack;
  Color ambient_ = kWhite;
  uint32_t seq_ = 0;
  SpriteQueue queue_;
  std::vector<Light> lights_;
  std::vector<UiCmd> ui_;

  std::unordered_map<char32_t, SpriteId> glyphs_;
  int glyph_h_ = 0;
  std::unordered_map<int, _TTF_Font*> fonts_;
  std::string font_file_;  // the smooth font's file, once one opened
  bool font_failed_ = false;
  std::unordered_map<std::string, TextEntry> text_cache_;
  uint64_t frame_no_ = 0;
};

}  // namespace plat
