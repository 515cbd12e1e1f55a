#include <gtest/gtest.h>

#include "abi_helpers.h"
#include "support/key_fixtures.h"

namespace nimbra::test {
namespace {

// nimbra.dll carries its own copy of the crypto library, linked in: errors a
// host queues in its own copy never reach the DLL's queue, so the tests that
// queue errors from outside run only where the library is shared.
#if defined(_WIN32)
#define NIMBRA_SKIP_UNLESS_SHARED_CRYPTO() GTEST_SKIP() << "the DLL's crypto error queue is its own"
#else
#define NIMBRA_SKIP_UNLESS_SHARED_CRYPTO() static_cast<void>(0)
#endif

TEST(GetError, CodesOutsideTheTableGiveTheEmptyText) {
  for (int32_t code : {0, -1, 12, 1000, INT32_MIN}) {
    char* message = nullptr;
    GetError(code, &message);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "");
  }
}

TEST(GetError, ConstantWarningsLeaveTheQueueAlone) {
  NIMBRA_SKIP_UNLESS_SHARED_CRYPTO();
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 42);
  const std::pair<int32_t, const char*> cases[] = {
      {6, "Warning: broken key encoding: \r\nNo Octet String in PrivateKey."},
      {7, "Warning: broken key encoding: \r\nDSA parameters included in PrivateKey."},
      {8, "Warning: broken key encoding: \r\nDSA public key include in PrivateKey."},
      {9, "Warning: broken key encoding: \r\nUnknown broken type."},
      {10, "Error get decode data."},
  };
  for (const auto& [code, text] : cases) {
    char* first = nullptr;
    char* second = nullptr;
    GetError(code, &first);
    GetError(code, &second);
    EXPECT_STREQ(first, text);
    EXPECT_EQ(first, second);  // the same constant both times
  }
  EXPECT_NE(ERR_peek_error(), 0u);
  ERR_clear_error();
}

TEST(GetError, AppendsQueuedErrorsOldestFirst) {
  NIMBRA_SKIP_UNLESS_SHARED_CRYPTO();
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 1);
  const unsigned long first = ERR_peek_last_error();
  ERR_raise(ERR_LIB_USER, 2);
  const unsigned long second = ERR_peek_last_error();
  EXPECT_EQ(get_error(3), "Error reading key.\r\n" + crypto_error_text(first));
  EXPECT_EQ(get_error(3), "Error reading key.\r\n" + crypto_error_text(second));
  EXPECT_EQ(get_error(3), "Error reading key.\r\n" + crypto_error_text(0));  // queue now empty
}

TEST(GetError, EveryCodeWithCryptoTextTakesOneEntry) {
  NIMBRA_SKIP_UNLESS_SHARED_CRYPTO();
  const std::pair<int32_t, std::string> cases[] = {
      {1, "Can't open input file.\r\n"},  {2, "Can't open output file.\r\n"}, {3, "Error reading key.\r\n"},
      {4, "Error decrypting key.\r\n"},   {5, "Error converting key.\r\n"},   {11, "Can't open output memory.\r\n"},
  };
  for (const auto& [code, text] : cases) {
    ERR_clear_error();
    ERR_raise(ERR_LIB_USER, 7);
    const unsigned long queued = ERR_peek_error();
    EXPECT_EQ(get_error(code), text + crypto_error_text(queued));
    EXPECT_EQ(ERR_peek_error(), 0u);
  }
}

TEST(GetError, FailedSignatureLeavesItsErrorsForLaterCalls) {
  ERR_clear_error();
  const Signing s = sign("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "|a|");
  ASSERT_EQ(s.code, 3);
#if defined(_WIN32)
  // Only the DLL sees its queue: the oldest entry is a real error, then the
  // one after it, until the queue is empty.
  const std::string empty = "Error reading key.\r\n" + crypto_error_text(0);
  const std::string first = get_error(3);
  EXPECT_EQ(first.rfind("Error reading key.\r\nerror:", 0), 0u) << first;
  EXPECT_NE(first, empty);
  for (int i = 0; i < 16 && get_error(3) != empty; ++i) {
  }
  EXPECT_EQ(get_error(3), empty);
  return;
#endif
  ASSERT_NE(ERR_peek_error(), 0u);
  const unsigned long oldest = ERR_peek_error();
  EXPECT_EQ(get_error(3), "Error reading key.\r\n" + crypto_error_text(oldest));
  ERR_clear_error();
}

TEST(GetExceptionMessage, IsEmptyAfterANormalCall) {
  get_error(3);
  EXPECT_EQ(exception_message(), "");
}

}  // namespace
}  // namespace nimbra::test
