#include "platform/code_page.h"

#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/single_byte_tables.h"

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
  // Undefined bytes: the C1 control of the same value, both ways.
  for (const int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(text[static_cast<std::size_t>(b - 1)], static_cast<char16_t>(b)) << b;
    EXPECT_EQ(page.from_utf16(std::u16string(1, static_cast<char16_t>(b))), std::string(1, static_cast<char>(b)));
  }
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
  // A code page without the accented letter falls back to its base letter.
  EXPECT_EQ(CodePage(1251).from_utf16(u"Jos\u00E9 \u20AC"), "Jose \x88");
  EXPECT_TRUE(page.represents(u"Jos\u00E9"));
  EXPECT_FALSE(CodePage(1251).represents(u"Jos\u00E9"));
}

// FNV-1a, 64 bits: a fingerprint of a conversion's bytes.
std::uint64_t fingerprint(std::string_view bytes) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return h;
}

// Every single-byte code page converts as Windows' own tables say, both ways,
// in both builds: the Linux build converts with the generated tables, and the
// Windows build checks them against the system (every byte, and every BMP
// character's byte with best fit) with no difference allowed.
TEST(CodePage, EverySingleByteCodePageConvertsAsWindowsDoes) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  std::u16string bmp;
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) bmp.push_back(static_cast<char16_t>(c));
  ASSERT_GE(single_byte_tables().size(), 50u);
  for (const SingleByteTable& table : single_byte_tables()) {
    SCOPED_TRACE(table.code_page);
    const CodePage page(table.code_page);
    EXPECT_TRUE(page.single_byte());
    EXPECT_EQ(page.to_utf16(every_byte), std::u16string(table.characters, 256));
    const std::vector<SingleByteFit> bytes = windows_bytes(table);
    int differences = 0;
#ifdef _WIN32
    // The system's conversion of the whole BMP at once: a listed byte, else
    // the default character.
    std::string system(bmp.size(), '\0');
    ASSERT_EQ(WideCharToMultiByte(static_cast<UINT>(table.code_page), 0, reinterpret_cast<const wchar_t*>(bmp.data()),
                                  static_cast<int>(bmp.size()), system.data(), static_cast<int>(system.size()),
                                  nullptr, nullptr),
              static_cast<int>(bmp.size()));
    for (std::size_t i = 0; i < bmp.size(); ++i) {
      const int listed = windows_byte(bytes, bmp[i]);
      const auto byte = static_cast<unsigned char>(system[i]);
      if (byte != (listed >= 0 ? listed : table.default_byte) && ++differences <= 5)
        ADD_FAILURE() << std::hex << "U+" << static_cast<int>(bmp[i]) << ": Windows 0x" << static_cast<int>(byte)
                      << ", table 0x" << listed;
    }
#else
    for (const SingleByteFit& entry : bytes) {
      const auto byte = static_cast<unsigned char>(page.from_utf16(std::u16string(1, entry.character))[0]);
      if (byte != entry.byte && ++differences <= 5)
        ADD_FAILURE() << std::hex << "U+" << static_cast<int>(entry.character) << " gives 0x"
                      << static_cast<int>(byte) << ", Windows 0x" << entry.byte;
    }
#endif
    EXPECT_EQ(differences, 0);
  }
  // Polish text in a Western page: the letters Windows fits, as Windows does.
  EXPECT_EQ(CodePage(1252).from_utf16(u"Zaz\u00F3\u0142\u0107"), "Zaz\xF3lc");
}

