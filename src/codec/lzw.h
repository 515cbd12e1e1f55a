// LZW in the format of the PDF LZWDecode filter with its default parameters
// (EarlyChange 1, no predictor): codes 0-255 are bytes, 256 clears the table,
// 257 ends the data, 258-4095 are learned; 9 to 12 bits, most significant bit
// first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/memory_stream.h"

namespace nimbra::codec {

// Greedy longest-match LZW: a clear code, the parse, a clear code each time the
// table fills while input remains, the end-of-data code. Reads the whole
// source from position 0 and writes at the destination's position.
void LZWEncode(platform::MemoryStream& source, platform::MemoryStream& destination);
std::vector<std::uint8_t> LZWEncode(std::span<const std::uint8_t> source);

// Decodes up to the end-of-data code (bytes after it are not read). Throws
// std::runtime_error with "LZWDecode: End of stream" when the source ends
// first and "LZWDecode: code>=idxCodeTable" for a code the table does not hold
// yet (or any data code once the table is full); the bytes decoded before the
// failure are in the destination either way.
void LZWDecode(platform::MemoryStream& source, platform::MemoryStream& destination);
// Appends to `out`, also when it throws.
void LZWDecode(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out);

}  // namespace nimbra::codec
