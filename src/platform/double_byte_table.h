// A double-byte Windows code page (932, 936, 949, 950) as two lookup tables,
// built once from ICU's converter and corrected to Windows' own table where
// the two differ (windows_code_page_corrections.h). Conversions then follow
// Windows: a lead byte and the byte after it (unless a zero byte) are one
// character, and a pair or a lone lead byte the code page leaves undefined
// reads as the code page's default character.
#pragma once

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::platform {

class DoubleByteTable {
 public:
  // `converter` is ICU's converter of code page `number`.
  DoubleByteTable(int number, UConverter* converter);

  std::u16string to_utf16(std::string_view bytes) const;
  // A character without bytes of its own becomes the bytes of
  // best_fit(character) when it has some (the caller's rule; U_SENTINEL for
  // none), else '?'.
  std::string from_utf16(std::u16string_view text, UChar32 (*best_fit)(UChar32)) const;

 private:
  static constexpr std::uint16_t kNoBytes = 0xFFFF;
  char16_t default_character_ = u'?';
  std::array<bool, 256> lead_{};
  // Indexed by a single byte, or by lead * 256 + trail.
  std::vector<char16_t> to_unit_;
  // The bytes of each BMP code unit: one byte (below 0x100) or lead * 256 +
  // trail; kNoBytes when it has none.
  std::vector<std::uint16_t> to_bytes_;

  void append_bytes(std::string& out, std::uint16_t bytes) const;
};

}  // namespace nimbra::platform