// The whole conversion of the BMP, the base letters of decompositions (the
// system's normaliser on Windows, ICU's on Linux) included, has the
// fingerprint the Windows build gives under Wine.
TEST(CodePage, EveryCharacterOfTheBmpConvertsAsInTheWindowsBuild) {
  std::u16string bmp;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) bmp.push_back(static_cast<char16_t>(c));
  const std::pair<int, std::uint64_t> pages[] = {
      {37, 0x76b1c952f1ad4a17u},
      {437, 0xcae0ede212f4346fu},
      {500, 0x8f9179a45cf5df7fu},
      {708, 0x3f5e0962ab8e61b0u},
      {720, 0xb08cb1b2cd46d69cu},
      {737, 0x19df232de91d734fu},
      {775, 0xe315239b4416f5b4u},
      {850, 0x2dcc0a2187cf171fu},
      {852, 0x37f4325e84baaed9u},
      {855, 0xea49423670b51af2u},
      {857, 0x3f2396964a259614u},
      {860, 0xff021a897faa792au},
      {861, 0xadd3db6e7707bcdau},
      {862, 0xe04d1d8b8faf1289u},
      {863, 0xba01b9b4e683824fu},
      {864, 0x074ac203765f0faau},
      {865, 0xa585b62da020afdfu},
      {866, 0x1538a836e417ff5eu},
      {869, 0x18674cb7261bb4f8u},
      {874, 0xba3082b2f0086e57u},
      {875, 0xe69a1a01b9416c53u},
      {1026, 0x488769b52598be69u},
      {1250, 0x5179c8fcb8067bffu},
      {1251, 0xc5d5a06b2a8ff6d4u},
      {1252, 0x96c7f204bed72027u},
      {1253, 0xa6e543982b21d54bu},
      {1254, 0x1bb4eba26e130a32u},
      {1255, 0x8d78d44e78c1a24au},
      {1256, 0x5ebd08f8a2f5d021u},
      {1257, 0x417c82caf871c345u},
      {1258, 0x487fb0fc24f553cdu},
      {10000, 0xb4b7d7e829956ecau},
      {10004, 0xd43cd70db2455205u},
      {10005, 0x9ce0fd5c007d0b84u},
      {10006, 0xad8c2b7ff6187cbeu},
      {10007, 0xc54cde1a6b3296deu},
      {10010, 0x8657a9d6ef3216acu},
      {10017, 0x4e6f7edfb8c299ccu},
      {10021, 0x321d334244616af3u},
      {10029, 0x712b714eaab118a6u},
      {10079, 0xb37dbc76f37c80f4u},
      {10081, 0xc033ac067de55becu},
      {10082, 0x1ca698dd5eb242c6u},
      {20127, 0xf9e6971940839be6u},
      {20866, 0x4816c3615e73de58u},
      {21866, 0xf2157b6642a5da66u},
      {28591, 0x4f49ef802481bb1au},
      {28592, 0xf6ebbe541f7e2cacu},
      {28593, 0xe81d176c733e4b7bu},
      {28594, 0x5eed2bd5869e1ba6u},
      {28595, 0x89725fbcfa4f1be9u},
      {28596, 0x8b3f24925cdf74dau},
      {28597, 0xae5ef934d04b4f48u},
      {28598, 0xbd7c9a84db7f1b1bu},
      {28599, 0x9d8096a83b8d5b35u},
      {28603, 0x6a02ce1cee3f09e4u},
      {28605, 0xf729721d44d2656fu},
  };
  ASSERT_EQ(std::size(pages), single_byte_tables().size());
  for (const auto& [number, expected] : pages) {
    SCOPED_TRACE(number);
    const std::string bytes = CodePage(number).from_utf16(bmp);
    ASSERT_EQ(bytes.size(), bmp.size());
    EXPECT_EQ(fingerprint(bytes), expected) << std::hex << "0x" << fingerprint(bytes);
  }
}

