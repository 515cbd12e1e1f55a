// Little-endian reads from a byte span for the decoders of our own formats.
// Every read is checked against the span: the caller gives its own fallback
// or failure for a field that lies outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nimbra::picture {

inline bool has_bytes(std::span<const std::uint8_t> data, std::size_t at, std::size_t n) noexcept {
  return at <= data.size() && n <= data.size() - at;
}
// Callers check has_bytes first.
inline std::uint16_t le16(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}
inline std::uint32_t le32(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
         (static_cast<std::uint32_t>(data[at + 2]) << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
}
inline std::int16_t sle16(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return static_cast<std::int16_t>(le16(data, at));
}
inline std::int32_t sle32(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return static_cast<std::int32_t>(le32(data, at));
}

}  // namespace nimbra::picture
