// A FIFO that nobody writes to, for checks that an input is refused without
// waiting for a writer. Should a reader open it all the same, a watcher opens
// the writing end and closes it again, so that the reader sees an empty input
// and the test fails instead of hanging.
#pragma once

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace nimbra::test {

class UnwrittenFifo {
 public:
  explicit UnwrittenFifo(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path_);
    watcher_ = std::thread([this] {
      while (!stop_) {
        // Succeeds only while a reader has the FIFO open.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          opened_ = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~UnwrittenFifo() {
    stop_ = true;
    watcher_.join();
  }
  UnwrittenFifo(const UnwrittenFifo&) = delete;
  UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

  const std::string& path() const noexcept { return path_; }
  // Whether anything had the FIFO open for reading.
  bool opened() const noexcept { return opened_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false}, opened_{false};
  std::thread watcher_;
};

}  // namespace nimbra::test

#endif
