#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nimbra::platform {
namespace {

struct CompareCase {
  std::string_view a;
  std::string_view b;
  bool equal;
};

TEST(Ascii, CompareIgnoresTheCaseOfAsciiLettersOnly) {
  const CompareCase cases[] = {
      {"", "", true},
      {"UTF-8", "utf-8", true},
      {"PoSiX", "posix", true},
      {"AZaz", "azAZ", true},
      {"true", "truer", false},   // a prefix is not the same text
      {"truer", "true", false},
      {"", "a", false},
      {"@[`{", "`{@[", false},    // 0x40/0x60 and 0x5B/0x7B differ by 0x20 but are no letters
      {"\xC9", "\xE9", false},    // Latin-1 É and é
      {"\xC3\x89", "\xC3\xA9", false},  // UTF-8 É and é
      {"\xC0", "\xE0", false},
      {"\xDE", "\xFE", false},
      {"\xD7", "\xF7", false},
      {"\xC9", "\xC9", true},
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
      {std::string_view("a\0b", 3), "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(Ascii, LowerChangesOnlyAsciiCapitals) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char expected = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 0x20) : c;
    ASSERT_EQ(ascii_lower(c), expected) << "byte " << b;
  }
  EXPECT_EQ(ascii_lower("Segoe UI \xC3\x89TAT.TTF"), "segoe ui \xC3\x89tat.ttf");
}

TEST(Ascii, TextIsAsciiWhenEveryByteIsBelow0x80) {
  // Every byte value at every place of a text that is checked in words of
  // eight and then byte by byte.
  for (std::size_t at = 0; at < 19; ++at) {
    for (int b = 0; b < 256; ++b) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(b);
      ASSERT_EQ(is_ascii(text), b < 0x80) << "byte " << b << " at " << at;
    }
  }
  EXPECT_TRUE(is_ascii(""));
  EXPECT_FALSE(is_ascii("M\xC3\xA9xico"));
}

}  // namespace
}  // namespace nimbra::platform
