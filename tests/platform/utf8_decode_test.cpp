// The decoder of well-formed UTF-8 that spares the system's converter: the
// converter's own text for every well-formed input, and no answer at all for
// anything else (the converter then replaces what is bad).
#include "platform/utf8_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/code_page.h"

namespace nimbra::platform {
namespace {

TEST(Utf8Decode, WellFormedTextDecodesAsTheConverterEncodedIt) {
  std::mt19937 random(20270102);
  // Characters from every length of sequence, their edges included.
  const char32_t edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      auto below = [&](std::uint32_t n) { return static_cast<char32_t>(random() % n); };
      char32_t c;
      switch (random() % 5) {
        case 0: c = edges[below(std::size(edges))]; break;
        case 1: c = 0x20 + below(0x60); break;
        case 2: c = 0xA0 + below(0x700); break;
        case 3: c = 0x800 + below(0xD800 - 0x800); break;
        default: c = 0x10000 + below(0x100000); break;
      }
      if (c >= 0x10000) {
        text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        text.push_back(static_cast<char16_t>(c));
      }
    }
    const std::string utf8 = utf16_to_utf8(text);
    std::u16string decoded = u"kept";
    ASSERT_TRUE(append_well_formed_utf8(utf8, decoded)) << round;
    EXPECT_EQ(decoded, u"kept" + text) << round;
    EXPECT_EQ(utf8_to_utf16(utf8), text) << round;
  }
}

TEST(Utf8Decode, AnythingElseIsLeftToTheConverter) {
  const char* bad[] = {
      "\x80",              // a continuation byte alone
      "caf\xC3",           // a sequence cut short
      "\xC0\xAF",          // overlong forms
      "\xC1\xBF",
      "\xE0\x80\xAF",
      "\xF0\x80\x80\xAF",
      "\xED\xA0\x80",      // a surrogate's encoding
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFF",
      "a\xE2\x82z",        // a continuation missing inside the text
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::u16string out = u"kept";
    EXPECT_FALSE(append_well_formed_utf8(text, out));
    EXPECT_EQ(out, u"kept");
    EXPECT_NE(utf8_to_utf16(text).find(u'\uFFFD'), std::u16string::npos);
  }
}

}  // namespace
}  // namespace nimbra::platform
