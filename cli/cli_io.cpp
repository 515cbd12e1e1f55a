#include "cli_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "nimbra.h"

namespace nimbra::cli {
namespace {

std::string describe_errno() { return std::strerror(errno); }

std::string read_fd(int fd, const std::string& name) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CliError(kNoInput, "cannot read " + name + ": " + describe_errno());
    }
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

platform::SecretBytes read_secret_fd(int fd, const std::string& name) {
  platform::SecretBytes secret;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::secure_wipe(buffer, sizeof buffer);
      throw CliError(kNoInput, "cannot read " + name + ": " + describe_errno());
    }
    secret.insert(secret.end(), buffer, buffer + n);
  }
  platform::secure_wipe(buffer, sizeof buffer);
  keep_first_line(secret);
  return secret;
}

platform::SecretBytes prompt_password() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0)
    throw CliError(kUsageError,
                   "no password given: use --password-file FILE, --password-stdin or NIMBRA_KEY_PASSWORD");
  const char prompt[] = "Key password: ";
  (void)!::write(tty, prompt, sizeof prompt - 1);
  termios saved{};
  const bool is_terminal = ::tcgetattr(tty, &saved) == 0;
  if (is_terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  platform::SecretBytes secret;
  char c = 0;
  while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r') secret.push_back(c);
  c = 0;
  if (is_terminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
  (void)!::write(tty, "\n", 1);
  ::close(tty);
  return secret;
}

}  // namespace

std::string option_value(std::span<char* const> args, std::size_t& i, const char* option) {
  if (i + 1 >= args.size()) throw CliError(kUsageError, std::string(option) + " needs a value");
  return args[++i];
}

void drop_one_line_ending(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

std::string read_input(const std::string& path) {
  if (path == "-") return read_fd(STDIN_FILENO, "standard input");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CliError(kNoInput, "cannot open " + path + ": " + describe_errno());
  try {
    std::string data = read_fd(fd, path);
    ::close(fd);
    return data;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

void write_output(const std::string& path, std::string_view data, bool private_file) {
  int fd = STDOUT_FILENO;
  if (path != "-") {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0666);
    if (fd < 0) throw CliError(kCannotCreate, "cannot create " + path + ": " + describe_errno());
    if (private_file && ::fchmod(fd, 0600) != 0) {
      ::close(fd);
      throw CliError(kCannotCreate, "cannot restrict " + path + ": " + describe_errno());
    }
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string reason = describe_errno();
      if (fd != STDOUT_FILENO) ::close(fd);
      throw CliError(kCannotCreate, "cannot write " + path + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fd != STDOUT_FILENO && ::close(fd) != 0)
    throw CliError(kCannotCreate, "cannot write " + path + ": " + describe_errno());
}

platform::SecretBytes read_password(const std::optional<std::string>& file, bool from_stdin,
                                    const char* environment_variable) {
  if (file) {
    const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CliError(kNoInput, "cannot open " + *file + ": " + describe_errno());
    try {
      auto secret = read_secret_fd(fd, *file);
      ::close(fd);
      return secret;
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  if (from_stdin) return read_secret_fd(STDIN_FILENO, "standard input");
  if (const char* value = std::getenv(environment_variable)) return platform::make_secret(value);
  return prompt_password();
}

int report_exception(std::string_view what) {
  char* message = nullptr;
  GetExceptionMessage(&message);
  std::cerr << "nimbra: " << what << " failed: " << (message != nullptr && *message ? message : "unknown failure")
            << '\n';
  return kInternalError;
}

}  // namespace nimbra::cli
