#include "platform/small_regular_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/code_page.h"

namespace nimbra::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::_close(fd_);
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

}  // namespace

SmallFile read_small_regular_file(const std::string& path, std::size_t max_size) {
  // The host's path is text in its ANSI code page, whatever the system's is.
  const std::u16string text = ansi_code_page().to_utf16(path);
  const std::wstring wide(text.begin(), text.end());
  // Opening a pipe's client end or a device does not wait; reading from it
  // could, so only a disk file is read.
  const Descriptor file(::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
  if (file.get() < 0) return failure(SmallFile::Status::cannot_open, errno);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
  struct _stat64 info {};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK || ::_fstat64(file.get(), &info) != 0 ||
      (info.st_mode & _S_IFMT) != _S_IFREG)
    return failure(SmallFile::Status::cannot_open, EINVAL);
  // Compared before any narrowing: size_t has 32 bits here.
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_size)
    return failure(SmallFile::Status::too_large, 0);

  SmallFile result;
  result.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == result.bytes.size()) {
      if (done > max_size) return failure(SmallFile::Status::too_large, 0);
      result.bytes.resize(max_size + 1);
    }
    const std::size_t want = result.bytes.size() - done;
    const unsigned chunk = want > 0x10000000u ? 0x10000000u : static_cast<unsigned>(want);
    const int n = ::_read(file.get(), result.bytes.data() + done, chunk);
    if (n == 0) break;
    if (n < 0) return failure(SmallFile::Status::read_failed, errno);
    done += static_cast<std::size_t>(n);
  }
  result.bytes.resize(done);
  return result;
}

}  // namespace nimbra::platform
