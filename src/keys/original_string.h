// White-space and separator normalisation of an invoice's original string.
#pragma once

#include <string>
#include <string_view>

namespace nimbra::keys {

// Tab, carriage return and line feed become spaces; runs of spaces become
// one; spaces next to a "|" are dropped. Nothing else changes.
std::u16string NormalizeOriginalString(std::u16string_view text);

}  // namespace nimbra::keys
