#include "platform/render/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/diag/log.h"
#include "support/error_capture.h"
#include "support/screen_check.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

using gloomtest::ErrorCapture;

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Writes a PNG of w x h pixels whose colour at (x, y) comes from fn (0xRRGGBBAA).
template <class Fn>
void WritePng(const fs::path& p, int w, int h, Fn fn) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA8888);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = fn(x, y);
  ASSERT_EQ(IMG_SavePNG(s, p.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

class TempDir {
 public:
  TempDir() {
    path = fs::temp_directory_path() / ("gloomrun_render_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;

 private:
  static inline int n_ = 0;
};

}  // namespace

// ---- Sprite sheets ------------------------------------------------------------------------

struct BadSheet {
  const char* label;
  std::string json;
  std::string expect;  // part of the error line
};

TEST(RenderSheets, BadSheetsAreReportedWithFileAndField) {
  TempDir dir;
  WritePng(dir.path / "ok.png", 32, 16, [](int, int) { return 0xFFFFFFFFu; });
  const std::vector<BadSheet> cases = {
      {"not json", "{\"texture\": ", "not valid JSON"},
      {"array", "[1, 2]", "top level must be an object"},
      {"no texture", R"({"sprites": {}})", "field \"texture\""},
      {"texture not text", R"({"texture": 7, "sprites": {}})", "field \"texture\""},
      {"texture escapes", R"({"texture": "../ok.png", "sprites": {}})", "must name a file beside the sheet"},
      {"texture absolute", R"({"texture": "/etc/passwd", "sprites": {}})", "must name a file beside the sheet"},
      {"texture missing", R"({"texture": "nope.png", "sprites": {}})", "field \"texture\": cannot load"},
      {"no sprites", R"({"texture": "ok.png"})", "field \"sprites\""},
      {"sprite not object", R"({"texture": "ok.png", "sprites": {"a": 3}})", "sprite \"a\": must be an object"},
      {"missing h", R"({"texture": "ok.png", "sprites": {"a": {"x":0,"y":0,"w":4}}})", "sprite \"a\": field \"h\""},
      {"fractional x", R"({"texture": "ok.png", "sprites": {"a": {"x":1.5,"y":0,"w":4,"h":4}}})",
       "sprite \"a\": field \"x\""},
      {"zero width", R"({"texture": "ok.png", "sprites": {"a": {"x":0,"y":0,"w":0,"h":4}}})",
       "field \"w\": 0 is out of range"},
      {"negative y", R"({"texture": "ok.png", "sprites": {"a": {"x":0,"y":-1,"w":4,"h":4}}})",
       "field \"y\": -1 is out of range"},
      {"short pivot", R"({"texture": "ok.png", "sprites": {"a": {"x":0,"y":0,"w":4,"h":4,"pivot":[0.5]}}})",
       "field \"pivot\""},
      {"text pivot", R"({"texture": "ok.png", "sprites": {"a": {"x":0,"y":0,"w":4,"h":4,"pivot":["a","b"]}}})",
       "field \"pivot\""},
      {"outside texture", R"({"texture": "ok.png", "sprites": {"a": {"x":30,"y":0,"w":4,"h":4}}})",
       "outside the 32x16 texture"},
      {"too deep", R"({"texture": "ok.png", "sprites": {}, "x": [[[[[[[[[[[[1]]]]]]]]]]]]})", "nested too deeply"},
  };
  for (const BadSheet& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path file = dir.path / "bad.json";
    WriteFile(file, c.json);
    ErrorCapture log;
    Renderer r;
    EXPECT_FALSE(r.LoadSheet(file.string()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.expect), std::string::npos) << log.lines[0];
    EXPECT_FALSE(r.HasSprite("a"));
  }
  ErrorCapture log;
  Renderer r;
  EXPECT_FALSE(r.LoadSheet((dir.path / "absent.json").string()));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("cannot read"), std::string::npos);
}

// Images decoded ahead on a thread give the very sheets that decoding them in place gives.
TEST(RenderSheets, ImagesDecodedAheadGiveTheSameSheets) {
  ErrorCapture log;
  Renderer plain;
  ASSERT_TRUE(plain.LoadSheets());
  Renderer ahead;
  ahead.PrefetchSheetImages();
  ASSERT_TRUE(ahead.LoadSheets());
  ASSERT_EQ(ahead.SpriteCount(), plain.SpriteCount());
  ASSERT_GT(plain.SpriteCount(), 100u);
  for (SpriteId id = 0; size_t(id) < plain.SpriteCount(); ++id) {
    const SpriteInfo a = plain.Info(id), b = ahead.Info(id);
    EXPECT_TRUE(a.w == b.w && a.h == b.h && a.pivot_x == b.pivot_x && a.pivot_y == b.pivot_y) << "sprite " << id;
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST(RenderSheets, GoodSpritesSurviveBadNeighboursAndLoadHeadless) {
  TempDir dir;
  WritePng(dir.path / "a.png", 32, 16, [](int, int) { return 0xFFFFFFFFu; });
  WriteFile(dir.path / "a.json", R"({"texture": "a.png", "sprites": {
      "hero": {"x": 0, "y": 0, "w": 16, "h": 12, "pivot": [0.5, 0]},
      "plain": {"x": 16, "y": 0, "w": 8, "h": 8},
      "broken": {"x": 16, "y": 0, "w": 8}}})");
  WriteFile(dir.path / "b.json", R"({"texture": "a.png", "sprites": {
      "hero": {"x": 0, "y": 0, "w": 4, "h": 4}, "coin": {"x": 24, "y": 8, "w": 8, "h": 8, "pivot": [0, 1]}}})");
  WriteFile(dir.path / "notes.txt", "not a sheet");
  ErrorCapture log;
  Renderer r;  // never opened
  EXPECT_FALSE(r.LoadSheets(dir.path.string()));
  // One error for the sprite missing its height, one for the second "hero".
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("sprite \"broken\": field \"h\""), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[1].find("b.json: sprite \"hero\": name already used"), std::string::npos) << log.lines[1];

  SpriteInfo hero = r.Info(r.FindSprite("hero"));  // the first sheet's, in file-name order
  EXPECT_EQ(hero.w, 16);
  EXPECT_EQ(hero.h, 12);
  EXPECT_FLOAT_EQ(hero.pivot_x, 0.5f);
  EXPECT_FLOAT_EQ(hero.pivot_y, 0.0f);
  SpriteInfo plain = r.Info(r.FindSprite("plain"));
  EXPECT_EQ(plain.w, 8);
  EXPECT_FLOAT_EQ(plain.pivot_x, 0.5f);  // no pivot: the centre
  EXPECT_FLOAT_EQ(plain.pivot_y, 0.5f);
  EXPECT_EQ(r.Info(r.FindSprite("coin")).pivot_y, 1.0f);
  EXPECT_FALSE(r.HasSprite("broken"));
  EXPECT_EQ(log.lines.size(), 2u);
  // Loading a sheet again keeps the ids already handed out and reports nothing new.
  const SpriteId coin = r.FindSprite("coin");
  const size_t count = r.SpriteCount();
  EXPECT_TRUE(r.LoadSheet((dir.path / "a.json").string()));
  EXPECT_EQ(r.SpriteCount(), count);
  EXPECT_EQ(r.FindSprite("coin"), coin);
  EXPECT_EQ(log.lines.size(), 2u);

  // Unknown names: reported once per name, and given the visible stand-in.
  EXPECT_EQ(r.FindSprite("ghost"), kMissingSprite);
  EXPECT_EQ(r.FindSprite("ghost"), kMissingSprite);
  EXPECT_EQ(r.FindSprite("phantom"), kMissingSprite);
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[2], "Cannot find the sprite with name: ghost");
  SpriteInfo missing = r.Info(kMissingSprite);
  EXPECT_EQ(missing.w, 16);
  EXPECT_EQ(missing.h, 16);
  EXPECT_EQ(r.Info(12345).w, 16);  // out of range ids read as the stand-in, never out of bounds
  EXPECT_EQ(r.Info(-3).w, 16);
}

