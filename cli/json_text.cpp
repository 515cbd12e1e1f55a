#include "json_text.h"

#include "platform/code_page.h"

namespace nimbra::cli {

std::string json_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool valid = platform::is_valid_utf8(text);
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else if (byte >= 0x80 && !valid) {
      out += "\\ufffd";
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace nimbra::cli
