#include "report/rich_text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace nimbra::report {

using device::ReportFont;
namespace {

struct Glyph {
  char16_t character;
  int advance;  // pixels
};

using platform::FontFace;
using RenderedGlyph = FontFace::RenderedGlyph;

// Where the glyphs come from: the face's cache, or rendered afresh under its
// lock (the reference the cache must reproduce).
enum class GlyphSource { cached, uncached };

// Whether only line breaks are left from `i` on: lines they would open stay
// empty, and empty lines at the end print nothing.
bool only_breaks_from(std::u16string_view text, std::size_t i) {
  return text.find_first_not_of(u"\r\n", i) == std::u16string_view::npos;
}

struct BrokenLines {
  std::vector<std::vector<Glyph>> lines;
  bool more = false;  // stopped at max_lines with text left to set
};

// Lines of glyph runs no wider than `width`: words end after a space; a word
// wider than a line is split between characters. Stops before line
// max_lines + 1: what follows cannot print, and setting it would cost time
// and memory in proportion to the text rather than to the box.
template <class Advance>
BrokenLines break_lines(std::u16string_view text, const Advance& advance, int width, std::size_t max_lines) {
  BrokenLines out;
  auto& lines = out.lines;
  lines.emplace_back();
  int line_width = 0;
  std::size_t i = 0;
  // Opens the next line; false (and `more`) when it would be one too many.
  auto next_line = [&](std::size_t from) {
    if (lines.size() >= max_lines) {
      out.more = !only_breaks_from(text, from);
      return false;
    }
    lines.emplace_back();
    line_width = 0;
    return true;
  };
  auto glyph = [&](std::size_t k) { return Glyph{text[k], advance(text[k])}; };
  while (i < text.size()) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (!next_line(i)) return out;
      // CR LF and LF CR are one break each.
      const char16_t partner = text[i] == u'\r' ? u'\n' : u'\r';
      if (i + 1 < text.size() && text[i + 1] == partner) ++i;
      ++i;
      continue;
    }
    // The next word: up to and including a space.
    std::size_t end = i;
    int word_width = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
      word_width += advance(text[end]);
      if (text[end++] == u' ') break;
    }
    // A trailing space may hang past the edge.
    const int visible = word_width - (text[end - 1] == u' ' ? advance(text[end - 1]) : 0);
    if (line_width + visible <= width || (line_width == 0 && visible <= width)) {
      for (std::size_t k = i; k < end; ++k) lines.back().push_back(glyph(k));
      line_width += word_width;
      i = end;
      continue;
    }
    if (line_width > 0 && visible <= width) {  // the word goes on the next line
      if (!next_line(i)) return out;
      continue;
    }
    // Too wide for any line: fill this line character by character.
    for (; i < end; ++i) {
      if (line_width + advance(text[i]) > width && line_width > 0 && !next_line(i)) return out;
      lines.back().push_back(glyph(i));
      line_width += advance(text[i]);
    }
  }
  return out;
}

void blend(platform::RgbBitmap& bitmap, int x, int y, std::uint8_t coverage, platform::RgbColor ink) {
  if (coverage == 0) return;
  const platform::RgbColor under = bitmap.pixel(x, y);
  auto mix = [coverage](std::uint8_t back, std::uint8_t front) {
    return static_cast<std::uint8_t>((back * (255 - coverage) + front * coverage + 127) / 255);
  };
  bitmap.set_pixel(x, y, {mix(under.red, ink.red), mix(under.green, ink.green), mix(under.blue, ink.blue)});
}

