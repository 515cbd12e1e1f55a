#include "data/column_name.h"

#include "platform/ascii.h"
#include "platform/code_page.h"

namespace nimbra::data {

std::string column_name_key(std::string_view name) {
  std::string key(name);
  bool ascii = true;
  for (char& c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    c = platform::ascii_lower(c);
  }
  if (ascii) return key;
  return platform::fold_case_utf8(name);
}

}  // namespace nimbra::data
