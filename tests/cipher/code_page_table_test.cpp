#include "cipher/code_page_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace nimbra::cipher {
namespace {

// The tables must give exactly what the platform conversion gives.
class CodePageTableTest : public ::testing::TestWithParam<int> {};

TEST_P(CodePageTableTest, AgreesWithThePlatformConversion) {
  const platform::CodePage page(GetParam());
  const CodePageTable table(page);

  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    ASSERT_EQ(table.to_utf16(byte), page.to_utf16(byte)) << "byte " << b;
    all_bytes += byte;
  }
  EXPECT_EQ(table.to_utf16(all_bytes), page.to_utf16(all_bytes));
  EXPECT_EQ(table.to_utf16("plain ASCII text"), u"plain ASCII text");

  // Every BMP code unit alone (best fit, default character, surrogates).
  for (char32_t c = 0; c < 0x10000; ++c) {
    const std::u16string unit(1, static_cast<char16_t>(c));
    ASSERT_EQ(table.from_utf16(unit), page.from_utf16(unit)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
  // Mixed strings: ASCII runs, characters with and without an exact byte.
  std::mt19937 random(static_cast<unsigned>(GetParam()));
  std::u16string pool = u"aZ09 =+/\u00e9\u00f1\u20ac\u0101\u4e2d\u0416\u05d0\u0e01\u00a0\U0001F600";
  pool.push_back(u'\0');
  pool.push_back(static_cast<char16_t>(0xD800));  // unpaired
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    for (std::size_t n = random() % 40; n > 0; --n) text.push_back(pool[random() % pool.size()]);
    ASSERT_EQ(table.from_utf16(text), page.from_utf16(text));
    const std::string bytes = page.from_utf16(text);
    ASSERT_EQ(table.to_utf16(bytes), page.to_utf16(bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(WindowsCodePages, CodePageTableTest,
                         ::testing::Values(1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932));

TEST(CodePageTable, SingleByteCodePagesGetTablesMultiByteOnesDoNot) {
  EXPECT_TRUE(CodePageTable(platform::CodePage(1252)).has_tables());
  EXPECT_TRUE(CodePageTable(platform::CodePage(1251)).has_tables());
  EXPECT_FALSE(CodePageTable(platform::CodePage(932)).has_tables());
}

}  // namespace
}  // namespace nimbra::cipher
