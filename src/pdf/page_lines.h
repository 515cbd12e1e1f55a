// The content-stream lines of one PDF page, kept compactly until the document
// is written: the characters of every text line in one buffer (one byte per
// character while all are below U+0100, two from the first that is not),
// the bytes of raw lines (image data) in another, and where each line ends.
// A long invoice has hundreds of thousands of such lines; one object and
// one heap block per line cost many times their characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::pdf {

class PageLines {
 public:
  // A text line (written in the document's text encoding, then a line break).
  void add_text(std::u16string_view line);
  // The same for characters all below U+0100 (e.g. an ASCII line).
  void add_text(std::string_view latin1);
  // A raw line: bytes that reach the file unchanged.
  void add_raw(std::string_view bytes);
  // A raw line whose bytes are shared, not copied (image data every page
  // repeats); they must not change while the lines exist.
  void add_shared(std::shared_ptr<const std::string> bytes);

  bool empty() const noexcept { return lines_.empty(); }
  std::size_t size() const noexcept { return lines_.size(); }

  // Calls text(std::u16string_view) or raw(std::string_view) for each line in order.
  template <class Text, class Raw>
  void for_each(Text&& text, Raw&& raw) const {
    std::u16string widened;
    for_each(
        text,
        [&](std::string_view latin1) {
          widened.assign(latin1.size(), u'\0');
          for (std::size_t i = 0; i < latin1.size(); ++i)
            widened[i] = static_cast<char16_t>(static_cast<unsigned char>(latin1[i]));
          text(std::u16string_view(widened));
        },
        raw);
  }

  // The same, with the text lines of a page whose characters are all below
  // U+0100 given to latin1(std::string_view) one byte per character.
  template <class Text, class Latin1, class Raw>
  void for_each(Text&& text, Latin1&& latin1, Raw&& raw) const {
    for_each(text, latin1, raw, [&](const std::string& bytes) { raw(std::string_view(bytes)); });
  }

  // The same, with shared lines given to shared(const std::string&): the
  // very string every page that shares them holds.
  template <class Text, class Latin1, class Raw, class Shared>
  void for_each(Text&& text, Latin1&& latin1, Raw&& raw, Shared&& shared) const {
    std::size_t text_start = 0, raw_start = 0;
    for (const Line& line : lines_) {
      if (line.kind == Kind::shared) {
        shared(*shared_[line.end]);
        continue;
      }
      if (line.kind == Kind::raw) {
        raw(std::string_view(raw_).substr(raw_start, line.end - raw_start));
        raw_start = line.end;
        continue;
      }
      const std::size_t length = line.end - text_start;
      if (wide_) {
        text(std::u16string_view(wide_text_).substr(text_start, length));
      } else {
        latin1(std::string_view(narrow_text_).substr(text_start, length));
      }
      text_start = line.end;
    }
  }

 private:
  enum class Kind : std::uint8_t { text, raw, shared };
  struct Line {
    std::uint32_t end;  // past the line's last character (or byte) in its buffer; shared_'s index
    Kind kind;
  };
  void widen();

  bool wide_ = false;
  std::string narrow_text_;     // while !wide_: the characters, U+0000..U+00FF
  std::u16string wide_text_;    // once wide_
  std::string raw_;
  std::vector<std::shared_ptr<const std::string>> shared_;
  std::vector<Line> lines_;
};

}  // namespace nimbra::pdf
