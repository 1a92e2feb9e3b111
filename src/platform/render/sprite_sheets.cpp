// The renderer's sprite sheets: each sheet is a JSON file naming its texture beside it and the
// rectangle and pivot of every sprite on it; sprites are found by name and keep their ids.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/json_file.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/core/threads.h"
#include "platform/render/render.h"
#include "platform/render/render_pixels.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace plat {
namespace {

using render_pixels::kMaxTextureSide;

constexpr size_t kMaxSheetBytes = 4 << 20;
constexpr int kMaxSheetDepth = 8;

// Images are decoded whole: a small file can claim a huge picture. Its header is read first.
constexpr int64_t kMaxImagePixels = 4096 * 4096;

// Width and height from a PNG file's header; false when it is not a PNG.
bool PngSize(const std::string& path, int64_t& w, int64_t& h) {
  unsigned char head[24];
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  auto be = [&](int at) {
    return int64_t(head[at]) << 24 | int64_t(head[at + 1]) << 16 | int64_t(head[at + 2]) << 8 | int64_t(head[at + 3]);
  };
  w = be(16);
  h = be(20);
  return true;
}

// Why the image at `path` may not be decoded, or "".
std::string ImageRefusal(const std::string& path) {
  int64_t w = 0, h = 0;
  if (!PngSize(path, w, h)) return "it is not a PNG image";
  if (w < 1 || h < 1 || w > kMaxTextureSide || h > kMaxTextureSide || w * h > kMaxImagePixels)
    return "its size " + std::to_string(w) + "x" + std::to_string(h) + " is beyond " +
           std::to_string(kMaxTextureSide) + " pixels a side or " + std::to_string(kMaxImagePixels) + " pixels";
  return "";
}

}  // namespace

bool Renderer::LoadSheets() { return LoadSheets(AssetPath("sprites")); }

void Renderer::PrefetchSheetImages() {
  if (!kWorkerThreads || prefetch_.joinable()) return;  // without threads, each is read when used
  // The PNG loader is set up here, once, not by two threads at the same time.
  IMG_Init(IMG_INIT_PNG);
  prefetch_ = std::thread([this, dir = AssetPath("sprites")] {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".png") continue;
      const std::string path = it->path().string();
      if (!ImageRefusal(path).empty()) continue;  // LoadSheet says why, if a sheet uses it
      if (SDL_Surface* surf = IMG_Load(path.c_str())) prefetched_[path] = surf;
    }
    SDL_TLSCleanup();  // the error text SDL keeps for this thread when an image fails
  });
}

SDL_Surface* Renderer::TakePrefetchedImage(const std::string& path) {
  if (prefetch_.joinable()) prefetch_.join();
  auto it = prefetched_.find(path);
  if (it == prefetched_.end()) return nullptr;
  SDL_Surface* surf = it->second;
  prefetched_.erase(it);
  return surf;
}

bool Renderer::LoadSheets(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    LogError("Sprite folder " + dir + ": not found");
    return false;
  }
  std::vector<std::string> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path().string());
  if (ec) {
    LogError("Sprite folder " + dir + ": cannot list: " + ec.message());
    return false;
  }
  std::sort(files.begin(), files.end());  // the same order everywhere, so ids repeat
  bool ok = true;
  for (const std::string& f : files) ok = LoadSheet(f) && ok;
  return ok;
}

namespace {
// A sprite's place on its sheet, in texture pixels, and its pivot as a fraction of its size.
struct SheetCell {
  int x = 0, y = 0, w = 0, h = 0;
  float pivot_x = 0.5f, pivot_y = 0.5f;
};

// The sheet's texture file name, when it names a file beside the sheet (no absolute path, no "..").
std::optional<fs::path> TextureBesideSheet(const json& doc, const std::string& where) {
  auto tex = doc.find("texture");
  if (tex == doc.end() || !tex->is_string() || tex->get_ref<const std::string&>().empty()) {
    LogError(where + ": field \"texture\": missing or not a file name");
    return std::nullopt;
  }
  const std::string tex_name = tex->get<std::string>();
  fs::path tex_rel(tex_name);
  bool escapes = tex_rel.is_absolute() || tex_rel.has_root_name();
  for (const auto& part : tex_rel)
    if (part == "..") escapes = true;
  if (escapes) {
    LogError(where + ": field \"texture\": \"" + tex_name + "\" must name a file beside the sheet");
    return std::nullopt;
  }
  return tex_rel;
}

// Decodes the texture's image (also without a window, so rectangles are checked headless).
// Nothing, with the reason logged, when the image is refused or cannot be read.
SDL_Surface* DecodeTexture(const std::string& path, const std::string& where) {
  const std::string refusal = fs::exists(path) ? ImageRefusal(path) : "";
  if (!refusal.empty()) {
    LogError(where + ": field \"texture\": cannot load " + path + ": " + refusal);
    return nullptr;
  }
  SDL_Surface* surf = IMG_Load(path.c_str());
  if (!surf) LogError(where + ": field \"texture\": cannot load " + path + ": " + IMG_GetError());
  return surf;
}

// One sprite's entry: whole-number x, y, w, h inside the texture (when its size is known) and an
// optional pivot [x, y]. Nothing, with the reason logged, when the entry is malformed.
std::optional<SheetCell> ParseSheetCell(const json& s, const std::string& at, int tex_w, int tex_h) {
  if (!s.is_object()) {
    LogError(at + ": must be an object");
    return std::nullopt;
  }
  int v[4];
  const char* fields[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    auto f = s.find(fields[i]);
    if (f == s.end() || !f->is_number_integer()) {
      LogError(at + ": field \"" + fields[i] + "\": missing or not a whole number");
      return std::nullopt;
    }
    long long n = f->get<long long>();
    bool size = i >= 2;
    if (n < (size ? 1 : 0) || n > kMaxTextureSide) {
      LogError(at + ": field \"" + fields[i] + "\": " + std::to_string(n) + " is out of range");
      return std::nullopt;
    }
    v[i] = int(n);
  }
  SheetCell cell{v[0], v[1], v[2], v[3]};
  if (auto p = s.find("pivot"); p != s.end()) {
    if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number() ||
        !NumberIn((*p)[0], -kMaxDataFloat, kMaxDataFloat) || !NumberIn((*p)[1], -kMaxDataFloat, kMaxDataFloat)) {
      LogError(at + ": field \"pivot\": must be two numbers [x, y]");
      return std::nullopt;
    }
    cell.pivot_x = (*p)[0].get<float>();
    cell.pivot_y = (*p)[1].get<float>();
  }
  if (tex_w >= 0 && (cell.x + cell.w > tex_w || cell.y + cell.h > tex_h)) {
    LogError(at + ": fields \"x\", \"y\", \"w\", \"h\": rectangle lies outside the " + std::to_string(tex_w) + "x" +
             std::to_string(tex_h) + " texture");
    return std::nullopt;
  }
  return cell;
}
}  // namespace

