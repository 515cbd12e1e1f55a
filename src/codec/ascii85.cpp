#include "codec/ascii85.h"

#include <algorithm>

namespace nimbra::codec {

std::string EncodeASCII85(std::span<const std::uint8_t> source) {
  std::string out;
  out.reserve(source.size() / 4 * 5 + source.size() / 160 * 2 + 8);
  std::size_t column = 0;
  for (std::size_t at = 0; at < source.size(); at += 4) {
    const std::size_t n = std::min<std::size_t>(4, source.size() - at);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) group = (group << 8) | (k < n ? source[at + k] : 0u);
    if (n == 4 && group == 0) {
      out.push_back('z');
    } else {
      char digits[5];
      for (int k = 4; k >= 0; --k) {
        digits[k] = static_cast<char>('!' + group % 85);
        group /= 85;
      }
      out.append(digits, n + 1);
    }
    // The line counter counts the group's full width, "z" included.
    column += n + 1;
    if (column > 200) {
      out.append("\r\n");
      column = 0;
    }
  }
  out.append("~>");
  return out;
}

void EncodeASCII85(platform::MemoryStream& source, platform::MemoryStream& destination) {
  destination.bytes.clear();
  destination.position = 0;
  source.position = 0;
  const std::string text = EncodeASCII85(source.bytes);
  source.position = source.size();
  destination.write(text);
}

}  // namespace nimbra::codec
