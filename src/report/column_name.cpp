/*
 * Builds a key that ignores case: ASCII names are lowered directly, and a name with any other byte
 * is folded whole by ICU from the original, discarding the partly lowered copy.
 */
#include "report/column_name.h"

#include <unicode/unistr.h>

namespace nimbra::report {

std::string column_name_key(std::string_view name) {
  std::string key(name);
  bool ascii = true;
  for (char& c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ascii) return key;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  key.clear();
  text.foldCase().toUTF8String(key);
  return key;
}

}  // namespace nimbra::report
