#include "platform/small_regular_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/code_page.h"

namespace nimbra::platform {

using detail::small_file_failure;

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

}  // namespace

SmallFile read_small_regular_file(const std::string& path, std::size_t max_size) {
  // The host's path is text in its ANSI code page, whatever the system's is.
  const std::u16string text = ansi_code_page().to_utf16(path);
  const std::wstring wide(text.begin(), text.end());
  // Opening a pipe's client end or a device does not wait; reading from it
  // could, so only a disk file is read.
  const Descriptor file(::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
  if (file.get() < 0) return small_file_failure(SmallFile::Status::cannot_open, errno);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
  struct _stat64 info {};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK || ::_fstat64(file.get(), &info) != 0 ||
      (info.st_mode & _S_IFMT) != _S_IFREG)
    return small_file_failure(SmallFile::Status::cannot_open, EINVAL);
  // Compared before any narrowing: size_t has 32 bits here.
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_size)
    return small_file_failure(SmallFile::Status::too_large, 0);

  return detail::read_bounded(static_cast<std::size_t>(info.st_size), max_size,
                              [&](std::uint8_t* buffer, std::size_t size) -> std::ptrdiff_t {
                                const unsigned chunk = size > 0x10000000u ? 0x10000000u : static_cast<unsigned>(size);
                                return ::_read(file.get(), buffer, chunk);
                              });
}

}  // namespace nimbra::platform