// Blends a glyph's coverage with its top-left corner at (left, top), row by
// row straight into the bitmap's bytes; what falls outside is dropped.
void blend_glyph(platform::RgbBitmap& bitmap, int left, int top, const RenderedGlyph& glyph,
                 platform::RgbColor ink) {
  const int x0 = std::max(0, -left), x1 = std::min(glyph.width, bitmap.width() - left);
  const int y0 = std::max(0, -top), y1 = std::min(glyph.rows, bitmap.height() - top);
  if (x0 >= x1 || y0 >= y1) return;
  const std::span<std::uint8_t> pixels = bitmap.data();
  const std::size_t stride = static_cast<std::size_t>(bitmap.width()) * 3;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* coverage =
        glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width);
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(top + y) * stride +
                        static_cast<std::size_t>(left + x0) * 3;
    for (int x = x0; x < x1; ++x, out += 3) {
      const unsigned c = coverage[x];
      if (c == 0) continue;
      out[0] = static_cast<std::uint8_t>((out[0] * (255 - c) + ink.red * c + 127) / 255);
      out[1] = static_cast<std::uint8_t>((out[1] * (255 - c) + ink.green * c + 127) / 255);
      out[2] = static_cast<std::uint8_t>((out[2] * (255 - c) + ink.blue * c + 127) / 255);
    }
  }
}

// A size to set the text at.
struct TextSize {
  int half_points = 0;
  int scale = 1;
  FT_F26Dot6 em = 0;    // samples, 26.6
  int line_height = 0;  // samples
  int ascent = 0;       // samples
};

TextSize text_size(const platform::FontFace& face, const ReportFont& font, int half_points, int scale) {
  TextSize size{half_points, scale};
  if (half_points == 2 * font.size) {
    // The font's own size keeps the whole pixels that screen fonts round to.
    size.em = static_cast<FT_F26Dot6>(platform::FontFace::pixel_size(font.size) * scale) * 64;
    size.line_height = face.line_height(font.size) * scale;
  } else {
    size.em = platform::FontFace::pixel_size_26_6(half_points / 2.0, 96 * scale);
    size.line_height = face.line_height_26_6(size.em);
  }
  const double em_pixels = static_cast<double>(size.em) / 64.0;
  size.ascent = static_cast<int>(
      std::lround(static_cast<double>(face.win_ascent()) * em_pixels / std::max(1, face.units_per_em())));
  return size;
}

// The multiple that gives an em of kSmallestRichTextEm samples at a size.
int scale_for_em(int half_points) {
  // em = half_points / 2 x 96 / 72 x scale = half_points x scale x 2 / 3
  const int needed = (3 * kSmallestRichTextEm + 2 * half_points - 1) / (2 * half_points);
  return std::clamp(needed, 1, 4);
}

// The glyphs of a text's distinct characters and of the cut mark at one em:
// Latin characters in a table indexed by character (a block's layout looks
// every character up at every size it tries), the others in a map.
struct GlyphSet {
  static constexpr char16_t kTabled = 0x250;
  std::array<const RenderedGlyph*, kTabled> tabled{};  // null: not in the text
  std::map<char16_t, const RenderedGlyph*> others;
  std::vector<std::unique_ptr<RenderedGlyph>> owned;  // rendered afresh

  const RenderedGlyph& at(char16_t c) const {
    if (c >= kTabled) return *others.at(c);
    if (tabled[c] == nullptr) throw std::out_of_range("no glyph for the character");
    return *tabled[c];
  }
  const RenderedGlyph*& slot(char16_t c) { return c < kTabled ? tabled[c] : others[c]; }
  // The characters in ascending order, line breaks left out.
  std::u16string characters() const {
    std::u16string out;
    for (char16_t c = 0; c < kTabled; ++c)
      if (tabled[c] != nullptr && c != u'\r' && c != u'\n') out += c;
    for (const auto& entry : others) out += entry.first;
    return out;
  }
};

