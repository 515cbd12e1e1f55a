// A code page as lookup tables, built once from the code page's own
// conversions: the character of each byte, and for a single-byte code page
// the byte of each character that has an exact one. The tables give the same
// result as the conversions by construction: they are filled from them, one
// byte and one character at a time, and checked on whole strings. What they
// do not cover (multi-byte code pages, a character with no exact byte, which
// needs the best-fit rules) goes to the code page's conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace nimbra::platform {

class CodePageTable {
 public:
  explicit CodePageTable(const CodePage& page);

  // The character of each byte on its own, where every byte converts to one
  // character and a string converts as its bytes do: the single-byte code
  // pages, and UTF-8 (each byte above 0x7F alone is U+FFFD). Null otherwise.
  const std::array<char16_t, 256>* byte_characters() const noexcept {
    return byte_characters_ ? &to_unit_ : nullptr;
  }

  std::u16string to_utf16(std::string_view bytes) const;
  std::string from_utf16(std::u16string_view text) const;
  // The same bytes appended to `out` (a buffer reused from text to text).
  void append_from_utf16(std::string& out, std::u16string_view text) const;

  // False for multi-byte code pages: every conversion goes to the code page.
  bool has_tables() const noexcept { return !to_byte_.empty(); }

 private:
  CodePage page_;
  bool byte_characters_ = false;
  // Bytes 0x00-0x7F stand for U+0000-U+007F and back (true of every Windows
  // ANSI code page; checked, not assumed).
  bool ascii_identity_ = false;
  std::array<char16_t, 256> to_unit_{};
  // The byte of each UTF-16 code unit that has an exact one, else -1.
  std::vector<std::int16_t> to_byte_;
};

// The table of a code page, built when first asked for and kept for the
// process (one per code page number).
const CodePageTable& code_page_table(const CodePage& page);

}  // namespace nimbra::platform
