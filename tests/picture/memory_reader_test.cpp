// The bounded reader that giflib and libtiff pull a picture's bytes through:
// reads at the end deliver what is left and no more, and seeks outside the
// bytes fail without moving.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "picture/byte_reader.h"

namespace nimbra::test {
namespace {

using picture::MemoryReader;

constexpr std::array<std::uint8_t, 6> kBytes{'a', 'b', 'c', 'd', 'e', 'f'};

// Reads `n` bytes into a buffer of 8 filled with '-'; the buffer as text.
std::string read_into_dashes(MemoryReader& reader, std::size_t n, std::size_t& got) {
  std::array<std::uint8_t, 8> out;
  out.fill('-');
  got = reader.read(std::span(out).first(n));
  return {out.begin(), out.end()};
}

TEST(MemoryReader, ReadsStopAtTheEnd) {
  MemoryReader reader(kBytes);
  std::size_t got = 0;
  EXPECT_EQ(read_into_dashes(reader, 4, got), "abcd----");
  EXPECT_EQ(got, 4U);
  // A read across the end is short, and writes only what it delivers.
  EXPECT_EQ(read_into_dashes(reader, 8, got), "ef------");
  EXPECT_EQ(got, 2U);
  EXPECT_EQ(reader.position(), 6U);
  EXPECT_EQ(read_into_dashes(reader, 8, got), "--------");
  EXPECT_EQ(got, 0U);
  EXPECT_EQ(read_into_dashes(reader, 0, got), "--------");
  EXPECT_EQ(got, 0U);

  MemoryReader empty(std::span<const std::uint8_t>{});
  EXPECT_EQ(read_into_dashes(empty, 8, got), "--------");
  EXPECT_EQ(got, 0U);
}

TEST(MemoryReader, SeeksInsideMoveAndSeeksOutsideFail) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t offset;
    int whence;
    std::optional<std::uint64_t> result;  // from position 2
  } cases[] = {
      {0, SEEK_SET, 0},
      {6, SEEK_SET, 6},
      {7, SEEK_SET, std::nullopt},
      {3, SEEK_CUR, 5},
      {4, SEEK_CUR, 6},
      {5, SEEK_CUR, std::nullopt},
      {0, SEEK_END, 6},
      {1, SEEK_END, std::nullopt},
      {kMax, SEEK_CUR, std::nullopt},      // would wrap round to 1
      {kMax - 4, SEEK_END, std::nullopt},  // would wrap round to 1
  };
  for (const auto& c : cases) {
    MemoryReader reader(kBytes);
    ASSERT_EQ(reader.seek(2, SEEK_SET), 2U);
    EXPECT_EQ(reader.seek(c.offset, c.whence), c.result) << c.offset << " from " << c.whence;
    EXPECT_EQ(reader.position(), c.result.value_or(2)) << c.offset << " from " << c.whence;
  }
  // Reading goes on from where a seek left it.
  MemoryReader reader(kBytes);
  ASSERT_EQ(reader.seek(4, SEEK_SET), 4U);
  std::size_t got = 0;
  EXPECT_EQ(read_into_dashes(reader, 4, got), "ef------");
  EXPECT_EQ(reader.size(), 6U);
}

}  // namespace
}  // namespace nimbra::test