// Hinted advances in whole samples of the distinct characters of `text` and
// of the cut mark, with their bitmaps: from the face's cache, else (past its
// sizes, or uncached) rendered under the face's lock, bitmaps only when
// `render`. Line breaks have none.
GlyphSet load_glyphs(const FontFace& face, std::u16string_view text, FT_F26Dot6 em, bool render,
                     GlyphSource source) {
  static const RenderedGlyph none;
  GlyphSet set;
  for (char16_t c : text)
    if (const RenderedGlyph*& glyph = set.slot(c); glyph == nullptr) glyph = &none;
  set.slot(kRichTextCutMark) = &none;
  const std::u16string characters = set.characters();
  if (source == GlyphSource::cached) {
    std::vector<const RenderedGlyph*> found(characters.size());
    if (face.cached_glyphs(characters, em, found, render)) {
      for (std::size_t i = 0; i < characters.size(); ++i) set.slot(characters[i]) = found[i];
      return set;
    }
  }
  // Under the face's lock; the layout and the blending run outside it, so
  // that threads rendering at the same time share the face only briefly.
  face.with_face([&](FT_Face ft) {
    if (FontFace::set_pixel_size_26_6(ft, em) != 0) return;
    for (const char16_t c : characters) {
      auto& glyph = set.owned.emplace_back(std::make_unique<RenderedGlyph>());
      if (render) {
        *glyph = FontFace::render_glyph(ft, c);
      } else if (FT_Load_Char(ft, c, FT_LOAD_DEFAULT) == 0) {
        glyph->advance = static_cast<int>((ft->glyph->advance.x + 32) >> 6);
      }
      set.slot(c) = glyph.get();
    }
  });
  return set;
}

// The text set at one size, as glyph runs.
struct SetText {
  TextSize size;
  std::vector<std::vector<Glyph>> lines;
  int mark_advance = 0;  // of kRichTextCutMark
  bool cut = false;

  bool more = false;  // text left that was not set: it does not fit

  bool fits(int height) const {
    return !more &&
           static_cast<long long>(lines.size()) * size.line_height <= static_cast<long long>(height) * size.scale;
  }
};

// The most lines worth setting in `height` pixels at `size`: one more than
// fit, to tell that they do not.
std::size_t line_limit(const TextSize& size, int height) {
  if (height <= 0 || size.line_height <= 0) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(static_cast<long long>(height) * size.scale / size.line_height) + 1;
}

SetText set_text(std::u16string_view text, const FontFace& face, const TextSize& size, int width, int height,
                 GlyphSource source) {
  const GlyphSet glyphs = load_glyphs(face, text, size.em, false, source);
  BrokenLines broken = break_lines(
      text, [&](char16_t c) { return glyphs.at(c).advance; }, width * size.scale, line_limit(size, height));
  SetText set{size, std::move(broken.lines), glyphs.at(kRichTextCutMark).advance, false, broken.more};
  // Empty lines after the last text (a closing line break) print nothing.
  while (set.lines.size() > 1 && set.lines.back().empty()) set.lines.pop_back();
  return set;
}

// Keeps the whole lines that fit the height (at least one) and ends the last
// with the cut mark, dropping what the mark needs room for.
void cut_to_height(SetText& set, int width, int height) {
  const long long room = static_cast<long long>(height) * set.size.scale;
  const std::size_t keep = static_cast<std::size_t>(
      std::max<long long>(1, set.size.line_height > 0 ? room / set.size.line_height : 1));
  if (keep >= set.lines.size() && !set.more) return;
  if (keep < set.lines.size()) set.lines.resize(keep);
  set.cut = true;
  const int mark = set.mark_advance;
  std::vector<Glyph>& last = set.lines.back();
  int line_width = 0;
  for (const Glyph& g : last) line_width += g.advance;
  while (!last.empty() && (last.back().character == u' ' || line_width + mark > width * set.size.scale)) {
    line_width -= last.back().advance;
    last.pop_back();
  }
  last.push_back({kRichTextCutMark, mark});
}

SetText layout(std::u16string_view text, const FontFace& face, const ReportFont& font, int width, int height,
               int scale, GlyphSource source) {
  scale = std::clamp(scale, 1, 4);
  // Beyond its reach a text never prints: what is past it only says that the
  // text does not fit.
  const bool beyond_reach = text.size() > rich_text_reach(width, height);
  text = text.substr(0, rich_text_reach(width, height));
  const int own = static_cast<int>(std::lround(2 * font.size));  // half points
  SetText set = set_text(text, face, text_size(face, font, own, scale), width, height, source);
  set.more = set.more || beyond_reach;
  for (int half_points = own - 1; !set.fits(height) && half_points >= kSmallestRichTextHalfPoints; --half_points) {
    set = set_text(text, face, text_size(face, font, half_points, std::max(scale, scale_for_em(half_points))), width,
                   height, source);
    set.more = set.more || beyond_reach;
  }
  if (!set.fits(height)) cut_to_height(set, width, height);
  return set;
}

