// Every level must read at a glance: drawn as a player sees it (sprites, the level's
// ambient light and its torches), wall tops and wall faces stand out clearly from the floor in
// every chunk. The measure is the luminance contrast between cells of each kind in the frame.
#include <nlohmann/json.hpp>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/render/render.h"
#include "platform/render/scene_view.h"
#include "../support/game_fixture.h"
#include "../support/screen_check.h"
#include "levels.h"

using nlohmann::json;

namespace {

// sRGB channel to linear light.
double Linear(int c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The contrast ratio of two relative luminances (1 for equal, 21 for black on white).
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The share of (a, b) pairs in which the a cell is the brighter: 1 when every cell of a
// outshines every cell of b, 0.5 when a player could not tell them apart by brightness.
double Separation(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || b.empty()) return 0;
  double wins = 0;
  for (double x : a)
    for (double y : b) wins += x > y ? 1 : x == y ? 0.5 : 0;
  return wins / double(a.size() * b.size());
}

class Picture {
 public:
  explicit Picture(const std::string& path) {
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
      s_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(loaded);
    }
  }
  ~Picture() { SDL_FreeSurface(s_); }
  bool ok() const { return s_ != nullptr; }
  int w() const { return s_->w; }
  int h() const { return s_->h; }
  // Mean relative luminance of a rectangle of the picture, clipped to it.
  double MeanLuminance(int x0, int y0, int x1, int y1) const {
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w(), x1); ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
        sum += 0.2126 * Linear(p[0]) + 0.7152 * Linear(p[1]) + 0.0722 * Linear(p[2]);
        ++n;
      }
    return n ? sum / n : -1;
  }

 private:
  SDL_Surface* s_ = nullptr;
};

enum class Kind { Floor, WallTop, WallFace };

// What a cell shows, from the sprite its tile object carries (a level's own tiles carry its
// prefix: "wc_floor_1", "hl_wall_top_n").
bool KindOf(std::string sprite, Kind& kind) {
  if (sprite.size() > 3 && sprite[2] == '_' && sprite.rfind("wall_", 0) != 0 && sprite.rfind("floor_", 0) != 0)
    sprite = sprite.substr(3);
  if (sprite.rfind("floor_", 0) == 0) {
    kind = Kind::Floor;
    return true;
  }
  if (sprite.rfind("wall_top", 0) == 0) {
    kind = Kind::WallTop;
    return true;
  }
  if (sprite.rfind("wall_", 0) == 0 && sprite.rfind("wall_break", 0) != 0) {
    kind = Kind::WallFace;
    return true;
  }
  return false;
}

// The main camera of a level, as its scene file has it (camera and ambient light).
json LevelCamera(const std::string& level) {
  std::ifstream in(plat::AssetPath("scenes/" + level + ".json"));
  const json scene = json::parse(in, nullptr, false);
  for (const json& o : scene.value("objects", json::array()))
    if (o.value("name", "") == "Main Camera") {
      json cam = {{"name", "Main Camera"}, {"tag", o.value("tag", "MainCamera")}, {"components", json::array()}};
      for (const json& c : o["components"])
        if (c.value("type", "") == "Camera" || c.value("type", "") == "AmbientLight") cam["components"].push_back(c);
      return cam;
    }
  return nullptr;
}

struct Figures {
  std::vector<double> floor, top, face;
};

