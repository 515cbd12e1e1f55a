#include "codec/ascii85.h"

#include <algorithm>

namespace nimbra::codec {

namespace {

// The five characters of a group, most significant first.
inline void put_group(char* out, std::uint32_t group) noexcept {
  for (int k = 4; k >= 0; --k) {
    out[k] = static_cast<char>('!' + group % 85);
    group /= 85;
  }
}

}  // namespace

std::string EncodeASCII85(std::span<const std::uint8_t> source) {
  const std::size_t groups = source.size() / 4;
  const std::size_t rest = source.size() % 4;
  // At most: five characters a group, a line break after every 41st, a last
  // short group with its break, "~>".
  std::string out(groups * 5 + (groups / 41) * 2 + 5 + 2 + 2, '\0');
  char* p = out.data();
  const std::uint8_t* in = source.data();
  // The line counter counts each group's full width, "z" included: a break
  // follows every 41st whole group.
  std::size_t column = 0;
  const auto count = [&](std::size_t width) {
    column += width;
    if (column > 200) {
      *p++ = '\r';
      *p++ = '\n';
      column = 0;
    }
  };
  for (std::size_t g = 0; g < groups; ++g, in += 4) {
    const std::uint32_t group = (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
                                (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
    if (group == 0) {
      *p++ = 'z';
    } else {
      put_group(p, group);
      p += 5;
    }
    count(5);
  }
  if (rest > 0) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) group = (group << 8) | (k < rest ? in[k] : 0u);
    char digits[5];
    put_group(digits, group);
    std::copy_n(digits, rest + 1, p);
    p += rest + 1;
    count(rest + 1);
  }
  *p++ = '~';
  *p++ = '>';
  out.resize(static_cast<std::size_t>(p - out.data()));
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
