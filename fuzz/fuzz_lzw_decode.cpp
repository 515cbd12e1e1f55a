// LZWDecode on arbitrary bytes: it either stops at an end-of-data code or
// fails with one of its two messages, never reads or writes out of bounds.
// The same bytes as plain data must round-trip through LZWEncode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "codec/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nimbra::codec;
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> decoded;
  try {
    LZWDecode(input, decoded);
  } catch (const std::runtime_error& e) {
    if (std::strcmp(e.what(), "LZWDecode: End of stream") != 0 &&
        std::strcmp(e.what(), "LZWDecode: code>=idxCodeTable") != 0)
      std::abort();
  }
  // Each code of at least 9 bits yields at most 4096 bytes.
  if (decoded.size() > (size * 8 / 9 + 1) * 4096) std::abort();

  const std::vector<std::uint8_t> encoded = LZWEncode(input);
  std::vector<std::uint8_t> round_trip;
  LZWDecode(encoded, round_trip);
  if (round_trip.size() != size || (size > 0 && std::memcmp(round_trip.data(), data, size) != 0)) std::abort();
  return 0;
}
