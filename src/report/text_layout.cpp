#include "report/text_layout.h"

namespace nimbra::report {
namespace {

// The longest prefix of `word` no wider than `width` (at least nothing).
std::u16string fitting_prefix(std::u16string_view word, double width, const ReportFont& font,
                              const TextMeasurer& measurer) {
  std::size_t n = word.size();
  while (n > 0 && measurer.text_width(font, word.substr(0, n)) > width) --n;
  return std::u16string(word.substr(0, n));
}

}  // namespace

std::vector<std::u16string> split_pieces(std::u16string_view text) {
  std::vector<std::u16string> pieces(1);
  for (char16_t c : text) {
    if (c == u'\n') continue;
    if (c == u'\r') {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
  return pieces;
}

std::vector<std::u16string> wrap_piece(std::u16string_view piece, double width, const ReportFont& font,
                                       const TextMeasurer& measurer) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : piece) {
    word.push_back(c);
    if (c == u' ' || c == u'-') {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty() || words.empty()) words.push_back(std::move(word));

  // Widths add up: the measurer sums advances without kerning, so a line's
  // width is the sum of its words' widths.
  std::vector<std::u16string> lines;
  std::u16string line;
  int line_width = 0;
  bool open = false;  // whether `line` has received a word
  for (const auto& w : words) {
    const int word_width = measurer.text_width(font, w);
    if (open && line_width + word_width <= width) {
      line += w;
      line_width += word_width;
      continue;
    }
    if (open) lines.push_back(std::move(line));
    if (word_width <= width) {
      line = w;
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