// ---- Camera and placement -----------------------------------------------------------------

TEST(RenderCamera, KnownValuesAndRoundTrip) {
  Camera2D cam;  // 480 x 270, ortho 135: one world unit per pixel, world origin mid-screen
  float sx, sy, wx, wy;
  cam.WorldToScreen(0, 0, sx, sy);
  EXPECT_FLOAT_EQ(sx, 240);
  EXPECT_FLOAT_EQ(sy, 135);
  cam.WorldToScreen(16, 16, sx, sy);  // y up in the world, down on the screen
  EXPECT_FLOAT_EQ(sx, 256);
  EXPECT_FLOAT_EQ(sy, 119);
  cam.ScreenToWorld(0, 0, wx, wy);
  EXPECT_FLOAT_EQ(wx, -240);
  EXPECT_FLOAT_EQ(wy, 135);

  cam.Set(100, -50, 67.5f);  // two pixels per unit
  EXPECT_FLOAT_EQ(cam.PixelsPerUnit(), 2);
  cam.WorldToScreen(110, -40, sx, sy);
  EXPECT_FLOAT_EQ(sx, 260);
  EXPECT_FLOAT_EQ(sy, 115);
  cam.ScreenToWorld(480, 270, wx, wy);
  EXPECT_FLOAT_EQ(wx, 220);
  EXPECT_FLOAT_EQ(wy, -117.5f);

  cam.Set(100, -50, 0);  // a size that would divide by zero is ignored
  EXPECT_FLOAT_EQ(cam.OrthoSize(), 67.5f);
  EXPECT_FLOAT_EQ(cam.CenterX(), 100);

  for (float ortho : {135.0f, 40.0f, 300.0f}) {
    cam.Set(-33.3f, 71.9f, ortho);
    for (float x : {-500.0f, -1.25f, 0.0f, 7.5f, 1234.0f}) {
      for (float y : {-90.0f, 0.5f, 260.0f}) {
        cam.WorldToScreen(x, y, sx, sy);
        cam.ScreenToWorld(sx, sy, wx, wy);
        EXPECT_NEAR(wx, x, 1e-3f);
        EXPECT_NEAR(wy, y, 1e-3f);
      }
    }
  }
}

