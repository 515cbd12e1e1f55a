#include "platform/small_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nimbra::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

SmallFile failure(SmallFile::Status status, int system_error) {
  SmallFile result;
  result.status = status;
  result.system_error = system_error;
  return result;
}

int not_regular_error(mode_t mode) noexcept { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

SmallFile read_small_regular_file(const std::string& path, std::size_t max_size) {
  // Looked at before it is opened, so that no device is opened at all; the
  // name may be replaced in between, so the open cannot block (O_NONBLOCK)
  // and what was opened is looked at again.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failure(SmallFile::Status::cannot_open, errno);
  if (!S_ISREG(info.st_mode)) return failure(SmallFile::Status::cannot_open, not_regular_error(info.st_mode));

  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return failure(SmallFile::Status::cannot_open, errno);
  if (::fstat(file.get(), &info) != 0) return failure(SmallFile::Status::cannot_open, errno);
  if (!S_ISREG(info.st_mode)) return failure(SmallFile::Status::cannot_open, not_regular_error(info.st_mode));
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_size)
    return failure(SmallFile::Status::too_large, 0);

  // The size is only a hint: the file may grow while it is read. One byte
  // beyond the bound tells a file that is too large.
  SmallFile result;
  result.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == result.bytes.size()) {
      if (done > max_size) return failure(SmallFile::Status::too_large, 0);
      result.bytes.resize(max_size + 1);
    }
    const ssize_t n = ::read(file.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(SmallFile::Status::read_failed, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  result.bytes.resize(done);
  return result;
}

}  // namespace nimbra::platform
