/*
 * Converts bytes to Base64 text and back through lookup tables built at compile time. Encoding
 * emits two characters per 12-bit lookup; decoding maps each character to its 6-bit value or a
 * marker and never reports an error. The raw-buffer functions write no terminator and rely on the
 * caller for room, while the text functions size a string and call them.
 */
#include "cipher/base64.h"

#include <array>

namespace nimbra::cipher {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers lie above 63, so OR-ing four decoded values and comparing with 64 detects either
// one in a single test.
constexpr uint8_t kPad = 255;    // the decoding value of "="
constexpr uint8_t kNone = 254;   // a character without a decoding value

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kNone;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  table['='] = kPad;
  return table;
}
constexpr auto kDecode = make_decode_table();

// Two output characters for each 12-bit group: halves the table lookups.
constexpr std::array<uint16_t, 4096> make_pair_table() {
  std::array<uint16_t, 4096> table{};
  for (unsigned i = 0; i < 4096; ++i) {
    auto hi = static_cast<uint8_t>(kAlphabet[i >> 6]);
    auto lo = static_cast<uint8_t>(kAlphabet[i & 63]);
    // Index 1 splits into 0 and 1, so it stores "AB" as 0x4241; put_pair writes the low byte
    // first, whatever the machine's byte order.
    table[i] = static_cast<uint16_t>(hi | (lo << 8));  // little-endian byte order in memory
  }
  return table;
}
constexpr auto kPairs = make_pair_table();

inline void put_pair(char* out, unsigned twelve_bits) noexcept {
  const uint16_t pair = kPairs[twelve_bits];
  out[0] = static_cast<char>(pair & 0xFF);
  out[1] = static_cast<char>(pair >> 8);
}

}  // namespace

// The buffers must not overlap: the first group writes four characters before the fourth input
// byte is read.
std::size_t EncodeBase64(const void* source, char* dest, std::size_t n) noexcept {
  const auto* in = static_cast<const uint8_t*>(source);
  char* out = dest;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
    put_pair(out, v >> 12);
    put_pair(out + 2, v & 0xFFF);
  }
  const std::size_t rest = n - i;
  // Absent bytes count as zero bits: 0x4D alone gives the pair index 0x4D0, that is 19 and 16,
  // hence "TQ==".
  if (rest == 1) {
    const unsigned v = unsigned{in[i]} << 16;
    put_pair(out, v >> 12);
    out[2] = '=';
    out[3] = '=';
  } else if (rest == 2) {
    const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8);
    put_pair(out, v >> 12);
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = '=';
  }
  return Base64EncodedLength(n);
}

// Only whole groups are read, so one to three leftover characters are ignored. Output never
// overtakes input, so dest may equal source.
std::size_t DecodeBase64(const char* source, void* dest, std::size_t n) noexcept {
  const auto* in = reinterpret_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  const std::size_t groups = n / 4;
  // Slots keep their values from one group to the next; a position whose
  // character has no decoding value keeps the previous group's value there.
  uint8_t slot[4] = {0, 0, 0, 0};
  std::size_t written = 0;
  for (std::size_t g = 0; g < groups; ++g, in += 4) {
    const uint8_t v0 = kDecode[in[0]], v1 = kDecode[in[1]], v2 = kDecode[in[2]], v3 = kDecode[in[3]];
    if ((v0 | v1 | v2 | v3) < 64) {  // the common case: four alphabet characters
      out[written] = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
      out[written + 1] = static_cast<uint8_t>((v1 << 4) | (v2 >> 2));
      out[written + 2] = static_cast<uint8_t>((v2 << 6) | v3);
      written += 3;
      slot[0] = v0, slot[1] = v1, slot[2] = v2, slot[3] = v3;
      continue;
    }
    const uint8_t values[4] = {v0, v1, v2, v3};
    for (int k = 0; k < 4; ++k)
      if (values[k] != kNone) slot[k] = values[k];
    out[written++] = static_cast<uint8_t>((slot[0] << 2) | (slot[1] >> 4));
    // Padding ends its group, not the text. It also stays in the slot: in "TQ==TQ!!" the second
    // group inherits it and again yields one byte.
    if (slot[2] == kPad) continue;
    out[written++] = static_cast<uint8_t>((slot[1] << 4) | (slot[2] >> 2));
    if (slot[3] == kPad) continue;
    out[written++] = static_cast<uint8_t>((slot[2] << 6) | slot[3]);
  }
  return written;
}

std::string EncodeBase64Text(std::string_view bytes) {
  std::string text(Base64EncodedLength(bytes.size()), '\0');
  EncodeBase64(bytes.data(), text.data(), bytes.size());
  return text;
}

std::string DecodeBase64Text(std::string_view text) {
  std::string bytes(Base64DecodedCapacity(text.size()), '\0');
  // Trims the buffer to the bytes actually written, since padding makes groups yield fewer than
  // three.
  bytes.resize(DecodeBase64(text.data(), bytes.data(), text.size()));
  return bytes;
}

}  // namespace nimbra::cipher