TEST(RenderCamera, SpriteRectsSnapToWholePixelsAndMirrorAboutThePivot) {
  Camera2D cam;
  SpriteInfo feet{16, 16, 0.5f, 0.0f};  // bottom centre
  PixelRect r = SpriteScreenRect(feet, cam, 0, 0, false, 1, 1);
  EXPECT_EQ(r.x, 232);
  EXPECT_EQ(r.y, 119);
  EXPECT_EQ(r.w, 16);
  EXPECT_EQ(r.h, 16);
  r = SpriteScreenRect(feet, cam, 0, 0, false, 2, 3);  // scaled about the pivot
  EXPECT_EQ(r.x, 224);
  EXPECT_EQ(r.y, 87);
  EXPECT_EQ(r.w, 32);
  EXPECT_EQ(r.h, 48);

  SpriteInfo off{16, 8, 0.25f, 0.5f};
  PixelRect plain = SpriteScreenRect(off, cam, 10, 0, false, 1, 1);
  PixelRect flipped = SpriteScreenRect(off, cam, 10, 0, true, 1, 1);
  PixelRect negative = SpriteScreenRect(off, cam, 10, 0, false, -1, 1);
  EXPECT_EQ(plain.x, 250 - 4);
  EXPECT_EQ(flipped.x, 250 - 12);  // the pivot stays put, the image turns around it
  EXPECT_EQ(negative.x, flipped.x);
  EXPECT_EQ(negative.w, 16);

  // Neighbouring cells stay exactly one cell apart, whatever fraction the camera is at.
  for (float cx = 0; cx < 2; cx += 0.07f) {
    cam.Set(cx, cx * 0.5f, 135);
    PixelRect a = SpriteScreenRect({16, 16, 0, 0}, cam, 32, 16, false, 1, 1);
    PixelRect b = SpriteScreenRect({16, 16, 0, 0}, cam, 48, 32, false, 1, 1);
    EXPECT_EQ(b.x - a.x, 16) << cx;
    EXPECT_EQ(a.y - b.y, 16) << cx;
  }
  // A moving sprite lands on whole pixels: 10.4 rounds down, 10.6 up.
  cam.Set(0, 0, 135);
  EXPECT_EQ(SpriteScreenRect({2, 2, 0, 0}, cam, 10.4f, 0, false, 1, 1).x, 250);
  EXPECT_EQ(SpriteScreenRect({2, 2, 0, 0}, cam, 10.6f, 0, false, 1, 1).x, 251);
}

