// Reads from a picture's bytes, every one bounded by them: little-endian
// fields for the decoders of our own formats (the caller gives its own
// fallback or failure for a field that lies outside), and a read position for
// the libraries that pull their input through callbacks (giflib, libtiff).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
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

// A position in a span that reads move along: a read at the end delivers
// what is left (nothing there), and a seek outside the span fails and leaves
// the position where it was.
class MemoryReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> data) noexcept : data_(data) {}

  // Copies up to out.size() bytes from the position and moves past them;
  // returns how many.
  std::size_t read(std::span<std::uint8_t> out) noexcept {
    if (position_ >= data_.size()) return 0;
    const std::size_t n = std::min(out.size(), data_.size() - position_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, out.begin());
    position_ += n;
    return n;
  }

  // Moves to `offset` bytes past the start (SEEK_SET), the position
  // (SEEK_CUR) or the end (SEEK_END) and returns the new position; nullopt
  // when that lies beyond the end or the sum overflows.
  std::optional<std::uint64_t> seek(std::uint64_t offset, int whence) noexcept {
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = position_;
    if (whence == SEEK_END) base = data_.size();
    const std::uint64_t target = base + offset;
    if (target < base || target > data_.size()) return std::nullopt;
    position_ = static_cast<std::size_t>(target);
    return target;
  }

  std::size_t size() const noexcept { return data_.size(); }
  std::size_t position() const noexcept { return position_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace nimbra::picture
