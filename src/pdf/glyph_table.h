// The glyph names of Unicode characters (Adobe Glyph List 1.2), used to spell
// out the /Differences of a font's code page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nimbra::pdf {

struct UniGlyph {
  std::uint16_t ID;  // Unicode value
  const char* Name;
};

// The 1051 entries, ordered by name.
std::span<const UniGlyph> glyph_table() noexcept;

// The glyph name of a Unicode value, or an empty view when the list has none.
std::string_view glyph_name(char16_t id) noexcept;

}  // namespace nimbra::pdf