TEST(RenderCamera, TheScreenFillsTheWindowWithSharpPixelsAndIsNeverCropped) {
  struct Case {
    int ow, oh;
    float scale;
    int upscale;  // the sharp intermediate's whole scale
    int x, y, w, h;
  } cases[] = {
      {480, 270, 1, 1, 0, 0, 480, 270},              // the logical screen itself
      {960, 540, 2, 2, 0, 0, 960, 540},              // whole scales stay sharp
      {1920, 1080, 4, 4, 0, 0, 1920, 1080},
      {3840, 2160, 8, 8, 0, 0, 3840, 2160},
      {1280, 720, 1280.f / 480, 3, 0, 0, 1280, 720},  // between two: sharp at 3, smoothed to fit
      {2560, 1440, 2560.f / 480, 6, 0, 0, 2560, 1440},
      {1366, 768, 768.f / 270, 3, 0, 0, 1365, 768},    // a laptop: not quite 16:9
      {1000, 600, 1000.f / 480, 3, 0, 19, 1000, 562},  // taller than 16:9: bands above and below
      {1024, 768, 1024.f / 480, 3, 0, 96, 1024, 576},
      {2000, 540, 2, 2, 520, 0, 960, 540},           // wider: bands at the sides
      {1920, 1200, 4, 4, 0, 60, 1920, 1080},
      {320, 180, 320.f / 480, 1, 0, 0, 320, 180},     // smaller than the screen: shrunk smoothly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ow) + "x" + std::to_string(c.oh));
    const Letterbox lb = ComputeLetterbox(c.ow, c.oh, 480, 270);
    EXPECT_NEAR(lb.scale, c.scale, 1e-4);
    EXPECT_EQ(lb.upscale, c.upscale);
    EXPECT_EQ(lb.x, c.x);
    EXPECT_EQ(lb.y, c.y);
    EXPECT_EQ(lb.w, c.w);
    EXPECT_EQ(lb.h, c.h);
    // Nothing cropped, and the picture reaches two opposite edges of the window.
    EXPECT_GE(lb.x, 0);
    EXPECT_GE(lb.y, 0);
    EXPECT_LE(lb.x + lb.w, c.ow);
    EXPECT_LE(lb.y + lb.h, c.oh);
    EXPECT_TRUE(lb.w == c.ow || lb.h == c.oh);
  }
  EXPECT_EQ(ComputeLetterbox(0, 0, 480, 270).w, 0);

  ViewMapping m;  // a 1000 x 600 window whose screen sits at (20, 30), scale 2
  m.window_w = 1000;
  m.window_h = 600;
  m.view_x = 20;
  m.view_y = 30;
  m.view_w = 960;
  m.view_h = 540;
  float lx, ly;
  m.WindowToLogical(20 + 2 * 100, 30 + 2 * 50, lx, ly);
  EXPECT_FLOAT_EQ(lx, 100);
  EXPECT_FLOAT_EQ(ly, 50);
  m.WindowToLogical(0, 0, lx, ly);  // in the black border: off the screen
  EXPECT_LT(lx, 0);
  EXPECT_LT(ly, 0);
}

// ---- Draw order ---------------------------------------------------------------------------

TEST(RenderQueue, SortsByLayerThenOrderThenSubmission) {
  SpriteQueue q;
  struct In {
    int layer, order;
  } in[] = {{1, 0}, {0, 5}, {0, -2}, {1, 0}, {-1, 100}, {0, 5}, {1, -1}};
  uint32_t seq = 0;
  for (const In& i : in) {
    SpriteDraw d;
    d.sorting_layer = i.layer;
    d.order_in_layer = i.order;
    d.seq = seq++;
    q.Add(d);
  }
  q.Sort();
  std::vector<uint32_t> order;
  for (const SpriteDraw& d : q.Items()) order.push_back(d.seq);
  EXPECT_EQ(order, (std::vector<uint32_t>{4, 2, 1, 5, 6, 0, 3}));
}

// ---- Headless -----------------------------------------------------------------------------

TEST(RenderHeadless, NeverOpenedRendererTakesEveryCallAsNoOp) {
  ErrorCapture log;
  Renderer r;
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.ScreenWidth(), 480);
  EXPECT_EQ(r.ScreenHeight(), 270);
  r.SetLogicalSize(320, 180);
  EXPECT_EQ(r.ScreenWidth(), 320);
  r.SetCamera(10, 20, 45);
  float wx, wy;
  r.ScreenToWorld(160, 90, wx, wy);
  EXPECT_FLOAT_EQ(wx, 10);
  EXPECT_FLOAT_EQ(wy, 20);
  ViewMapping m = r.Mapping();
  EXPECT_EQ(m.logical_w, 320);
  EXPECT_FLOAT_EQ(m.view_w, 320);

  for (int frame = 0; frame < 3; ++frame) {
    r.BeginFrame({1, 2, 3, 255});
    r.SetAmbient({40, 40, 40, 255});
    r.DrawSprite(kMissingSprite, 10, 20);
    r.DrawSprite(999, 10, 20, true, -2, 1, kWhite, 3, 4);
    r.DrawLight(10, 20, 30, {255, 200, 100, 255}, 1.5f);
    r.DrawRectUI(0, 0, 10, 10, kBlack);
    r.DrawSpriteUI(kMissingSprite, 5, 5, 2);
    r.DrawTextUI("Score 12", 5, 5, 12, kWhite, TextAlign::Center);
    r.EndFrame();
    r.Present();
  }
  r.SetFullscreen(true);
  EXPECT_FALSE(r.IsFullscreen());
  r.SetWindowSize(800, 600);
  EXPECT_TRUE(r.Queue().Items().empty());
  EXPECT_TRUE(log.lines.empty());
  // Asking for a picture without a window is a failure, and says so.
  EXPECT_FALSE(r.SaveScreenshot((fs::temp_directory_path() / "gloomrun_never.png").string()));
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "gloomrun_never.png"));
}

