// An in-memory byte stream: a byte vector with a read/write position. Stands
// in for the seekable memory streams that the codecs and the export filters
// read from and write to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nimbra::platform {

struct MemoryStream {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;

  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> initial) : bytes(std::move(initial)) {}

  std::size_t size() const noexcept { return bytes.size(); }

  // Writes at the position, overwriting or extending, and moves past the data.
  void write(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    if (position > bytes.size()) bytes.resize(position);
    const std::size_t overlap = std::min(data.size(), bytes.size() - position);
    std::copy_n(data.begin(), overlap, bytes.begin() + static_cast<std::ptrdiff_t>(position));
    bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(overlap), data.end());
    position += data.size();
  }
  void write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  // Reads up to out.size() bytes from the position; returns how many were read.
  std::size_t read(std::span<std::uint8_t> out) noexcept {
    if (position >= bytes.size()) return 0;
    const std::size_t n = std::min(out.size(), bytes.size() - position);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, out.begin());
    position += n;
    return n;
  }

  // The bytes from the position to the end.
  std::span<const std::uint8_t> remaining() const noexcept {
    if (position >= bytes.size()) return {};
    return std::span(bytes).subspan(position);
  }
};

}  // namespace nimbra::platform
