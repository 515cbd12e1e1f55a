// Ctrl-C (SIGINT) and SIGTERM as a request to stop. While an InterruptScope
// lives, either signal only sets a flag (all a signal handler may safely do);
// the work checks the flag and stops at a point where nothing is left half
// done. Outside a scope the signals keep their usual action.
#pragma once

#include <csignal>

namespace nimbra::cli {

class InterruptScope {
 public:
  // With `restart_reads`, a read that the signal interrupts goes on (the
  // work checks the flag between steps); without, it fails with EINTR, so
  // that a read waiting at a terminal ends at once.
  explicit InterruptScope(bool restart_reads);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction saved_int_ {}, saved_term_ {};
};

// Whether a signal arrived while a scope lived (it stays set).
bool interrupt_requested() noexcept;

// Holds SIGINT and SIGTERM back on the calling thread while it lives, so that
// a step (writing and renaming an output) is never cut in half: a signal that
// arrives meanwhile takes effect when the step is over.
class InterruptsDeferred {
 public:
  InterruptsDeferred() noexcept;
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace nimbra::cli