TEST(RenderHeadless, MeasureTextGrowsWithTextAndLines) {
  Renderer r;
  int w1, h1, w2, h2, w3, h3;
  r.MeasureText("Coins", 12, w1, h1);
  if (w1 == 0) GTEST_SKIP() << "no DejaVu font on this machine";
  r.MeasureText("Coins: 1234", 12, w2, h2);
  r.MeasureText("Coins\nmore", 12, w3, h3);
  EXPECT_GT(w2, w1);
  EXPECT_EQ(h2, h1);
  EXPECT_GE(w3, w1);
  EXPECT_GT(h3, h1 * 3 / 2);
}

// ---- Window and screenshot ----------------------------------------------------------------

namespace {

struct Rgba {
  int r, g, b, a;
};

class Picture {
 public:
  explicit Picture(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (raw) {
      s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Picture() {
    if (s_) SDL_FreeSurface(s_);
  }
  bool ok() const { return s_ != nullptr; }
  int w() const { return s_->w; }
  int h() const { return s_->h; }
  Rgba At(int x, int y) const {
    const uint8_t* p = static_cast<const uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
  }

 private:
  SDL_Surface* s_ = nullptr;
};

::testing::AssertionResult Near(Rgba got, Rgba want, int tol = 3) {
  return gloomtest::NearColour(got, want, tol);
}

// Opens a window (on whatever video driver SDL was told to use), draws a known scene and
// checks the saved screenshot pixel by pixel. `on_thread`: the window is begun on its own
// thread while the sheets load, as the game starts, and drawn on this one.
void CheckDrawnScene(bool on_thread = false) {
  TempDir dir;
  // A 16 x 8 sheet: "red" 4 x 4 at (0,0); "blue" 4 x 4 at (4,0); "half" 8 x 4 at (8,0), left half
  // yellow and right half cyan; "white" 8 x 8 at (0,4) ... (8,8) is white too.
  WritePng(dir.path / "test.png", 16, 8, [](int x, int y) -> uint32_t {
    if (y >= 4) return 0xFFFFFFFFu;
    if (x < 4) return 0xFF0000FFu;
    if (x < 8) return 0x0000FFFFu;
    return x < 12 ? 0xFFFF00FFu : 0x00FFFFFFu;
  });
  WriteFile(dir.path / "test.json", R"({"texture": "test.png", "sprites": {
      "red": {"x": 0, "y": 0, "w": 4, "h": 4, "pivot": [0, 0]},
      "blue": {"x": 4, "y": 0, "w": 4, "h": 4, "pivot": [0, 0]},
      "half": {"x": 8, "y": 0, "w": 8, "h": 4, "pivot": [0, 1]},
      "white": {"x": 0, "y": 4, "w": 16, "h": 4, "pivot": [0, 0]}}})");

