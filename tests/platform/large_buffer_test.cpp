#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace nimbra::platform {
namespace {

TEST(LargeBuffer, EveryByteHoldsWhatWasWrittenAtEverySize) {
  // Heap sizes, the first size with a mapping of its own, and sizes that
  // end inside a huge page.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(4u << 20) - 1}, std::size_t{4u << 20},
                                 std::size_t{(23u << 20) + 3}}) {
    LargeBuffer buffer(size);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer.size(), size);
    for (std::size_t i = 0; i < size; ++i) buffer.data()[i] = static_cast<char>(i * 31 + (i >> 12));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i) wrong += buffer.data()[i] != static_cast<char>(i * 31 + (i >> 12));
    EXPECT_EQ(wrong, 0u) << size;
  }
}

TEST(LargeBuffer, MovesLeaveTheSourceEmptyAndFreeTheTarget) {
  LargeBuffer a(8u << 20);
  a.data()[0] = 'a';
  char* const address = a.data();
  LargeBuffer b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.data(), address);
  LargeBuffer c(16);
  c = std::move(b);  // c's own 16 bytes are freed (LeakSanitizer would say otherwise)
  EXPECT_EQ(c.data(), address);
  EXPECT_EQ(c.data()[0], 'a');
  EXPECT_FALSE(b);
  c = LargeBuffer();
  EXPECT_FALSE(c);
}

}  // namespace
}  // namespace nimbra::platform
