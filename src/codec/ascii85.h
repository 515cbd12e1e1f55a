// ASCII base-85 as the PDF ASCII85Decode filter reads it: four bytes to five
// characters '!'..'u', "z" for four zero bytes, a CR LF after every 200-odd
// characters, "~>" at the end (no "<~" at the start).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/memory_stream.h"

namespace nimbra::codec {

std::string EncodeASCII85(std::span<const std::uint8_t> source);
// Empties the destination and encodes the whole source from position 0.
void EncodeASCII85(platform::MemoryStream& source, platform::MemoryStream& destination);

}  // namespace nimbra::codec
