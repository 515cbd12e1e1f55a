// A single-byte code page as two lookup tables, built once from the
// platform's own conversions, so that the string cipher converts its short
// texts without opening a converter per call. The tables give the same
// result as the platform conversion by construction: they are filled from
// it, one byte and one character at a time, and checked on whole strings.
// What they do not cover (multi-byte code pages, a character with no exact
// byte, which needs the best-fit rules) goes to the platform conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace nimbra::cipher {

class CodePageTable {
 public:
  explicit CodePageTable(const platform::CodePage& page);

  std::u16string to_utf16(std::string_view bytes) const;
  std::string from_utf16(std::u16string_view text) const;

  // False for multi-byte code pages: every conversion goes to the platform.
  bool has_tables() const noexcept { return !to_byte_.empty(); }

 private:
  platform::CodePage page_;
  // Bytes 0x00-0x7F stand for U+0000-U+007F and back (true of every Windows
  // ANSI code page; checked, not assumed).
  bool ascii_identity_ = false;
  std::array<char16_t, 256> to_unit_{};
  // The byte of each UTF-16 code unit that has an exact one, else -1.
  std::vector<std::int16_t> to_byte_;
};

// The table of the host's ANSI code page, built when first needed (once per
// code page the host chooses).
const CodePageTable& ansi_code_page_table();

inline std::u16string ansi_text_to_utf16(std::string_view bytes) { return ansi_code_page_table().to_utf16(bytes); }
inline std::string utf16_to_ansi_text(std::u16string_view text) { return ansi_code_page_table().from_utf16(text); }

}  // namespace nimbra::cipher