class ReadabilityTest : public gloomtest::GameFixture, public ::testing::WithParamInterface<gloomtest::LevelCase> {
 protected:
  // Draws one chunk filling the view and adds the luminance of each of its plain cells.
  void MeasureChunk(plat::Renderer& r, const std::string& chunk, Figures& out) {
    plat::Object* root = plat::Eng().Instantiate(chunk, plat::Vec3());
    ASSERT_NE(root, nullptr) << chunk;
    // The chunk's cells from (0, 120) rightwards and down: a 480 x 240 block around (240, 0).
    camera->SetPosition(plat::Vec3(240, 0, -10));
    plat::DrawScene(r);
    r.EndFrame();
    r.Present();
    const std::string shot = (temp / (chunk + ".png")).string();
    ASSERT_TRUE(r.SaveScreenshot(shot));
    if (const char* keep = std::getenv("GLOOMRUN_KEEP_SHOTS"); keep && *keep)
      std::filesystem::copy_file(shot, std::filesystem::path(keep) / ("readability_" + chunk + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    Picture pic(shot);
    ASSERT_TRUE(pic.ok()) << IMG_GetError();

    // Cells by their centre; a cell with anything standing on it (a torch, a wall block, a
    // breakable wall) is not a plain cell and is left out.
    std::map<std::pair<int, int>, std::vector<std::string>> cells;
    for (const auto& o : plat::Eng().Objects()) {
      if (o->IsDestroyed() || o->Root() != root) continue;
      auto* sprite = o->GetComponent<plat::SpriteRenderer>();
      if (!sprite || sprite->sprite.empty()) continue;
      const plat::Vec3 p = o->Position();
      cells[{int(std::floor(p.x / 16)), int(std::floor(p.y / 16))}].push_back(sprite->sprite);
    }
    for (const auto& [cell, sprites] : cells) {
      Kind kind;
      if (sprites.size() != 1 || !KindOf(sprites[0], kind)) continue;
      float x0, y0, x1, y1;
      r.WorldToScreen(cell.first * 16.0f, (cell.second + 1) * 16.0f, x0, y0);
      r.WorldToScreen((cell.first + 1) * 16.0f, cell.second * 16.0f, x1, y1);
      const double lum = pic.MeanLuminance(int(std::lround(std::min(x0, x1))), int(std::lround(std::min(y0, y1))),
                                           int(std::lround(std::max(x0, x1))), int(std::lround(std::max(y0, y1))));
      if (lum < 0) continue;
      (kind == Kind::Floor ? out.floor : kind == Kind::WallTop ? out.top : out.face).push_back(lum);
    }
    plat::Eng().Destroy(root);
    Step(1);
  }

  plat::Object* camera = nullptr;
};

TEST_P(ReadabilityTest, WallsStandOutFromTheFloorInEveryChunk) {
  const gloomtest::LevelCase& level = GetParam();
  gloomtest::VideoDriver offscreen("dummy");
  plat::Renderer r;
  ASSERT_TRUE(r.LoadSheets());
  if (!r.OpenWindow("readability")) GTEST_SKIP() << r.LastError();
  plat::SetCurrentRenderer(&r);
  plat::Camera::SetScreenSize(r.ScreenWidth(), r.ScreenHeight());
  const json cam = LevelCamera(level.scene);
  ASSERT_FALSE(cam.is_null()) << "no Main Camera in the " << level.scene << " scene";
  camera = Build(json::array({cam}));

  Figures all;
  std::vector<std::string> chunks = level.followers;
  chunks.insert(chunks.begin(), level.start);
  for (const std::string& name : chunks) {
    const char* chunk = name.c_str();
    SCOPED_TRACE(chunk);
    Figures f;
    MeasureChunk(r, chunk, f);
    ASSERT_GT(f.floor.size(), 50u);
    ASSERT_GT(f.top.size() + f.face.size(), 50u);
    std::printf("%-14s floor %.4f  top %.4f (x%.2f, sep %.3f)  face %.4f (x%.2f, sep %.3f)\n", chunk,
                Median(f.floor), Median(f.top), Contrast(Median(f.top), Median(f.floor)), Separation(f.top, f.floor),
                Median(f.face), Contrast(Median(f.face), Median(f.floor)), Separation(f.face, f.floor));
    // Every chunk on its own: its walls must not sink into its floor.
    EXPECT_GT(Separation(f.top, f.floor), 0.97);
    EXPECT_GT(Separation(f.face, f.floor), 0.95);
    all.floor.insert(all.floor.end(), f.floor.begin(), f.floor.end());
    all.top.insert(all.top.end(), f.top.begin(), f.top.end());
    all.face.insert(all.face.end(), f.face.begin(), f.face.end());
  }
  const double top = Contrast(Median(all.top), Median(all.floor));
  const double face = Contrast(Median(all.face), Median(all.floor));
  std::printf("all chunks: wall top to floor x%.2f, wall face to floor x%.2f\n", top, face);
  RecordProperty("wall_top_to_floor_contrast", std::to_string(top));
  RecordProperty("wall_face_to_floor_contrast", std::to_string(face));
  EXPECT_GT(top, 1.6);
  EXPECT_GT(face, 1.5);
  plat::SetCurrentRenderer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReadabilityTest, ::testing::ValuesIn(gloomtest::Levels()),
                         [](const auto& info) { return gloomtest::LevelCaseName(info.param); });

// The pixels of a named sprite, from whichever sheet in assets/sprites holds it (RGBA rows).
struct SpritePixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool ok() const { return w > 0; }
  double MeanLuminance() const {
    double sum = 0;
    int n = 0;
    for (uint32_t c : px)
      if ((c & 0xff) > 128) {
        sum += 0.2126 * Linear(int(c >> 24)) + 0.7152 * Linear(int(c >> 16 & 0xff)) + 0.0722 * Linear(int(c >> 8 & 0xff));
        ++n;
      }
    return n ? sum / n : 0;
  }
};

SpritePixels LoadSprite(const std::string& name) {
  SpritePixels out;
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(plat::AssetPath("sprites"))) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const json sheet = json::parse(in, nullptr, false);
    if (!sheet.is_object() || !sheet.contains("sprites") || !sheet["sprites"].contains(name)) continue;
    const json& r = sheet["sprites"][name];
    SDL_Surface* loaded = IMG_Load((entry.path().parent_path() / sheet.value("texture", "")).string().c_str());
    if (!loaded) return out;
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!img) return out;
    out.w = r.value("w", 0);
    out.h = r.value("h", 0);
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(img->pixels) + (r.value("y", 0) + y) * img->pitch +
                           (r.value("x", 0) + x) * 4;
        out.px.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      }
    SDL_FreeSurface(img);
    return out;
  }
  return out;
}

