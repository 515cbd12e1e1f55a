#include "keys/original_string.h"

namespace nimbra::keys {

std::u16string NormalizeOriginalString(std::u16string_view text) {
  // Steps 1-4: control characters to spaces and runs of spaces collapsed, in
  // one pass (the repeated "  " -> " " replacement has the same fixed point).
  std::u16string collapsed;
  collapsed.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    if (c == u' ' && !collapsed.empty() && collapsed.back() == u' ') continue;
    collapsed.push_back(c);
  }
  // Step 5: "| " -> "|", one left-to-right pass. After step 4 a "|" is
  // followed by at most one space, so dropping it is the whole replacement.
  std::u16string after_bar;
  after_bar.reserve(collapsed.size());
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    after_bar.push_back(collapsed[i]);
    if (collapsed[i] == u'|' && i + 1 < collapsed.size() && collapsed[i + 1] == u' ') ++i;
  }
  // Step 6: " |" -> "|".
  std::u16string result;
  result.reserve(after_bar.size());
  for (std::size_t i = 0; i < after_bar.size(); ++i) {
    if (after_bar[i] == u' ' && i + 1 < after_bar.size() && after_bar[i + 1] == u'|') continue;
    result.push_back(after_bar[i]);
  }
  return result;
}

}  // namespace nimbra::keys