RichTextLayout to_layout(const SetText& set) {
  RichTextLayout out;
  out.half_points = set.size.half_points;
  out.scale = set.size.scale;
  out.line_height = set.size.line_height;
  out.cut = set.cut;
  for (const auto& line : set.lines) {
    std::u16string& text = out.lines.emplace_back();
    for (const Glyph& g : line) text += g.character;
  }
  return out;
}

platform::RgbBitmap render(std::u16string_view text, const ReportFont& font, int width, int height, int scale,
                           platform::RgbColor background, const platform::FontProvider& fonts,
                           GlyphSource source) {
  scale = std::clamp(scale, 1, 4);
  if (width <= 0 || height <= 0 || text.empty()) return platform::RgbBitmap(width * scale, height * scale, background);
  const auto resolved = fonts.resolve(font.name, font.bold, font.italic);
  const FontFace& face = *resolved.face;
  const SetText set = layout(text, face, font, width, height, scale, source);
  platform::RgbBitmap bitmap(width * set.size.scale, height * set.size.scale, background);
  const GlyphSet glyphs = load_glyphs(face, text.substr(0, rich_text_reach(width, height)), set.size.em, true, source);
  for (std::size_t row = 0; row < set.lines.size(); ++row) {
    const int top = static_cast<int>(row) * set.size.line_height;
    if (top >= bitmap.height()) break;  // a single line taller than the block
    const int baseline = top + set.size.ascent;
    int pen = 0;
    for (const Glyph& g : set.lines[row]) {
      const RenderedGlyph& glyph = glyphs.at(g.character);
      const int left = pen + glyph.left;
      const int glyph_top = baseline - glyph.top;
      if (source == GlyphSource::cached) {
        blend_glyph(bitmap, left, glyph_top, glyph, font.color);
      } else {
        for (int y = 0; y < glyph.rows; ++y)
          for (int x = 0; x < glyph.width; ++x)
            blend(bitmap, left + x, glyph_top + y,
                  glyph.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width) +
                                 static_cast<std::size_t>(x)],
                  font.color);
      }
      pen += g.advance;
    }
  }
  return bitmap;
}

}  // namespace

std::size_t rich_text_reach(int width, int height) noexcept {
  // At most four samples a pixel; every glyph is a sample wide at least and
  // every line a sample high: lines that can be set (one more than fit, and
  // one to tell that text follows), each with the characters that fill it,
  // a space hanging past its edge and its CR LF.
  constexpr int kMostSamples = 4;
  const auto lines = static_cast<std::size_t>(std::max(0, height)) * kMostSamples + 3;
  const auto per_line = static_cast<std::size_t>(std::max(0, width)) * kMostSamples + 3;
  return lines * per_line;
}

RichTextLayout set_rich_text(std::u16string_view text, const ReportFont& font, int half_points, int scale,
                             int width, const platform::FontProvider& fonts) {
  const auto resolved = fonts.resolve(font.name, font.bold, font.italic);
  const TextSize size = text_size(*resolved.face, font, half_points, std::clamp(scale, 1, 4));
  return to_layout(set_text(text, *resolved.face, size, width, 0, GlyphSource::cached));
}

RichTextLayout layout_rich_text(std::u16string_view text, const ReportFont& font, int width, int height, int scale,
                                const platform::FontProvider& fonts) {
  const auto resolved = fonts.resolve(font.name, font.bold, font.italic);
  return to_layout(layout(text, *resolved.face, font, width, height, scale, GlyphSource::cached));
}

platform::RgbBitmap render_rich_text(std::u16string_view text, const ReportFont& font, int width, int height,
                                   int scale, platform::RgbColor background, const platform::FontProvider& fonts) {
  return render(text, font, width, height, scale, background, fonts, GlyphSource::cached);
}

platform::RgbBitmap render_rich_text_uncached(std::u16string_view text, const ReportFont& font, int width,
                                              int height, int scale, platform::RgbColor background,
                                              const platform::FontProvider& fonts) {
  return render(text, font, width, height, scale, background, fonts, GlyphSource::uncached);
}

}  // namespace nimbra::report
