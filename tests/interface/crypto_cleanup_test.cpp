// A host that cleans up the crypto library while a thread of its own still
// has a kept seal key (on Windows this is every exit after the main thread
// sealed, the clean-up running before the thread objects are released): the
// key must go during the clean-up, and nothing may reach the crypto
// library's memory once it is over. A binary of its own: after the clean-up
// no crypto call works in the process.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "abi_helpers.h"
#include "support/key_fixtures.h"

namespace {

std::atomic<bool> cleaned_up{false};
std::atomic<int> frees_after_cleanup{0};

void* plain_malloc(std::size_t n, const char*, int) { return std::malloc(n); }
void* plain_realloc(void* p, std::size_t n, const char*, int) { return std::realloc(p, n); }
void counted_free(void* p, const char*, int) {
  if (p != nullptr && cleaned_up) ++frees_after_cleanup;
  std::free(p);
}

// Before the crypto library's first allocation, which is the only time it
// takes them.
const bool counting = CRYPTO_set_mem_functions(plain_malloc, plain_realloc, counted_free) == 1;

}  // namespace

namespace nimbra::test {
namespace {

TEST(CryptoCleanup, FreesTheKeptKeyOfAThreadThatOutlivesIt) {
  ASSERT_TRUE(counting) << "the crypto library allocated before its memory functions could be set";
  const std::string pem = new_rsa_pem(1024);
  std::mutex mutex;
  std::condition_variable changed;
  bool sealed = false, may_end = false;
  int32_t code = -2;
  std::thread host_thread([&] {
    code = sign(pem, "|a|").code;
    // The crypto library's own state of this thread (its error queue) goes
    // now: after a clean-up nothing frees it, and the leak checker would see
    // it. The kept key stays, which is what the test is about.
    OPENSSL_thread_stop();
    std::unique_lock lock(mutex);
    sealed = true;
    changed.notify_all();
    changed.wait(lock, [&] { return may_end; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return sealed; });
  }
  OPENSSL_cleanup();
  cleaned_up = true;
  {
    const std::lock_guard lock(mutex);
    may_end = true;
  }
  changed.notify_all();
  host_thread.join();  // its thread objects are released here
  EXPECT_EQ(code, 0);
  EXPECT_EQ(frees_after_cleanup.load(), 0);
}

}  // namespace
}  // namespace nimbra::test
