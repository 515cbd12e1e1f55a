#include "report/text_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/code_page.h"
#include "report/band_renderer.h"

namespace nimbra::report {
namespace {

// Every character 10 pixels wide, lines 15 pixels high.
class FixedMeasurer : public TextMeasurer {
 public:
  int text_width(const ReportFont&, std::u16string_view text) const override {
    return 10 * static_cast<int>(text.size());
  }
  int line_height(const ReportFont&) const override { return 15; }
};

// A text of one control splits at carriage returns, its line feeds removed;
// a list of lines also breaks at a lone line feed, and CR LF and LF CR are
// one break each.
TEST(TextLayout, PiecesSplitAtLineBreaks) {
  using V = std::vector<std::u16string>;
  const struct {
    std::u16string text;
    V removed, break_lines;  // the pieces with line feeds removed / breaking lines
  } cases[] = {
      {u"", {u""}, {u""}},
      {u"UNO\nDOS", {u"UNODOS"}, {u"UNO", u"DOS"}},
      {u"UNO\rDOS", {u"UNO", u"DOS"}, {u"UNO", u"DOS"}},
      {u"UNO\r\nDOS", {u"UNO", u"DOS"}, {u"UNO", u"DOS"}},
      {u"UNO\n\rDOS", {u"UNO", u"DOS"}, {u"UNO", u"DOS"}},
      {u"UNO\n\nDOS", {u"UNODOS"}, {u"UNO", u"", u"DOS"}},
      {u"UNO\r\rDOS", {u"UNO", u"", u"DOS"}, {u"UNO", u"", u"DOS"}},
      {u"UNO\r\n\r\nDOS", {u"UNO", u"", u"DOS"}, {u"UNO", u"", u"DOS"}},
      {u"UNO\n\r\n\rDOS", {u"UNO", u"", u"DOS"}, {u"UNO", u"", u"DOS"}},
      {u"UNO\r\n\nDOS", {u"UNO", u"DOS"}, {u"UNO", u"", u"DOS"}},  // CR LF, then a lone LF
      {u"UNO\r\r\nDOS", {u"UNO", u"", u"DOS"}, {u"UNO", u"", u"DOS"}},  // a lone CR, then CR LF
      {u"\nUNO\n", {u"UNO"}, {u"", u"UNO", u""}},
      {u"UNO\r\n", {u"UNO", u""}, {u"UNO", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::utf16_to_utf8(c.text));
    EXPECT_EQ(split_pieces(c.text, LineFeeds::removed), c.removed);
    EXPECT_EQ(split_pieces(c.text, LineFeeds::break_lines), c.break_lines);
  }
}

TEST(TextLayout, WrapsAtSpacesAndHyphensAndCutsWordsTooWide) {
  using V = std::vector<std::u16string>;
  const FixedMeasurer m;
  const ReportFont f;
  EXPECT_EQ(wrap_piece(u"uno dos tres", 80, f, m), (V{u"uno dos ", u"tres"}));
  EXPECT_EQ(wrap_piece(u"media-noche", 60, f, m), (V{u"media-", u"noche"}));
  // A word wider than the control is cut; its rest is not printed.
  EXPECT_EQ(wrap_piece(u"ab abcdefghij cd", 50, f, m), (V{u"ab ", u"abcde", u"cd"}));
  EXPECT_EQ(wrap_piece(u"", 50, f, m), V{u""});
  EXPECT_EQ(wrap_piece(u"abc", 5, f, m), V{u""});
}

// Characters of different widths; a surrogate pair is one character, and a
// surrogate on its own is measured apart from it (the real measurer gives it
// the missing glyph), narrower or wider than the pair.
class VaryingMeasurer : public TextMeasurer {
 public:
  explicit VaryingMeasurer(int lone_surrogate) : lone_surrogate_(lone_surrogate) {}
  int text_width(const ReportFont&, std::u16string_view text) const override {
    measured += text.size();
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        width += 17;
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        width += lone_surrogate_;
      } else {
        width += c == u' ' ? 4 : c == u'-' ? 6 : c == u'i' ? 3 : c == u'W' ? 15 : c == u'\u4E2D' ? 16 : 9;
      }
    }
    return width;
  }
  int line_height(const ReportFont&) const override { return 15; }
  mutable std::size_t measured = 0;  // code units measured so far

