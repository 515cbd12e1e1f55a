// Walks a date-time display format ("dd/mm/yyyy", "h:nn 'h'") past its quoted
// literals: text between double or single quotes is printed as written and
// holds no format letters. A quote left open runs to the end of the format.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace nimbra::data {

class FormatScanner {
 public:
  explicit FormatScanner(std::string_view format) noexcept : format_(format) {}

  bool at_end() const noexcept { return at_ >= format_.size(); }
  // Where the scanner stands, and the format character there.
  std::size_t position() const noexcept { return at_; }
  char current() const noexcept { return format_[at_]; }
  // Moves past `count` format characters.
  void advance(std::size_t count = 1) noexcept { at_ += count; }

  // At a quote: the literal text it opens, without its quotes, and moves past
  // the closing quote. Elsewhere nothing, and stays.
  std::optional<std::string_view> literal() noexcept {
    const char quote = format_[at_];
    if (quote != '"' && quote != '\'') return std::nullopt;
    const std::size_t close = format_.find(quote, at_ + 1);
    const std::size_t end = close == std::string_view::npos ? format_.size() : close;
    const std::string_view text = format_.substr(at_ + 1, end - at_ - 1);
    at_ = close == std::string_view::npos ? format_.size() : close + 1;
    return text;
  }

 private:
  std::string_view format_;
  std::size_t at_ = 0;
};

}  // namespace nimbra::data
