#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace nimbra::platform {
namespace {

TEST(CodePage, EveryByteOf1252RoundTrips) {
  const CodePage page(1252);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string text = page.to_utf16(all);
  ASSERT_EQ(text.size(), all.size());
  EXPECT_EQ(text[0x80 - 1], u'\u20AC');  // euro sign
  EXPECT_EQ(text[0xE9 - 1], u'\u00E9');
  EXPECT_EQ(text[0x81 - 1], u'\u0081');  // undefined byte: the C1 control of the same value
  EXPECT_EQ(page.from_utf16(text), all);
}

TEST(CodePage, UnrepresentableCharactersBecomeBestFitOrQuestionMark) {
  const CodePage page(1252);
  const std::pair<std::u16string, std::string> cases[] = {
      {u"\u0101", "a"},        // a with macron: base letter of its decomposition
      {u"\u0143", "N"},        // N with acute
      {u"\u01D6", "u"},        // u with diaeresis and macron: full decomposition
      {u"\u4E2D", "?"},        // no best fit
      {u"\U0001F600", "?"},    // outside the BMP
      {u"\xD800", "?"},        // unpaired surrogate
      {u"Jos\u00E9", "Jos\xE9"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(page.from_utf16(text), expected);
}

TEST(CodePage, OtherCodePagesOpen) {
  EXPECT_EQ(CodePage(1251).from_utf16(u"\u0416"), "\xC6");   // Cyrillic Zhe
  EXPECT_EQ(CodePage(1250).from_utf16(u"\u0159"), "\xF8");   // r with caron
  EXPECT_EQ(CodePage(932).to_utf16("\x82\xA0"), u"\u3042");  // hiragana a
  EXPECT_THROW(CodePage(4), std::runtime_error);
}

TEST(UsAscii, AccentsAreDroppedAndTheRestBecomesQuestionMarks) {
  EXPECT_EQ(utf16_to_us_ascii(u"Descripci\u00F3n"), "Descripcion");
  EXPECT_EQ(utf16_to_us_ascii(u"\u00D1and\u00FA"), "Nandu");
  EXPECT_EQ(utf16_to_us_ascii(u"\u20AC \u00BD \u4E2D"), "? ? ?");
}

TEST(Utf8, ConversionsAndValidation) {
  EXPECT_EQ(utf16_to_utf8(u"P\u00E9rez \U0001F600"), "P\xC3\xA9rez \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("P\xC3\xA9rez"), u"P\u00E9rez");
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFD" u"b");
  EXPECT_TRUE(is_valid_utf8("P\xC3\xA9rez"));
  EXPECT_FALSE(is_valid_utf8("P\xE9rez"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace nimbra::platform
