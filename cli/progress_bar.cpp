#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace nimbra::cli {
namespace {

constexpr std::size_t kDefaultColumns = 80;

std::string two_digits(long long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string duration_text(double seconds) {
  const long long s = std::llround(seconds);
  if (s >= 3600) return std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
  return std::to_string(s / 60) + ":" + two_digits(s % 60);
}

void write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;  // a progress line is not worth a failure
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string progress_line(std::size_t done, std::size_t total, std::size_t failed, double elapsed_seconds,
                          std::size_t columns) {
  std::string text = " " + std::to_string(done) + "/" + std::to_string(total);
  if (failed != 0) text += ", " + std::to_string(failed) + " failed";
  if (done == total) {
    text += ", " + duration_text(elapsed_seconds);
  } else if (done == 0) {
    text += ", --:-- left";
  } else {
    text += ", " + duration_text(elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done)) +
            " left";
  }
  const std::size_t width = columns > 1 ? columns - 1 : 0;
  constexpr std::size_t kNarrowestBar = 5;
  if (text.size() + 2 + kNarrowestBar > width) {
    text.erase(0, 1);
    text.resize(width, ' ');
    return text;
  }
  const std::size_t bar = width - text.size() - 2;
  const std::size_t filled = total == 0 ? bar : bar * done / total;
  return "[" + std::string(filled, '#') + std::string(bar - filled, '-') + "]" + text;
}

std::size_t terminal_columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const std::string_view text(columns);
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error == std::errc{} && end == text.data() + text.size() && n > 0 && n < 10000) return n;
  }
  return kDefaultColumns;
}

ProgressBar::ProgressBar(int fd) : fd_(fd), start_(Clock::now()) {}

void ProgressBar::draw(std::size_t done, std::size_t total, std::size_t failed) {
  const auto now = Clock::now();
  if (drawn_ && done != total && now - last_draw_ < std::chrono::milliseconds(50)) return;
  drawn_ = true;
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  write_text(fd_, "\r" + progress_line(done, total, failed, elapsed, terminal_columns(fd_)));
}

void ProgressBar::finish() {
  if (drawn_) write_text(fd_, "\n");
  drawn_ = false;
}

}  // namespace nimbra::cli