  ErrorCapture log;
  Renderer r;
  if (on_thread) r.StartOpeningWindow("render test");
  ASSERT_TRUE(r.LoadSheets(dir.path.string()));  // before the window: textures follow on open
  if (!r.OpenWindow("render test")) GTEST_SKIP() << r.LastError();
  r.SetWindowSize(1000, 600);  // not a whole multiple: letterboxed
  const SpriteId red = r.FindSprite("red"), blue = r.FindSprite("blue"), half = r.FindSprite("half"),
                 white = r.FindSprite("white");
  // World (0,0) is mid-screen (240, 135); sprites with a bottom-left pivot at (x, y) cover
  // screen columns 240+x .. and rows up to 135-y.
  r.SetCamera(0, 0, 135);
  r.BeginFrame({10, 20, 30, 255});
  r.DrawSprite(red, 0, 0, false, 1, 1, kWhite, 0, 2);  // submitted first, drawn last (order 2)
  r.DrawSprite(blue, 2, 0, false, 1, 1, kWhite, 0, 1);
  r.DrawSprite(blue, 20, 0, false, 1, 1, kWhite, 1, -5);  // higher layer beats any order
  r.DrawSprite(red, 20.4f, 0, false, 1, 1, kWhite, 0, 50);
  r.DrawSprite(half, 40, 0);                                // top-left pivot: rows 135..138
  r.DrawSprite(half, 60, 0, true);                          // mirrored about its left edge
  r.DrawSprite(red, 80, 0, false, 3, 3, {255, 255, 255, 255});  // 12 x 12
  r.DrawSprite(white, 100, 0, false, 1, 1, {0, 255, 0, 255});  // tinted green
  r.DrawSprite(r.FindSprite("no_such_sprite"), -50, 0);      // magenta checker, centred
  r.DrawTextUI("W", 300, 200, 16, kWhite, TextAlign::Center);
  r.EndFrame();
  ASSERT_EQ(r.Queue().Items().size(), 9u);
  r.Present();
  const std::string shot1 = (dir.path / "one.png").string();
  ASSERT_TRUE(r.SaveScreenshot(shot1));

  // Second frame: dark ambient, one light on the left white bar, UI on top unlit.
  r.BeginFrame({10, 20, 30, 255});
  r.SetAmbient({64, 64, 64, 255});
  r.DrawSprite(white, -100, 40);  // columns 140..155, rows 92..95
  r.DrawSprite(white, 100, 40);   // columns 340..355
  r.DrawLight(-92, 42, 12, {255, 255, 255, 255}, 1);
  r.DrawRectUI(10, 10, 20, 20, {200, 100, 50, 255});
  r.EndFrame();
  r.Present();
  const std::string shot2 = (dir.path / "two.png").string();
  ASSERT_TRUE(r.SaveScreenshot(shot2));
  EXPECT_TRUE(log.lines.size() == 1 && log.lines[0].find("no_such_sprite") != std::string::npos);

  const char* keep = std::getenv("GLOOMRUN_KEEP_SHOTS");
  if (keep && *keep) {
    fs::copy_file(shot1, fs::path(keep) / "render_one.png", fs::copy_options::overwrite_existing);
    fs::copy_file(shot2, fs::path(keep) / "render_two.png", fs::copy_options::overwrite_existing);
  }

  Picture one(shot1);
  ASSERT_TRUE(one.ok()) << IMG_GetError();
  ASSERT_EQ(one.w(), 480);  // the logical screen, not the window
  ASSERT_EQ(one.h(), 270);
  const Rgba bg{10, 20, 30, 255}, R{255, 0, 0, 255}, B{0, 0, 255, 255}, Y{255, 255, 0, 255}, C{0, 255, 255, 255},
      G{0, 255, 0, 255}, M{255, 0, 255, 255}, K{0, 0, 0, 255};
  EXPECT_TRUE(Near(one.At(0, 0), bg));
  // red over blue by order: red 240..243, blue 242..245, rows 131..134
  EXPECT_TRUE(Near(one.At(240, 131), R));
  EXPECT_TRUE(Near(one.At(243, 134), R));
  EXPECT_TRUE(Near(one.At(244, 134), B));
  EXPECT_TRUE(Near(one.At(246, 134), bg));
  EXPECT_TRUE(Near(one.At(240, 130), bg));
  EXPECT_TRUE(Near(one.At(240, 135), bg));
  // layer 1 blue over layer 0 red (red snapped from 20.4 to 260)
  EXPECT_TRUE(Near(one.At(260, 132), B));
  EXPECT_TRUE(Near(one.At(263, 132), B));
  // half: yellow then cyan; mirrored: cyan then yellow, to the left of its pivot
  EXPECT_TRUE(Near(one.At(280, 135), Y));
  EXPECT_TRUE(Near(one.At(283, 138), Y));
  EXPECT_TRUE(Near(one.At(284, 135), C));
  EXPECT_TRUE(Near(one.At(287, 138), C));
  EXPECT_TRUE(Near(one.At(292, 136), C));
  EXPECT_TRUE(Near(one.At(299, 136), Y));
  EXPECT_TRUE(Near(one.At(300, 136), bg));
  // scaled red 320..331 x 123..134
  EXPECT_TRUE(Near(one.At(320, 123), R));
  EXPECT_TRUE(Near(one.At(331, 134), R));
  EXPECT_TRUE(Near(one.At(332, 134), bg));
  EXPECT_TRUE(Near(one.At(320, 122), bg));
  // tinted white bar
  EXPECT_TRUE(Near(one.At(345, 133), G));
  // magenta checker centred at (190, 135): 4-pixel squares
  EXPECT_TRUE(Near(one.At(182, 127), M));
  EXPECT_TRUE(Near(one.At(186, 127), K));
  EXPECT_TRUE(Near(one.At(186, 131), M));
  // the letter: some bright pixels near its centre column, none far off
  int bright = 0, min_x = 480, max_x = -1;
  for (int y = 195; y < 225; ++y)
    for (int x = 280; x < 320; ++x)
      if (one.At(x, y).r > 128) {
        ++bright;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
      }
  EXPECT_GT(bright, 10);
  EXPECT_NEAR((min_x + max_x) / 2.0, 300, 2);

