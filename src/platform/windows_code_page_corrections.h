// Where ICU's converters for the double-byte code pages depart from Windows'
// own tables (ICU's 932 follows IBM's table, for one): the bytes Windows reads
// differently, the characters Windows writes differently, and the character
// an undefined byte sequence reads as.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace nimbra::platform {

struct WindowsCorrections {
  char16_t default_character = u'?';
  // A single byte, or lead * 256 + trail, and the code unit Windows reads.
  std::span<const std::pair<std::uint16_t, char16_t>> to_unicode;
  // A code unit and the bytes Windows writes (one byte, or lead * 256 +
  // trail); 0xFFFF when Windows has no bytes for it (best fit or '?').
  std::span<const std::pair<char16_t, std::uint16_t>> from_unicode;
};

// Nothing to correct for a code page not listed.
WindowsCorrections windows_corrections(int number) noexcept;

}  // namespace nimbra::platform
