// The progress line of a batch on a terminal: a bar as wide as the terminal,
// redrawn in place ("\r"), with the count, the failures and an estimate of
// the time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace nimbra::cli {

// The line for a terminal of `columns` columns: exactly columns - 1
// characters, so that it never wraps and covers the line before it.
std::string progress_line(std::size_t done, std::size_t total, std::size_t failed, double elapsed_seconds,
                          std::size_t columns);

// The terminal's width: TIOCGWINSZ on fd, else COLUMNS, else 80.
std::size_t terminal_columns(int fd);

class ProgressBar {
 public:
  explicit ProgressBar(int fd);
  // Redraws, at most every 50 ms but always for the last one.
  void draw(std::size_t done, std::size_t total, std::size_t failed);
  // Ends the line, leaving the last state shown.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  int fd_;
  Clock::time_point start_, last_draw_;
  bool drawn_ = false;
};

}  // namespace nimbra::cli
