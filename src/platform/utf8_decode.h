// Well-formed UTF-8 to UTF-16 without the system's converter: a well-formed
// text has exactly one decoding, so this gives what the converter gives, and
// anything else (a bad sequence, an overlong form, a surrogate's encoding)
// is left to the converter and its replacement rules.
#pragma once

#include <string>
#include <string_view>

namespace nimbra::platform {

// Appends the UTF-16 of `bytes` to `out` and returns true when they are
// well-formed UTF-8; otherwise returns false with `out` as it was.
inline bool append_well_formed_utf8(std::string_view bytes, std::u16string& out) {
  const std::size_t start = out.size();
  out.reserve(start + bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto follows = [&](std::size_t i, std::size_t count) {
    if (n - i <= count) return false;  // the sequence ends early
    for (std::size_t k = 1; k <= count; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    return true;
  };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && follows(i, 1)) {
      out.push_back(static_cast<char16_t>(((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && follows(i, 2)) {
      const char32_t c = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (c < 0x800 || (c >= 0xD800 && c < 0xE000)) break;  // overlong, or a surrogate
      out.push_back(static_cast<char16_t>(c));
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && follows(i, 3)) {
      const char32_t c =
          ((b & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
      if (c < 0x10000 || c > 0x10FFFF) break;  // overlong, or past Unicode
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      i += 4;
    } else {
      break;
    }
  }
  if (i == n) return true;
  out.resize(start);
  return false;
}

}  // namespace nimbra::platform
