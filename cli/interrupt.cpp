#include "interrupt.h"

#include <pthread.h>

#include <atomic>

namespace nimbra::cli {
namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_interrupt(int) { g_interrupted.store(true, std::memory_order_relaxed); }

sigset_t interrupt_signals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

InterruptScope::InterruptScope(bool restart_reads) {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_mask = interrupt_signals();
  action.sa_flags = restart_reads ? SA_RESTART : 0;
  sigaction(SIGINT, &action, &saved_int_);
  sigaction(SIGTERM, &action, &saved_term_);
}

InterruptScope::~InterruptScope() {
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGTERM, &saved_term_, nullptr);
}

bool interrupt_requested() noexcept { return g_interrupted.load(std::memory_order_relaxed); }

InterruptsDeferred::InterruptsDeferred() noexcept {
  const sigset_t set = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

InterruptsDeferred::~InterruptsDeferred() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace nimbra::cli