// Pixels in which two sprites of one size differ (all of them when the sizes differ).
int DifferingPixels(const SpritePixels& a, const SpritePixels& b) {
  if (a.w != b.w || a.h != b.h) return int(std::max(a.px.size(), b.px.size()));
  int n = 0;
  for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
  return n;
}

json ReadJson(const std::string& relative) {
  std::ifstream in(plat::AssetPath(relative));
  return json::parse(in, nullptr, false);
}

// The value of `field` in the first component of `type` in a template.
json TemplateField(const std::string& tmpl, const std::string& type, const std::string& field) {
  const json t = ReadJson("templates/" + tmpl + ".json");
  if (t.is_object())
    for (const json& c : t.value("components", json::array()))
      if (c.value("type", "") == type && c.contains(field)) return c[field];
  return nullptr;
}

// The sprites of a controller's default clip, frame by frame.
std::vector<std::string> RestingFrames(const std::string& controller) {
  std::vector<std::string> frames;
  const json a = ReadJson("anims/" + controller + ".json");
  if (!a.is_object()) return frames;
  const json clip = a["clips"].value(a.value("default", ""), json::object());
  for (const json& f : clip.value("frames", json::array()))
    frames.push_back(f.is_string() ? f.get<std::string>() : f.value("sprite", ""));
  return frames;
}

// A mimic passes for a treasure chest at rest, but its idle loop gives it away now and then
// to a player who watches.
TEST(Readability, TheMimicGivesItselfAwayInItsIdleLoop) {
  const json mimic_ctrl = TemplateField("Chest_Mimic", "Animator", "controller");
  const json chest_ctrl = TemplateField("Chest_Treasure", "Animator", "controller");
  ASSERT_TRUE(mimic_ctrl.is_string() && chest_ctrl.is_string());
  const std::vector<std::string> mimic = RestingFrames(mimic_ctrl), chest = RestingFrames(chest_ctrl);
  ASSERT_FALSE(mimic.empty());
  ASSERT_FALSE(chest.empty());
  const SpritePixels treasure = LoadSprite(chest[0]);
  ASSERT_TRUE(treasure.ok()) << chest[0];
  const SpritePixels rest = LoadSprite(mimic[0]);
  ASSERT_TRUE(rest.ok()) << mimic[0];
  EXPECT_LE(DifferingPixels(rest, treasure), int(treasure.px.size() / 20)) << "at rest it passes for the treasure";
  size_t tell = 0;
  for (const std::string& f : mimic) {
    const SpritePixels p = LoadSprite(f);
    ASSERT_TRUE(p.ok()) << f;
    tell += DifferingPixels(p, treasure) >= 6;
  }
  EXPECT_GE(tell, 1u) << "some frame of the idle loop shows the tell";
  EXPECT_LE(tell * 3, mimic.size()) << "mostly at rest: a tell, not a giveaway";
}

// Every damage look of a breakable wall, in every level, shows more damage than the one before.
TEST(Readability, EachHitLeavesAVisibleMarkOnABreakableWall) {
  for (const char* wall : {"Breakable_Wall", "Breakable_Wall_WarCamp", "Breakable_Wall_Hell"}) {
    SCOPED_TRACE(wall);
    const json looks = TemplateField(wall, "Wall", "damage_looks");
    ASSERT_TRUE(looks.is_array());
    ASSERT_GE(looks.size(), 3u) << "one look per hit of a three-hit wall";
    SpritePixels before = LoadSprite(looks[0]);
    ASSERT_TRUE(before.ok()) << looks[0];
    for (size_t i = 1; i < looks.size(); ++i) {
      SCOPED_TRACE(looks[i].get<std::string>());
      const SpritePixels now = LoadSprite(looks[i]);
      ASSERT_TRUE(now.ok());
      EXPECT_GE(DifferingPixels(now, before), 16) << "the damage shows at a glance";
      EXPECT_LT(now.MeanLuminance(), before.MeanLuminance()) << "cracks darken the wall";
      before = now;
    }
  }
}

}  // namespace
