#include "report/rich_text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <map>
#include <cmath>
#include <vector>

namespace nimbra::report {

using device::ReportFont;
namespace {

struct Glyph {
  char16_t character;
  int advance;  // pixels
};

// A character rendered at the block's pixel size: 8-bit coverage.
struct RenderedGlyph {
  int advance = 0, left = 0, top = 0, width = 0, rows = 0;
  std::vector<std::uint8_t> coverage;
};

// Lines of glyph runs no wider than `width`: words end after a space; a word
// wider than a line is split between characters.
std::vector<std::vector<Glyph>> break_lines(const std::vector<Glyph>& glyphs, int width) {
  std::vector<std::vector<Glyph>> lines(1);
  int line_width = 0;
  std::size_t i = 0;
  while (i < glyphs.size()) {
    if (glyphs[i].character == u'\r' || glyphs[i].character == u'\n') {
      if (glyphs[i].character == u'\r' && i + 1 < glyphs.size() && glyphs[i + 1].character == u'\n') ++i;
      lines.emplace_back();
      line_width = 0;
      ++i;
      continue;
    }
    // The next word: up to and including a space.
    std::size_t end = i;
    int word_width = 0;
    while (end < glyphs.size() && glyphs[end].character != u'\r' && glyphs[end].character != u'\n') {
      word_width += glyphs[end].advance;
      if (glyphs[end++].character == u' ') break;
    }
    // A trailing space may hang past the edge.
    const int visible = word_width - (glyphs[end - 1].character == u' ' ? glyphs[end - 1].advance : 0);
    if (line_width + visible <= width || (line_width == 0 && visible <= width)) {
      lines.back().insert(lines.back().end(), glyphs.begin() + static_cast<std::ptrdiff_t>(i),
                          glyphs.begin() + static_cast<std::ptrdiff_t>(end));
      line_width += word_width;
      i = end;
      continue;
    }
    if (line_width > 0 && visible <= width) {  // the word goes on the next line
      lines.emplace_back();
      line_width = 0;
      continue;
    }
    // Too wide for any line: fill this line character by character.
    for (; i < end; ++i) {
      if (line_width + glyphs[i].advance > width && line_width > 0) {
        lines.emplace_back();
        line_width = 0;
      }
      lines.back().push_back(glyphs[i]);
      line_width += glyphs[i].advance;
    }
  }
  return lines;
}

void blend(platform::RgbBitmap& bitmap, int x, int y, std::uint8_t coverage, platform::RgbColor ink) {
  if (coverage == 0) return;
  const platform::RgbColor under = bitmap.pixel(x, y);
  auto mix = [coverage](std::uint8_t back, std::uint8_t front) {
    return static_cast<std::uint8_t>((back * (255 - coverage) + front * coverage + 127) / 255);
  };
  bitmap.set_pixel(x, y, {mix(under.red, ink.red), mix(under.green, ink.green), mix(under.blue, ink.blue)});
}

}  // namespace

platform::RgbBitmap RenderRichText(std::u16string_view text, const ReportFont& font, int width, int height,
                                   int scale, platform::RgbColor background, const platform::FontProvider& fonts) {
  scale = std::clamp(scale, 1, 4);
  platform::RgbBitmap bitmap(width * scale, height * scale, background);
  if (bitmap.empty() || text.empty()) return bitmap;
  const auto resolved = fonts.resolve(font.name, font.bold, font.italic);
  const platform::FontFace& face = *resolved.face;
  const int pixel_size = platform::FontFace::pixel_size(font.size) * scale;
  const int line_height = face.line_height(font.size) * scale;
  const int ascent = static_cast<int>(
      std::lround(static_cast<double>(face.win_ascent()) * pixel_size / std::max(1, face.units_per_em())));

  // Each distinct character is rendered once, under the face's lock; the
  // layout and the blending run outside it, so that threads rendering at the
  // same time share the face only briefly.
  std::map<char16_t, RenderedGlyph> glyphs;
  for (char16_t c : text) glyphs.emplace(c, RenderedGlyph{});
  face.with_face([&](FT_Face ft) {
    if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixel_size)) != 0) return;
    for (auto& [c, glyph] : glyphs) {
      if (c == u'\r' || c == u'\n') continue;
      if (FT_Load_Char(ft, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
      const FT_GlyphSlot slot = ft->glyph;
      glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      glyph.left = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      glyph.width = static_cast<int>(slot->bitmap.width);
      glyph.rows = static_cast<int>(slot->bitmap.rows);
      glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
      for (int y = 0; y < glyph.rows; ++y)
        std::memcpy(glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width),
                    slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch,
                    static_cast<std::size_t>(glyph.width));
    }
  });

  std::vector<Glyph> run;
  run.reserve(text.size());
  for (char16_t c : text) run.push_back({c, glyphs[c].advance});
  const auto lines = break_lines(run, bitmap.width());
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const int top = static_cast<int>(row) * line_height;
    if (top >= bitmap.height()) break;  // text below the block is cut
    const int baseline = top + ascent;
    int pen = 0;
    for (const Glyph& g : lines[row]) {
      const RenderedGlyph& glyph = glyphs[g.character];
      const int left = pen + glyph.left;
      const int glyph_top = baseline - glyph.top;
      for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
          blend(bitmap, left + x, glyph_top + y,
                glyph.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width) +
                               static_cast<std::size_t>(x)],
                font.color);
      pen += g.advance;
    }
  }
  return bitmap;
}

}  // namespace nimbra::report
