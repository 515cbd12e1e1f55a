// Date and time patterns of the system's locale data (ICU patterns, Windows
// format pictures) converted to the classic notation of the formatter
// (report/value_format.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::platform {

// The letters of one pattern notation. Literal text is quoted with ' in both
// notations, '' standing for the quote itself.
struct PatternNotation {
  // True when the letter starts a field; a run of the same letter is one field.
  bool (*is_field)(char16_t letter);
  // The classic form of a field of `count` letters, or nothing when the
  // formatter has no equivalent (era, weekday, time zone) and the field is
  // dropped.
  std::optional<std::string> (*classic_field)(char16_t letter, std::size_t count);
};

struct ClassicPattern {
  std::string format;
  std::string separator;  // empty when the pattern has none between fields
};

// The first literal between two fields is the separator; every literal equal to
// it (up to spaces) becomes `separator_mark`. Other literal text is quoted.
ClassicPattern classic_date_pattern(std::u16string_view pattern, char separator_mark,
                                    const PatternNotation& notation);

}  // namespace nimbra::platform
