/*
 * Opens a path only if it names a regular file, checks type and size on the open descriptor, then
 * lets read_bounded collect the bytes. Descriptor closes the file on every return path.
 */
#include "platform/small_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nimbra::platform {

using detail::small_file_failure;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, since two owners would close the same descriptor twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// stat succeeded when this is needed, so errno says nothing and a fitting value is chosen from the
// file type.
int not_regular_error(mode_t mode) noexcept { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

SmallFile read_small_regular_file(const std::string& path, std::size_t max_size) {
  // Looked at before it is opened, so that no device is opened at all; the
  // name may be replaced in between, so the open cannot block (O_NONBLOCK)
  // and what was opened is looked at again.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return small_file_failure(SmallFile::Status::cannot_open, errno);
  if (!S_ISREG(info.st_mode)) return small_file_failure(SmallFile::Status::cannot_open, not_regular_error(info.st_mode));

  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started by exec.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return small_file_failure(SmallFile::Status::cannot_open, errno);
  if (::fstat(file.get(), &info) != 0) return small_file_failure(SmallFile::Status::cannot_open, errno);
  if (!S_ISREG(info.st_mode)) return small_file_failure(SmallFile::Status::cannot_open, not_regular_error(info.st_mode));
  // The sign is tested first, because a negative size would turn into a huge unsigned number.
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_size)
    return small_file_failure(SmallFile::Status::too_large, 0);

  return detail::read_bounded(static_cast<std::size_t>(info.st_size), max_size,
                              [&](std::uint8_t* buffer, std::size_t size) -> std::ptrdiff_t {
                                for (;;) {
                                  const ssize_t n = ::read(file.get(), buffer, size);
                                  // A read interrupted by a signal is repeated; other failures
                                  // pass on as -1 with errno intact for read_bounded.
                                  if (n >= 0 || errno != EINTR) return n;
                                }
                              });
}

}  // namespace nimbra::platform
