// Letter case of US-ASCII text: only 'A'-'Z' and 'a'-'z' have a case here.
// Every other byte, 0x80 and above too, stands for itself: in UTF-8 and in
// the ANSI code pages such bytes are parts or letters of other scripts, whose
// case these functions cannot know.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nimbra::platform {

// True when every byte is US-ASCII (below 0x80).
inline bool is_ascii(std::string_view text) noexcept {
  // Eight bytes at a time: any high bit in the word is a byte from 0x80 up.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII capitals in lower case.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// True when a and b are the same bytes but for the case of ASCII letters.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// True when text begins with prefix but for the case of ASCII letters.
constexpr bool ascii_istarts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace nimbra::platform