bool Renderer::LoadSheet(const std::string& json_path) {
  const std::string where = "Sprite sheet " + json_path;
  for (const Sheet& s : sheets_)
    if (s.json_path == json_path) return true;  // already loaded: its ids stay as they are
  json doc;
  std::string why;
  if (!ReadJsonFile(json_path, doc, &why, {kMaxSheetBytes, kMaxSheetDepth})) {
    LogError(where + (why == "not found" ? ": cannot read the file: " : ": ") + why);
    return false;
  }
  if (!doc.is_object()) {
    LogError(where + ": the top level must be an object");
    return false;
  }
  std::optional<fs::path> tex_rel = TextureBesideSheet(doc, where);
  if (!tex_rel) return false;
  auto spr = doc.find("sprites");
  if (spr == doc.end() || !spr->is_object()) {
    LogError(where + ": field \"sprites\": missing or not an object");
    return false;
  }

  Sheet sheet;
  sheet.json_path = json_path;
  sheet.texture_path = (fs::path(json_path).parent_path() / *tex_rel).string();
  bool ok = true;
  int tex_w = -1, tex_h = -1;
  SDL_Surface* image = TakePrefetchedImage(sheet.texture_path);
  if (!image) image = DecodeTexture(sheet.texture_path, where);
  if (image) {
    tex_w = image->w;
    tex_h = image->h;
  } else {
    sheet.texture_path.clear();  // its sprites keep their sizes and draw as the missing checker
    ok = false;
  }
  const int sheet_index = int(sheets_.size());
  for (auto it = spr->begin(); it != spr->end(); ++it) {
    const std::string& name = it.key();
    const std::string at = where + ": sprite \"" + name + "\"";
    std::optional<SheetCell> cell = ParseSheetCell(it.value(), at, tex_w, tex_h);
    if (cell && sprite_names_.count(name)) {
      LogError(at + ": name already used by another sprite; this one is ignored");
      cell.reset();
    }
    if (!cell) {
      ok = false;
      continue;
    }
    Sprite sp;
    sp.info = {cell->w, cell->h, cell->pivot_x, cell->pivot_y};
    sp.sheet = sheet_index;
    sp.x = cell->x;
    sp.y = cell->y;
    sprite_names_[name] = SpriteId(sprites_.size());
    if (name.rfind("font_", 0) == 0) {
      long cp = std::strtol(name.c_str() + 5, nullptr, 10);
      if (cp > 0 && cp <= 0x10FFFF) {
        glyphs_[char32_t(cp)] = SpriteId(sprites_.size());
        glyph_h_ = std::max(glyph_h_, sp.info.h);
      }
    }
    sprites_.push_back(sp);
  }
  if (renderer_ && image) sheet.texture = SheetTexture(image, sheet.texture_path);
  if (image) SDL_FreeSurface(image);
  sheets_.push_back(std::move(sheet));
  return ok;
}

SpriteId Renderer::FindSprite(const std::string& name) {
  auto it = sprite_names_.find(name);
  if (it != sprite_names_.end()) return it->second;
  if (missing_logged_.insert(name).second) LogError("Cannot find the sprite with name: " + name);
  return kMissingSprite;
}

bool Renderer::HasSprite(const std::string& name) const { return sprite_names_.count(name) != 0; }

SpriteInfo Renderer::Info(SpriteId id) const {
  if (id < 0 || size_t(id) >= sprites_.size()) return sprites_[kMissingSprite].info;
  return sprites_[size_t(id)].info;
}

}  // namespace plat
