#include "report/text_layout.h"

#include <algorithm>

namespace nimbra::report {

using device::ReportFont;

const platform::FontFace* TextMeasurer::face_of(const ReportFont&) const { return nullptr; }

namespace {

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Code units of the character at text[i] as the measurer reads it: a high
// surrogate followed by a low one is one character.
std::size_t character_length(std::u16string_view text, std::size_t i) {
  return is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1]) ? 2 : 1;
}

// The longest prefix of `word` no wider than `width` (at least nothing).
//
// Widths of pieces add up and advances are not negative, so the width of a
// prefix grows from one character to the next: the prefix grows a block at a
// time while it fits, then character by character inside the block that does
// not. One exception to the growth: a prefix ending between the halves of a
// surrogate pair measures the high half on its own, which may be narrower
// than the pair, so that cut is tried too.
std::u16string fitting_prefix(std::u16string_view word, double width, const ReportFont& font,
                              const TextMeasurer& measurer) {
  constexpr std::size_t kBlock = 64;
  auto fits = [width](long long w) { return !(static_cast<double>(w) > width); };
  std::size_t length = 0;   // the prefix that fits, ending at a character boundary
  long long prefix_width = 0;
  while (length < word.size()) {
    std::size_t end = std::min(word.size(), length + kBlock);
    if (end < word.size() && is_high_surrogate(word[end - 1]) && is_low_surrogate(word[end])) ++end;
    const long long block_width = measurer.text_width(font, word.substr(length, end - length));
    if (fits(prefix_width + block_width)) {
      length = end;
      prefix_width += block_width;
      continue;
    }
    while (length < end) {
      const std::size_t n = character_length(word, length);
      const long long next_width = prefix_width + measurer.text_width(font, word.substr(length, n));
      if (!fits(next_width)) {
        if (n == 2 && fits(prefix_width + measurer.text_width(font, word.substr(length, 1)))) ++length;
        return std::u16string(word.substr(0, length));
      }
      prefix_width = next_width;
      length += n;
    }
  }
  return std::u16string(word.substr(0, length));
}

}  // namespace

std::vector<std::u16string> split_pieces(std::u16string_view text, LineFeeds line_feeds) {
  std::vector<std::u16string> pieces(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\n' && line_feeds == LineFeeds::removed) continue;
    if (c == u'\r' || c == u'\n') {
      // CR LF and LF CR are one break each.
      const char16_t partner = c == u'\r' ? u'\n' : u'\r';
      if (line_feeds == LineFeeds::break_lines && i + 1 < text.size() && text[i + 1] == partner) ++i;
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
  return pieces;
}

std::vector<std::u16string> break_anywhere(std::u16string_view piece, double width, const ReportFont& font,
                                           const TextMeasurer& measurer) {
  std::vector<std::u16string> lines;
  std::u16string line;
  int line_width = 0;
  for (std::size_t i = 0; i < piece.size();) {
    const bool pair = i + 1 < piece.size() && piece[i] >= 0xD800 && piece[i] < 0xDC00;
    const std::u16string_view character = piece.substr(i, pair ? 2 : 1);
    const int w = measurer.text_width(font, character);
    if (!line.empty() && line_width + w > width) {
      lines.push_back(std::move(line));
      line.clear();
      line_width = 0;
    }
    line += character;
    line_width += w;
    i += character.size();
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::u16string> wrap_piece(std::u16string_view piece, double width, const ReportFont& font,
                                       const TextMeasurer& measurer) {
  std::vector<std::u16string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == u' ' || piece[i] == u'-') {
      words.push_back(piece.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < piece.size() || words.empty()) words.push_back(piece.substr(start));

  // Widths add up: the measurer sums advances without kerning, so a line's
  // width is the sum of its words' widths.
  std::vector<std::u16string> lines;
  std::u16string line;
  int line_width = 0;
  bool open = false;  // whether `line` has received a word
  for (const std::u16string_view w : words) {
    const int word_width = measurer.text_width(font, w);
    if (open && line_width + word_width <= width) {
      line += w;
      line_width += word_width;
      continue;
    }
    if (open) lines.push_back(std::move(line));
    if (word_width <= width) {
      line.assign(w);
      line_width = word_width;
      open = true;
    } else {
      lines.push_back(fitting_prefix(w, width, font, measurer));
      line.clear();
      line_width = 0;
      open = false;
    }
  }
  if (open || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace nimbra::report