  Picture two(shot2);
  ASSERT_TRUE(two.ok());
  // The light's centre is at full brightness; the unlit bar and the background are at ambient.
  EXPECT_TRUE(Near(two.At(148, 93), {255, 255, 255, 255}, 12));
  EXPECT_TRUE(Near(two.At(348, 93), {64, 64, 64, 255}));
  EXPECT_TRUE(Near(two.At(400, 200), {10 * 64 / 255, 20 * 64 / 255, 30 * 64 / 255, 255}));
  int mid = two.At(140, 93).r;  // towards the glow's rim: between ambient and full
  EXPECT_GT(mid, 70);
  EXPECT_LT(mid, 250);
  // The UI is drawn over the lighting, at its own colour.
  EXPECT_TRUE(Near(two.At(15, 15), {200, 100, 50, 255}));

  // Window points map into the letterboxed logical screen.
  ViewMapping m = r.Mapping();
  float lx, ly;
  m.WindowToLogical(m.view_x + m.view_w / 2, m.view_y + m.view_h / 2, lx, ly);
  EXPECT_NEAR(lx, 240, 0.5);
  EXPECT_NEAR(ly, 135, 0.5);
}

using gloomtest::VideoDriver;

}  // namespace

using gloomtest::kLeakChecked;

TEST(RenderWindow, DisplayScreenshotShowsTheDrawnScene) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no $DISPLAY";
  // X11's input-method and driver modules keep small allocations past unloading, which the
  // leak checker reports against whichever test opened the window. The off-screen test below
  // covers this drawing path under the sanitizer.
  if (kLeakChecked) GTEST_SKIP() << "real display not used under the leak checker";
  gloomtest::DisplayLock display_lock;
  CheckDrawnScene();
}

// The same scene through SDL's off-screen driver and software renderer, so the drawing path
// is checked on machines without a display too.
TEST(RenderWindow, OffscreenDriverScreenshotShowsTheDrawnScene) {
  VideoDriver dummy("dummy");
  CheckDrawnScene();
}

// A window begun on its own thread (its renderer, and with OpenGL its context, made there) is
// drawn on the thread that takes it up: the same picture, on a real display and off-screen.
TEST(RenderWindow, AWindowBegunOnAThreadDrawsTheSameScene) {
  {
    SCOPED_TRACE("off-screen driver");
    VideoDriver dummy("dummy");
    CheckDrawnScene(true);
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no $DISPLAY";
  if (kLeakChecked) GTEST_SKIP() << "real display not used under the leak checker";
  SCOPED_TRACE("display");
  gloomtest::DisplayLock display_lock;
  CheckDrawnScene(true);
}

TEST(RenderWindow, NoDisplayIsReportedNotFatal) {
  for (bool on_thread : {false, true}) {
    SCOPED_TRACE(on_thread ? "begun on a thread" : "opened at once");
    VideoDriver none("no_such_driver");
    Renderer r;
    if (on_thread) r.StartOpeningWindow("x");
    EXPECT_FALSE(r.OpenWindow("x"));
    EXPECT_NE(r.LastError().find("no display"), std::string::npos) << r.LastError();
    EXPECT_FALSE(r.IsOpen());
    r.BeginFrame(kBlack);  // still usable as a headless renderer
    r.Present();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "video left started";
  }
}

// A start-up that fails before it takes up its window (a broken store, say) closes the window
// with the renderer, and leaves SDL's video as it found it: the next window opens.
TEST(RenderWindow, AWindowBegunAndNeverTakenUpIsClosed) {
  VideoDriver dummy("dummy");
  const Uint32 video_before = SDL_WasInit(SDL_INIT_VIDEO);
  {
    Renderer r;
    r.StartOpeningWindow("never taken up");
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), video_before);
  Renderer next;
  next.StartOpeningWindow("next");
  ASSERT_TRUE(next.OpenWindow("next")) << next.LastError();
  EXPECT_TRUE(next.IsOpen());
}

