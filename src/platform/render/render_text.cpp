// The renderer's text: the game's pixel font where it covers the text, else a TrueType font,
// measured, drawn through a cache of rendered lines, and the cache trimmed of idle lines.
#include <SDL.h>
#include <SDL_ttf.h>
#ifdef GLOOMRUN_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/render/render.h"
#include "platform/render/render_pixels.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

using render_pixels::Snap;

constexpr size_t kTextCacheSoftCap = 256;
constexpr size_t kTextCacheHardCap = 1024;
constexpr uint64_t kTextIdleFrames = 300;

// The smooth font's family, asked of the system's font configuration.
constexpr const char* kFontFamily = "DejaVu Sans";
// Where Debian keeps it: the last resort of a build without fontconfig (the browser's).
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};


}  // namespace

// The file of the scalable font the system's font configuration gives for `family`: that family
// wherever this system keeps it, or the closest one it has; "" when there is none.
std::string SystemFontFile(const char* family) {
#ifdef GLOOMRUN_FONTCONFIG
  if (!FcInit()) return "";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return "";
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* found = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &found) == FcResultMatch && found)
    file = reinterpret_cast<const char*>(found);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  // Asked once a renderer: the configuration is let go again rather than held for the process.
  FcFini();
  return file;
#else
  (void)family;
  return "";
#endif
}

_TTF_Font* Renderer::Font(int size) {
  auto it = fonts_.find(size);
  if (it != fonts_.end()) return it->second;
  if (font_failed_) return nullptr;
  if (!ttf_inited_) {
    if (TTF_Init() != 0) {
      LogError(std::string("Cannot start the font library: ") + TTF_GetError());
      font_failed_ = true;
      return nullptr;
    }
    ttf_inited_ = true;
  }
  // A font shipped in the data folder first, then the system's own (found by its font
  // configuration, wherever the system keeps it), then Debian's place for it.
  if (font_file_.empty()) {
    std::vector<std::string> candidates = {AssetPath("fonts/DejaVuSans.ttf"), SystemFontFile(kFontFamily)};
    for (const char* f : kFontFiles) candidates.push_back(f);
    for (const std::string& path : candidates) {
      std::error_code ec;
      if (path.empty() || !fs::is_regular_file(path, ec)) continue;
      if (TTF_Font* font = TTF_OpenFont(path.c_str(), size)) {
        font_file_ = path;
        fonts_[size] = font;
        return font;
      }
    }
  } else if (TTF_Font* font = TTF_OpenFont(font_file_.c_str(), size)) {
    fonts_[size] = font;
    return font;
  }
  LogError(std::string("Cannot open a font for text (tried assets/fonts/DejaVuSans.ttf, the system's ") + kFontFamily +
           " and Debian's DejaVu fonts): " + TTF_GetError());
  font_failed_ = true;
  return nullptr;
}

int PixelTextScale(int size) { return std::max(1, (std::clamp(size, 1, 256) + 4) / 10); }

std::u32string TextCodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool ok = n > 0 && i + size_t(n) <= utf8.size();
    for (int k = 1; ok && k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[i + size_t(k)]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += size_t(n);
    switch (cp) {
      case 0x2018: case 0x2019: out.push_back('\''); break;
      case 0x201C: case 0x201D: out.push_back('"'); break;
      case 0x2013: case 0x2014: case 0x2212: out.push_back('-'); break;
      case 0x2026: out.append(U"..."); break;
      case 0x00A0: out.push_back(' '); break;
      default: out.push_back(cp);
    }
  }
  return out;
}

bool Renderer::PixelFontCovers(const std::string& text, std::u32string& cps) const {
  if (glyphs_.empty()) return false;
  cps = TextCodePoints(text);
  for (char32_t c : cps)
    if (c != '\n' && !glyphs_.count(c)) return false;
  return true;
}

// Lines of glyphs, each advancing by its width plus one pixel; lines 2 pixels apart.
void Renderer::MeasurePixelText(const std::u32string& cps, int scale, int& w, int& h) const {
  int line = 0, lines = 1;
  w = 0;
  for (char32_t c : cps) {
    if (c == '\n') {
      ++lines;
      line = 0;
      continue;
    }
    line += (line > 0 ? 1 : 0) + sprites_[size_t(glyphs_.at(c))].info.w;
    w = std::max(w, line);
  }
  w *= scale;
  h = (lines * (glyph_h_ + 2) - 2) * scale;
}