 private:
  int lone_surrogate_;
};

// Word wrap as the control documents it, measuring every candidate line and
// prefix whole.
std::vector<std::u16string> reference_wrap(std::u16string_view piece, double width, const TextMeasurer& m) {
  const ReportFont f;
  std::vector<std::u16string> words(1);
  for (char16_t c : piece) {
    words.back().push_back(c);
    if (c == u' ' || c == u'-') words.emplace_back();
  }
  if (words.size() > 1 && words.back().empty()) words.pop_back();
  std::vector<std::u16string> lines;
  std::u16string line;
  bool open = false;
  for (const auto& w : words) {
    if (open && m.text_width(f, line + w) <= width) {
      line += w;
      continue;
    }
    if (open) lines.push_back(line);
    open = m.text_width(f, w) <= width;
    if (open) {
      line = w;
      continue;
    }
    std::size_t n = w.size();
    while (n > 0 && m.text_width(f, std::u16string_view(w).substr(0, n)) > width) --n;
    lines.push_back(w.substr(0, n));
  }
  if (open || lines.empty()) lines.push_back(line);
  return lines;
}

std::u16string repeat(std::u16string_view text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(TextLayout, WrapMatchesTheReferenceOnTrickyCases) {
  const std::u16string pair = u"\U0001F600";  // 17 wide
  const std::u16string high(1, char16_t{0xD83D}), low(1, char16_t{0xDE00});
  struct Case {
    std::u16string text;
    double width;
  };
  const Case cases[] = {
      {u"", 50},
      {u"", -1},
      {u"abcdefghij", 90},                        // fits exactly
      {u"abcdefghij", 89.5},                      // one character too wide
      {u"abcdefghij", 0},                         // nothing fits
      {u"abcdefghij", -3},
      {repeat(u"x", 300), 1000},                  // a run over several blocks, cut inside one
      {repeat(u"x", 128), 128 * 9},               // ends on a block boundary, fits exactly
      {repeat(u"x", 129), 128 * 9},
      {repeat(u"x", 64) + u" " + repeat(u"y", 200), 700},
      {u"uno dos  tres ", 40},                    // spaces at the edge and doubled
      {u"  ", 3},
      {u"abcd ", 36},                             // the space makes it too wide
      {u"media-noche--x-", 54},                   // hyphens end words
      {u"-", 5},
      {u"WiWiWiWiWiWiWi", 50},
      {u"caf\u00E9 \u4E2D\u4E2D\u4E2D\u4E2D", 40},
      {u"ab" + pair + pair + u"cd", 34},          // a pair that does not fit
      {u"ab" + pair + pair + u"cd", 35},          // the cut falls between halves with a narrow lone half
      {repeat(u"x", 63) + pair + u"zzz", 580},    // a pair across a block boundary
      {repeat(u"x", 63) + pair + u"zzz", 575},
      {repeat(u"x", 63) + pair + u"zzz", 570},
      {high + high + low + u"x" + low + low + high, 30},  // lone halves among pairs
      {u"x" + high, 10},
      {repeat(pair, 40), 200},
      {repeat(pair + u"-", 12) + repeat(pair, 30), 100},
  };
  for (int lone : {5, 25}) {
    const VaryingMeasurer m(lone);
    for (const auto& c : cases)
      EXPECT_EQ(wrap_piece(c.text, c.width, ReportFont{}, m), reference_wrap(c.text, c.width, m))
          << "width " << c.width << ", lone surrogate " << lone << ", case of " << c.text.size() << " units";
  }
}

TEST(TextLayout, WrapMatchesTheReferenceOnRandomTextsAndARealFont) {
  // Mostly long runs without spaces, so that cuts inside words are frequent.
  const char16_t letters[] = {u'a', u'i', u'W', u'\u00E9', u'\u4E2D', 0xD83D, 0xDE00, 0xD83D, 0xDE00};
  std::mt19937 random(12);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 400; ++i) {
    std::u16string text(random() % 300, u'a');
    for (auto& c : text)
      c = random() % 16 == 0 ? (random() % 2 == 0 ? u' ' : u'-') : letters[random() % std::size(letters)];
    texts.push_back(std::move(text));
  }
  for (int lone : {5, 25}) {
    const VaryingMeasurer m(lone);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const double width = static_cast<double>(random() % 900) / 3;
      ASSERT_EQ(wrap_piece(texts[i], width, ReportFont{}, m), reference_wrap(texts[i], width, m))
          << "text " << i << ", width " << width << ", lone surrogate " << lone;
    }
  }
  static const platform::FontProvider provider("Nimbus Sans");
  const FontMeasurer real(provider);
  ReportFont font;
  font.name = "Segoe UI";
  font.size = 8;
  for (std::size_t i = 0; i < 60; ++i) {
    const double width = 40.0 + static_cast<double>(i) * 7.3;
    ASSERT_EQ(wrap_piece(texts[i], width, font, real), reference_wrap(texts[i], width, real)) << i;
  }
}

TEST(TextLayout, CuttingALongRunMeasuresEachCharacterAFewTimes) {
  // A run of a megabyte cut to a line of most of it: the cut must not be
  // searched by measuring ever shorter prefixes whole.
  const VaryingMeasurer m(5);
  const std::u16string run(1 << 20, u'x');
  const auto lines = wrap_piece(run, 9.0 * 1000000, ReportFont{}, m);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 1000000u);
  EXPECT_LT(m.measured, 4 * run.size());
}

// A control's measurer with its face looked up once measures as the
// provider's measurer does: its own family and style at any size, another
// style or family through the measurer it was made from.
TEST(TextLayout, FaceMeasurerMeasuresLikeTheProvidersMeasurer) {
  static const platform::FontProvider provider("Nimbus Sans");
  const FontMeasurer real(provider);
  ReportFont own;
  own.name = "Segoe UI";
  own.size = 8;
  const FaceMeasurer once(real, own);
  ReportFont bold = own, italic = own, other = own;
  bold.bold = true;
  italic.italic = true;
  other.name = "DejaVu Sans Mono";
  const std::u16string text = u"Papelería y Suministros del Bajío, 1,234.50 MMMM iiii";
  for (ReportFont font : {own, bold, italic, other}) {
    for (const double size : {6.0, 7.5, 8.0, 10.0, 14.0}) {
      font.size = size;
      SCOPED_TRACE(font.name + (font.bold ? " bold " : " ") + (font.italic ? "italic " : "") + std::to_string(size));
      EXPECT_EQ(once.text_width(font, text), real.text_width(font, text));
      EXPECT_EQ(once.line_height(font), real.line_height(font));
      EXPECT_EQ(once.face_of(font), real.face_of(font));
    }
  }
  // A measurer without faces is asked for everything.
  const FixedMeasurer fixed;
  const FaceMeasurer over_fixed(fixed, own);
  EXPECT_EQ(over_fixed.text_width(own, u"abc"), 30);
  EXPECT_EQ(over_fixed.line_height(own), 15);
  EXPECT_EQ(over_fixed.face_of(own), nullptr);
}

}  // namespace
}  // namespace nimbra::report