namespace {

// The window's picture at a given window size: every corner shows the screen (no border), the
// pixel art stays sharp (a 1-pixel checker keeps hard steps), and the mouse maps back onto the
// logical screen.
TEST(RenderWindow, A16By9WindowIsFilledToItsCorners) {
  // SDL's window-less driver: a real window would take the focus from other tests' games,
  // which pause themselves when their window loses it.
  gloomtest::VideoDriver dummy("dummy");
  Renderer r;
  if (!r.OpenWindow("fill test")) GTEST_SKIP() << r.LastError();
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2560, 1440}, std::pair{480, 270}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    r.SetWindowSize(w, h);
    SDL_PumpEvents();
    const std::string name = "gloomrun_fill_" + std::to_string(::getpid()) + "_" + std::to_string(w) + ".png";
    const std::string shot = (std::filesystem::temp_directory_path() / name).string();
    r.BeginFrame({200, 40, 40, 255});
    r.DrawRectUI(0, 0, 1, 1, {10, 200, 10, 255});  // the top-left logical pixel
    r.EndFrame();
    r.RequestWindowShot(shot);
    r.Present();
    SDL_Surface* img = IMG_Load(shot.c_str());
    ASSERT_NE(img, nullptr) << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(img);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->w, w);
    ASSERT_EQ(rgba->h, h);
    auto pixel = [&](int x, int y) {
      const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
      struct {
        int r, g, b;
      } c{p[0], p[1], p[2]};
      return c;
    };
    struct Rgb {
      int r, g, b;
    };
    for (auto [x, y] : {std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}, std::pair{w / 2, h / 2}}) {
      const auto c = pixel(x, y);
      EXPECT_TRUE(gloomtest::NearColour(Rgb{c.r, c.g, c.b}, Rgb{200, 40, 40}, 8)) << x << "," << y;
    }
    // The logical pixel (0, 0) covers the top-left corner, sharp in its middle.
    const float scale = float(h) / 270;
    const auto corner = pixel(0, 0), inside = pixel(int(scale / 2), int(scale / 2));
    EXPECT_TRUE(gloomtest::NearColour(Rgb{corner.r, corner.g, corner.b}, Rgb{10, 200, 10}, 8));
    EXPECT_TRUE(gloomtest::NearColour(Rgb{inside.r, inside.g, inside.b}, Rgb{10, 200, 10}, 8));
    SDL_FreeSurface(rgba);
    std::filesystem::remove(shot);

    const ViewMapping m = r.Mapping();
    float lx = 0, ly = 0;
    m.WindowToLogical(float(m.window_w), float(m.window_h), lx, ly);
    EXPECT_NEAR(lx, 480, 0.5f);
    EXPECT_NEAR(ly, 270, 0.5f);
  }
}

}  // namespace

// ---- The smooth font, found through the system's font configuration -----------------------

// A system that keeps DejaVu Sans somewhere else than Debian does still has it found, by its
// family name, wherever its font configuration lists it (the configuration is read afresh at
// each lookup).
TEST(RenderFonts, TheFontIsFoundWhereverTheSystemKeepsIt) {
  const fs::path debian = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (plat::SystemFontFile("DejaVu Sans").empty() || !fs::exists(debian))
    GTEST_SKIP() << "no fontconfig or no DejaVu font on this machine";
  const fs::path dir = fs::temp_directory_path() / ("gloomrun_fonts_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "fonts");
  fs::copy_file(debian, dir / "fonts" / "Elsewhere.ttf");
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir / "fonts").string()
                                    << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
  const char* old = std::getenv("FONTCONFIG_FILE");
  const std::string saved = old ? old : "";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  const std::string found = plat::SystemFontFile("DejaVu Sans");
  if (old) setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else unsetenv("FONTCONFIG_FILE");
  EXPECT_EQ(fs::path(found), dir / "fonts" / "Elsewhere.ttf");
  fs::remove_all(dir);
}