TEST(CodePage, OtherCodePagesOpen) {
  EXPECT_EQ(CodePage(1251).from_utf16(u"\u0416"), "\xC6");   // Cyrillic Zhe
  EXPECT_EQ(CodePage(1250).from_utf16(u"\u0159"), "\xF8");   // r with caron
  EXPECT_EQ(CodePage(932).to_utf16("\x82\xA0"), u"\u3042");  // hiragana a
  EXPECT_THROW(CodePage(4), std::runtime_error);
  const CodePage utf8(65001);
  EXPECT_EQ(utf8.from_utf16(u"P\u00E9rez \U0001F600"), "P\xC3\xA9rez \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8.to_utf16("P\xC3\xA9rez \xF0\x9F\x98\x80"), u"P\u00E9rez \U0001F600");
  // Not valid UTF-8: U+FFFD, never the Latin-1 character of the byte.
  EXPECT_EQ(utf8.to_utf16("P\xE9rez"), u"P\uFFFDrez");
  EXPECT_FALSE(utf8.single_byte());
  EXPECT_TRUE(CodePage(1252).single_byte());
  EXPECT_FALSE(CodePage(932).single_byte());
}

TEST(UsAscii, AccentsAreDroppedAndTheRestBecomesQuestionMarks) {
  EXPECT_EQ(utf16_to_us_ascii(u"Descripci\u00F3n"), "Descripcion");
  EXPECT_EQ(utf16_to_us_ascii(u"\u00D1and\u00FA"), "Nandu");
  EXPECT_EQ(utf16_to_us_ascii(u"\u20AC \u00BD \u4E2D"), "? ? ?");
  EXPECT_EQ(utf16_to_us_ascii(u"Descripci\u00F3n \u20AC"), "Descripcion ?");
  // Full decomposition, singletons, and one '?' for a character outside the BMP
  // or an unpaired surrogate.
  EXPECT_EQ(utf16_to_us_ascii(u"\u01D6\u1EDD\u212B\u212A"), "uoAK");
  EXPECT_EQ(utf16_to_us_ascii(u"a\U0001F600b\xD800" u"c"), "a?b?c");
}

TEST(Utf7, DirectCharactersStayAndOthersAreBase64) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"Descripci\u00F3n \u20AC", "Descripci+APM-n +IKw-"},
      {u"A+B-C", "A+-B-C"},
      {u"\u00E9", "+AOk-"},
      {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
      {u"\U0001F600", "+2D3eAA-"},
      {u"a\tb\r\nc", "a\tb\r\nc"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(utf16_to_utf7(text), expected);
}

TEST(CaseFolding, FoldsFullyAndIgnoresNothingButCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xC3\x81RBOL Descripci\xC3\xB3n", "\xC3\xA1rbol descripci\xC3\xB3n"},
      {"Stra\xC3\x9F" "e STRASSE", "strasse strasse"},                     // sharp s folds to "ss"
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3 \xCF\x82", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83 \xCF\x83"},  // final sigma
      {"\xC2\xB5 \xE2\x84\xAA \xE2\x84\xAB", "\xCE\xBC k \xC3\xA5"},          // micro, Kelvin and Angstrom signs
      {"\xC4\xB0", "i\xCC\x87"},                                          // capital I with dot
      {"\xEF\xAC\x81", "fi"},                                              // ligature
      {"\xC7\x85", "\xC7\x86"},                                            // title-case digraph
      {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                            // outside the BMP
      {"\xC3\x89\xFF", "\xC3\xA9\xEF\xBF\xBD"},                            // invalid byte: U+FFFD
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fold_case_utf8(text), expected) << text;
}

TEST(Utf8, ConversionsAndValidation) {
  EXPECT_EQ(utf16_to_utf8(u"P\u00E9rez \U0001F600"), "P\xC3\xA9rez \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("P\xC3\xA9rez"), u"P\u00E9rez");
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFD" u"b");
  EXPECT_EQ(utf8_to_utf16("\xE2\x82x \xC3"), u"\uFFFDx \uFFFD");  // truncated sequences
  EXPECT_EQ(utf16_to_utf8(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");  // unpaired surrogate
  EXPECT_TRUE(is_valid_utf8("P\xC3\xA9rez"));
  EXPECT_FALSE(is_valid_utf8("P\xE9rez"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace nimbra::platform
