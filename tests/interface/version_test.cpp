#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "nimbra.h"

namespace nimbra::test {
namespace {

// A static text, unlike the result slots: one address on every call and thread.
TEST(NimbraVersion, IsTheHeadersVersionInOneStaticText) {
  const char* version = NimbraVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, NIMBRA_VERSION_STRING);
  EXPECT_EQ(std::to_string(NIMBRA_VERSION_MAJOR) + "." + std::to_string(NIMBRA_VERSION_MINOR) + "." +
                std::to_string(NIMBRA_VERSION_PATCH),
            NIMBRA_VERSION_STRING);
  const char* other_thread = nullptr;
  std::thread([&] { other_thread = NimbraVersion(); }).join();
  EXPECT_EQ(other_thread, version);
  EXPECT_EQ(NimbraVersion(), version);
}

}  // namespace
}  // namespace nimbra::test
