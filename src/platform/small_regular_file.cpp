/*
 * Reads a source to its end into memory under a size bound, through a callback that hides the
 * system's read call. A failure returns a fresh result, so bytes already read are dropped.
 */
#include "platform/small_regular_file.h"

#include <cerrno>

namespace nimbra::platform::detail {

SmallFile small_file_failure(SmallFile::Status status, int system_error) {
  SmallFile result;
  result.status = status;
  result.system_error = system_error;
  return result;
}

SmallFile read_bounded(std::size_t size_hint, std::size_t max_size,
                       const std::function<std::ptrdiff_t(std::uint8_t*, std::size_t)>& read_some) {
  SmallFile result;
  // With a hint of 10 the buffer has 11 bytes, so the read that finds the end needs no growth.
  result.bytes.resize(size_hint + 1);
  std::size_t done = 0;
  for (;;) {
    // A full buffer must grow first: a zero-length read would look like the end.
    if (done == result.bytes.size()) {
      if (done > max_size) return small_file_failure(SmallFile::Status::too_large, 0);
      result.bytes.resize(max_size + 1);
    }
    const std::ptrdiff_t n = read_some(result.bytes.data() + done, result.bytes.size() - done);
    if (n == 0) break;
    if (n < 0) return small_file_failure(SmallFile::Status::read_failed, errno);
    done += static_cast<std::size_t>(n);
  }
  result.bytes.resize(done);
  return result;
}

}  // namespace nimbra::platform::detail
