// Reads a small input file whole, for inputs that must be a regular file of
// bounded size (the key file). A FIFO, a device or a directory is refused
// without anything blocking on it, and a file above the size bound before it
// is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nimbra::platform {

struct SmallFile {
  enum class Status { ok, cannot_open, too_large, read_failed };
  Status status = Status::ok;
  int system_error = 0;  // the errno value behind cannot_open and read_failed
  std::vector<std::uint8_t> bytes;  // set only when status is ok
};

// `path` is the host's bytes of a path (in the ANSI code page on Windows).
// Anything but a regular file is cannot_open; more than `max_size` bytes is
// too_large, whatever the file claims its size is.
SmallFile read_small_regular_file(const std::string& path, std::size_t max_size);

namespace detail {

// What each system's reader shares once the file is open and checked.
SmallFile small_file_failure(SmallFile::Status status, int system_error);
// Reads to the end through `read_some` (the bytes it read into the buffer, 0
// at the end, -1 with errno set on failure). `size_hint` is the size the
// file claims; it may grow while it is read, and one byte beyond `max_size`
// tells a file that is too large.
SmallFile read_bounded(std::size_t size_hint, std::size_t max_size,
                       const std::function<std::ptrdiff_t(std::uint8_t*, std::size_t)>& read_some);

}  // namespace detail

}  // namespace nimbra::platform
