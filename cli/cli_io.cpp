#include "cli_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "interrupt.h"
#include "json_text.h"
#include "nimbra.h"
#include "output_file.h"
#include "platform/code_page.h"
#include "platform/settings.h"

namespace nimbra::cli {
namespace {

std::string describe_errno() { return std::strerror(errno); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string size_text(std::size_t bytes) {
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

CliError too_large(const std::string& name, const InputLimit& limit) {
  return CliError(kNoInput, "cannot read " + name + ": larger than " + size_text(limit.bytes) + ", the limit for " +
                                std::string(limit.what));
}

CliError interrupted() { return CliError(kInterrupted, "interrupted"); }

// Wipes a stack buffer when it goes out of scope: inputs include PEM keys,
// whose text must not stay behind in dead stack memory.
class WipedOnExit {
 public:
  WipedOnExit(void* data, std::size_t size) noexcept : data_(data), size_(size) {}
  ~WipedOnExit() { platform::secure_wipe(data_, size_); }
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;

 private:
  void* data_;
  std::size_t size_;
};

std::string read_fd(int fd, const std::string& name, const InputLimit& limit, std::size_t expected = 0) {
  std::string data;
  // One byte more, so that the read that finds the end needs no new buffer.
  if (expected != 0) data.reserve(expected + 1);
  char buffer[65536];
  const WipedOnExit wiped(buffer, sizeof buffer);
  for (;;) {
    if (interrupt_requested()) throw interrupted();
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal ends a read that waits (a FIFO, a stalled pipe): the check
      // above then ends the input once an interrupt was requested.
      if (errno == EINTR) continue;
      throw CliError(kNoInput, "cannot read " + name + ": " + describe_errno());
    }
    if (static_cast<std::size_t>(n) > limit.bytes - data.size()) throw too_large(name, limit);
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// The first line, without its line ending.
void keep_first_line(platform::SecretBytes& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      platform::secure_wipe(text.data() + i, text.size() - i);
      text.resize(i);
      return;
    }
  }
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Reads up to the end of the first line: the rest is not the password, and
// an input without one ends at the limit.
platform::SecretBytes read_secret_fd(int fd, const std::string& name) {
  platform::SecretBytes secret;
  char buffer[256];
  for (bool line_ended = false; !line_ended && secret.size() <= kPasswordLimit.bytes;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::secure_wipe(buffer, sizeof buffer);
      throw CliError(kNoInput, "cannot read " + name + ": " + describe_errno());
    }
    line_ended = std::any_of(buffer, buffer + n, is_line_end);
    secret.insert(secret.end(), buffer, buffer + n);
  }
  platform::secure_wipe(buffer, sizeof buffer);
  keep_first_line(secret);
  if (std::string_view(secret.data(), secret.size()).starts_with(kByteOrderMark))
    secret.erase(secret.begin(), secret.begin() + static_cast<std::ptrdiff_t>(kByteOrderMark.size()));
  if (secret.size() > kPasswordLimit.bytes) throw too_large(name, kPasswordLimit);
  return secret;
}

int open_terminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

platform::SecretBytes prompt_password(const std::string& key) {
  const int tty = open_terminal();
  if (tty < 0)
    throw CliError(kUsageError, "no password given for " + shown_path(key) +
                                    ": use --password-file FILE, --password-stdin or NIMBRA_KEY_PASSWORD");
  const std::string prompt = "Password of " + shown_path(key) + ": ";
  (void)!::write(tty, prompt.data(), prompt.size());
  termios saved{};
  const bool is_terminal = ::tcgetattr(tty, &saved) == 0;
  if (is_terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  platform::SecretBytes secret;
  {
    // Ctrl-C ends the read (EINTR) instead of the process, so that the echo
    // is always switched back on.
    const InterruptScope interrupts(false);
    char c = 0;
    while (secret.size() <= kPasswordLimit.bytes && !interrupt_requested() && ::read(tty, &c, 1) == 1 &&
           !is_line_end(c))
      secret.push_back(c);
    c = 0;
  }
  if (is_terminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
  (void)!::write(tty, "\n", 1);
  ::close(tty);
  if (interrupt_requested()) throw CliError(kInterrupted, "interrupted");
  if (secret.size() > kPasswordLimit.bytes) throw too_large("the terminal", kPasswordLimit);
  return secret;
}

}  // namespace

void drop_one_line_ending(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

std::string shown_path(std::string_view path) {
  if (path == "-") return "standard input";
  return "\"" + printable_text(path) + "\"";
}

void drop_byte_order_mark(std::string& text) {
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
}

namespace {

// The file opened for reading; a folder refused.
int open_input(const std::string& path) {
  int fd = -1;
  do {
    if (interrupt_requested()) throw interrupted();
    // Opening a FIFO waits for its writer; a signal ends the wait.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw CliError(kNoInput, "cannot open " + shown_path(path) + ": " + describe_errno());
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw CliError(kNoInput, shown_path(path) + " is a folder; give a file");
  }
  return fd;
}

}  // namespace

void check_input_file(const std::string& path) { ::close(open_input(path)); }

std::string read_input(const std::string& path, const InputLimit& limit) {
  if (path == "-") return read_fd(STDIN_FILENO, "standard input", limit);
  const int fd = open_input(path);
  try {
    // A file's size known, its text is read into one buffer, not grown into it.
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) <= limit.bytes)
      expected = static_cast<std::size_t>(info.st_size);
    std::string data = read_fd(fd, shown_path(path), limit, expected);
    ::close(fd);
    return data;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

void write_output(const std::string& path, std::string_view data, bool private_file) {
  if (path == "-") {
    write_all(STDOUT_FILENO, data, "standard output");
  } else {
    replace_file(path, data, private_file);
  }
}

platform::SecretBytes read_password(const std::optional<std::string>& file, bool from_stdin,
                                    const std::string& key) {
  if (file) {
    const int fd = open_input(*file);
    try {
      auto secret = read_secret_fd(fd, shown_path(*file));
      ::close(fd);
      return secret;
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  if (from_stdin) return read_secret_fd(STDIN_FILENO, "standard input");
  if (const auto& setting = platform::key_password_setting()) return *setting;
  return prompt_password(key);
}

bool have_password_source(const std::optional<std::string>& file, bool from_stdin) {
  if (file || from_stdin || platform::key_password_setting()) return true;
  const int tty = open_terminal();
  if (tty < 0) return false;
  ::close(tty);
  return true;
}

void take_ansi_option(const std::optional<std::string>& code_page, bool& ansi) {
  ansi = true;
  if (!code_page) return;
  const auto number = platform::parse_integer(*code_page);
  if (!number || *number <= 0 || *number > INT32_MAX || SetAnsiCodePage(static_cast<int32_t>(*number)) != 0)
    throw CliError(kUsageError, "--ansi=" + *code_page + ": not a Windows code page this tool can convert");
  // The invoice is laid out, and text files read, by the core this tool links
  // beside the library: its choice of page is its own, and must be made too.
  platform::set_ansi_code_page(static_cast<int>(*number));
}

int report_exception(std::string_view what) {
  char* message = nullptr;
  GetExceptionMessage(&message);
  std::cerr << "nimbra: " << what << " failed: " << printable_text(message != nullptr && *message ? message : "unknown failure")
            << '\n';
  return kInternalError;
}

}  // namespace nimbra::cli