void Renderer::MeasureText(const std::string& text, int size, int& w, int& h) {
  w = h = 0;
  size = std::clamp(size, 1, 256);
  std::u32string cps;
  if (!text.empty() && PixelFontCovers(text, cps)) {
    MeasurePixelText(cps, PixelTextScale(size), w, h);
    return;
  }
  TTF_Font* font = text.empty() ? nullptr : Font(size);
  if (!font) return;
  size_t start = 0;
  int lines = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    int lw = 0, lh = 0;
    if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &lw, &lh) == 0) w = std::max(w, lw);
    ++lines;
    start = end + 1;
  }
  h = (lines - 1) * TTF_FontLineSkip(font) + TTF_FontHeight(font);
}

Renderer::TextEntry* Renderer::CachedText(const std::string& text, int size, TextAlign align) {
  // Colour is applied when drawing, so one texture serves every colour of the same text.
  std::string key = std::to_string(size) + char('0' + int(align)) + text;
  auto it = text_cache_.find(key);
  if (it == text_cache_.end()) {
    TextEntry e;
    if (TTF_Font* font = Font(size)) {
      TTF_SetFontWrappedAlign(font, align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                    : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                : TTF_WRAPPED_ALIGN_LEFT);
      SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
      if (surf) {
        e.texture = SDL_CreateTextureFromSurface(renderer_, surf);
        e.w = surf->w;
        e.h = surf->h;
        SDL_FreeSurface(surf);
      }
      if (!e.texture) {
        // Remembered as an empty entry, so a text that cannot be drawn is reported once.
        LogError("Cannot draw the text \"" + text.substr(0, 40) + "\": " + TTF_GetError());
      } else {
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeNearest);
      }
    }
    it = text_cache_.emplace(std::move(key), e).first;
  }
  it->second.last_used = frame_no_;
  return &it->second;
}

void Renderer::DrawTextUI(const std::string& text, float x, float y, int size, Color rgba, TextAlign align) {
  if (!in_frame_ || frame_ended_ || text.empty()) return;
  size = std::clamp(size, 1, 256);
  std::u32string cps;
  if (PixelFontCovers(text, cps)) {
    const int scale = PixelTextScale(size);
    // Each line is placed by the alignment on its own.
    float top = float(Snap(y));
    size_t start = 0;
    while (start <= cps.size()) {
      size_t end = cps.find(U'\n', start);
      if (end == std::u32string::npos) end = cps.size();
      const std::u32string line = cps.substr(start, end - start);
      int lw = 0, lh = 0;
      MeasurePixelText(line, scale, lw, lh);
      float pen = x;
      if (align == TextAlign::Center) pen = x - float(lw / 2);
      if (align == TextAlign::Right) pen = x - float(lw);
      pen = float(Snap(pen));
      for (char32_t c : line) {
        const SpriteId id = glyphs_.at(c);
        const int gw = sprites_[size_t(id)].info.w;
        if (c != ' ') DrawSpriteUI(id, pen, top, float(scale), rgba);
        pen += float((gw + 1) * scale);
      }
      top += float((glyph_h_ + 2) * scale);
      start = end + 1;
    }
    return;
  }
  TextEntry* e = CachedText(text, size, align);
  if (!e->texture) return;
  float left = x;
  if (align == TextAlign::Center) left = x - e->w * 0.5f;
  if (align == TextAlign::Right) left = x - e->w;
  UiCmd c{UiCmd::Text, float(Snap(left)), float(Snap(y)), float(e->w), float(e->h), rgba};
  c.texture = e->texture;
  ui_.push_back(c);
}

void Renderer::TrimTextCache() {
  if (text_cache_.size() <= kTextCacheSoftCap) return;
  auto trim = [this](uint64_t older_than) {
    for (auto it = text_cache_.begin(); it != text_cache_.end();) {
      if (it->second.last_used < older_than) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = text_cache_.erase(it);
      } else {
        ++it;
      }
    }
  };
  if (frame_no_ > kTextIdleFrames) trim(frame_no_ - kTextIdleFrames);
  if (text_cache_.size() > kTextCacheHardCap) trim(frame_no_);
}

}  // namespace plat
