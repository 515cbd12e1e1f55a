#include "codec/base64.h"

#include <array>
#include <cstring>

namespace nimbra::codec {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

// One table per position of a group, holding the character's 6 bits already
// shifted into place; any character outside the alphabet (and "=") sets bit
// 31, so one OR tells whether a group is plain.
constexpr uint32_t kOutside = 0x80000000u;
constexpr std::array<uint32_t, 256> make_shifted_table(int shift) {
  std::array<uint32_t, 256> table{};
  for (auto& v : table) v = kOutside;
  for (uint32_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i << shift;
  return table;
}
constexpr auto kShift18 = make_shifted_table(18);
constexpr auto kShift12 = make_shifted_table(12);
constexpr auto kShift6 = make_shifted_table(6);
constexpr auto kShift0 = make_shifted_table(0);

}  // namespace

std::size_t EncodeBase64(const void* source, char* dest, std::size_t n) noexcept {
  const auto* in = static_cast<const uint8_t*>(source);
  char* out = dest;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
    const uint32_t four = static_cast<uint32_t>(kPairs[v >> 12]) | (static_cast<uint32_t>(kPairs[v & 0xFFF]) << 16);
    std::memcpy(out, &four, 4);  // the pair table is laid out for little-endian stores
  }
  const std::size_t rest = n - i;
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
  return base64_encoded_length(n);
}

std::size_t DecodeBase64(const char* source, void* dest, std::size_t n) noexcept {
  const auto* in = reinterpret_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  const std::size_t groups = n / 4;
  // Slots keep their values from one group to the next; a position whose
  // character has no decoding value keeps the previous group's value there.
  uint8_t slot[4] = {0, 0, 0, 0};
  std::size_t written = 0;
  const uint8_t* last_plain = nullptr;
  std::size_t g = 0;
  // Two plain groups at a time while a third follows (room for the spare
  // bytes of the 8-byte store).
  for (; g + 2 < groups; g += 2, in += 8) {
    const uint32_t a = kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
    const uint32_t b = kShift18[in[4]] | kShift12[in[5]] | kShift6[in[6]] | kShift0[in[7]];
    if (((a | b) & kOutside) != 0) break;
    const uint64_t six = (static_cast<uint64_t>(a) << 40) | (static_cast<uint64_t>(b) << 16);
    const uint64_t be = __builtin_bswap64(six);
    std::memcpy(out + written, &be, 8);
    written += 6;
    last_plain = in + 4;
  }
  for (; g < groups; ++g, in += 4) {
    const uint32_t bits = kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
    if ((bits & kOutside) == 0) {  // the common case: four alphabet characters
      if (g + 1 < groups) {
        // Room for a fourth byte: the next group writes at least one byte there.
        const uint32_t be = __builtin_bswap32(bits << 8);
        std::memcpy(out + written, &be, 4);
      } else {
        out[written] = static_cast<uint8_t>(bits >> 16);
        out[written + 1] = static_cast<uint8_t>(bits >> 8);
        out[written + 2] = static_cast<uint8_t>(bits);
      }
      written += 3;
      last_plain = in;
      continue;
    }
    // The slots are brought up to date lazily: a plain group sets all four.
    if (last_plain != nullptr) {
      for (int k = 0; k < 4; ++k) slot[k] = kDecode[last_plain[k]];
      last_plain = nullptr;
    }
    const uint8_t values[4] = {kDecode[in[0]], kDecode[in[1]], kDecode[in[2]], kDecode[in[3]]};
    for (int k = 0; k < 4; ++k)
      if (values[k] != kNone) slot[k] = values[k];
    out[written++] = static_cast<uint8_t>((slot[0] << 2) | (slot[1] >> 4));
    if (slot[2] == kPad) continue;
    out[written++] = static_cast<uint8_t>((slot[1] << 4) | (slot[2] >> 2));
    if (slot[3] == kPad) continue;
    out[written++] = static_cast<uint8_t>((slot[2] << 6) | slot[3]);
  }
  return written;
}

std::string EncodeBase64Text(std::string_view bytes) {
  std::string text(base64_encoded_length(bytes.size()), '\0');
  EncodeBase64(bytes.data(), text.data(), bytes.size());
  return text;
}

std::string DecodeBase64Text(std::string_view text) {
  std::string bytes(base64_decoded_capacity(text.size()), '\0');
  bytes.resize(DecodeBase64(text.data(), bytes.data(), text.size()));
  return bytes;
}

std::optional<std::string> decode_strict_base64(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  const std::size_t n = compact.size();
  if (n % 4 != 0) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t value = kDecode[static_cast<uint8_t>(compact[i])];
    if (value == kNone) return std::nullopt;
    // "=" may end the text, or stand before a last "=".
    if (value == kPad && i + 1 < n && (i + 2 < n || compact[n - 1] != '=')) return std::nullopt;
  }
  return DecodeBase64Text(compact);
}

}  // namespace nimbra::codec
