#include "cipher/string_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher_reference.h"
#include "platform/code_page.h"
#include "support/openssl_tool.h"

namespace nimbra::cipher {
namespace {

// The tests run with NIMBRA_ANSI_CODEPAGE=1252.
const std::string kPassphrase("0123456789\0\x01\x80\xFE\xFFZ", 16);

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string lowercase(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

TEST(StringCipher, MatchesAnIndependentModel) {
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 not available";
  const std::u16string texts[] = {u"", u"a", u"ab", u"abc", u"abcd", u"Factura 123 por $1,500.00",
                                  u"Año, señal, €, œ, ÿ", u"\u0001\u007F\u00A0\u00FF"};
  std::vector<std::string> plains;
  for (const auto& t : texts) plains.push_back(platform::utf16_to_ansi(t));
  const auto expected = test::reference_armour(kPassphrase, plains);
  for (std::size_t i = 0; i < plains.size(); ++i)
    EXPECT_EQ(narrow(EncryptText(texts[i], kPassphrase)), expected[i]) << plains[i];
}

TEST(StringCipher, ArmourLengthAndPaddingPairs) {
  struct Case {
    std::u16string text;
    std::size_t digits;
    const char* ending;  // the pairs of "=" at the end
  };
  const Case cases[] = {{u"", 0, ""}, {u"a", 8, "3D3D"}, {u"ab", 8, "3D"}, {u"abc", 8, ""}, {u"abcd", 16, "3D3D"},
                        {u"\u00E9", 8, "3D3D"}};  // one byte in the code page
  for (const auto& c : cases) {
    const std::string armour = narrow(EncryptText(c.text, kPassphrase));
    ASSERT_EQ(armour.size(), c.digits) << armour;
    EXPECT_EQ(armour.find_first_not_of("0123456789ABCDEF"), std::string::npos) << armour;
    const std::string ending = c.ending;
    EXPECT_EQ(armour.substr(armour.size() - ending.size()), ending) << armour;
    // No "=" before the padding: the pair before it is not 3D.
    if (armour.size() > ending.size()) {
      EXPECT_NE(armour.substr(armour.size() - ending.size() - 2, 2), "3D") << armour;
    }
    EXPECT_EQ(DecryptText(widen(armour), kPassphrase), c.text);
  }
}

TEST(StringCipher, EveryCharacterOfTheCodePageRoundTrips) {
  std::u16string all;
  for (int b = 1; b < 256; ++b) {
    const std::u16string c = platform::ansi_to_utf16(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(DecryptText(EncryptText(c, kPassphrase), kPassphrase), c) << "byte " << b;
    all += c;
  }
  EXPECT_EQ(DecryptText(EncryptText(all, kPassphrase), kPassphrase), all);
  EXPECT_EQ(DecryptText(EncryptText(all + all + all, kPassphrase), kPassphrase), all + all + all);
}

TEST(StringCipher, CharactersOutsideTheCodePageComeBackAsBestFit) {
  // U+0101 has no place in 1252: it is enciphered as its base letter.
  EXPECT_EQ(DecryptText(EncryptText(u"m\u0101s", kPassphrase), kPassphrase), u"mas");
  EXPECT_EQ(EncryptText(u"m\u0101s", kPassphrase), EncryptText(u"mas", kPassphrase));
  EXPECT_EQ(DecryptText(EncryptText(u"\u4E2D", kPassphrase), kPassphrase), u"?");
}

TEST(StringCipher, DeterministicPerPassphraseWithoutInitialisationVector) {
  const std::u16string text = u"CFDI 4.0 emitido";
  const std::u16string armour = EncryptText(text, kPassphrase);
  EXPECT_EQ(EncryptText(text, kPassphrase), armour);
  std::string other = kPassphrase;
  other[15] = 'Y';
  EXPECT_NE(EncryptText(text, other), armour);
  EXPECT_NE(DecryptText(armour, other), text);
  // Same first 3 bytes, same first Base64 group: the first 8 digits agree.
  const std::u16string a = EncryptText(u"abcXYZ", kPassphrase), b = EncryptText(u"abc123", kPassphrase);
  EXPECT_EQ(a.substr(0, 8), b.substr(0, 8));
  EXPECT_NE(a.substr(8), b.substr(8));
}

TEST(StringCipher, DecryptTextIsLenient) {
  const std::u16string text = u"Importe con letra: MIL PESOS 00/100 M.N.";
  const std::string armour = narrow(EncryptText(text, kPassphrase));
  struct Case {
    std::string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"", u""},
      {"4", u""},
      {"5A673D3", u""},  // fewer than 8 digits: no whole Base64 group
      {lowercase(armour), text},
      {armour + "F", text},  // a lone last character is dropped
      {armour + "x", text},
  };
  for (const auto& c : cases) EXPECT_EQ(DecryptText(widen(c.input), kPassphrase), c.expected) << c.input;
  // Non-hex characters count as 0.
  EXPECT_EQ(DecryptText(u"zz4G3D3D", kPassphrase), DecryptText(u"00403D3D", kPassphrase));
}

TEST(StringCipher, ZeroCharactersSurviveTheRoundTrip) {
  // Only the export cuts its result at the first zero byte.
  const std::u16string text(u"a\0b\0\0", 5);
  EXPECT_EQ(DecryptText(EncryptText(text, kPassphrase), kPassphrase), text);
}

TEST(StringCipher, HexToBytes) {
  struct Case {
    std::u16string text;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {u"", {}},
      {u"0", {}},
      {u"00", {0x00}},
      {u"0aF", {0x0A}},
      {u"ffFF9", {0xFF, 0xFF}},
      {u"3D3d", {0x3D, 0x3D}},
      {u"G1zz", {0x01, 0x00}},
      {u"\u0141\u0131", {0x00}},  // not 'A' and '1' in their low byte
      {u"\uFF11\uFF21", {0x00}},  // fullwidth digits are not digits
  };
  for (const auto& c : cases) EXPECT_EQ(HexToBytes(c.text), c.bytes) << narrow(c.text);
}

TEST(StringCipher, HexDigitValue) {
  const std::pair<char16_t, int> cases[] = {
      {u'0', 0},  {u'9', 9},  {u'A', 10}, {u'F', 15}, {u'a', 10}, {u'f', 15}, {u'/', 0},     {u':', 0},
      {u'@', 0},  {u'G', 0},  {u'`', 0},  {u'g', 0},  {u'\0', 0}, {u' ', 0},  {u'\u0130', 0}, {u'\u0146', 0},
      {u'\u0666', 0},  // Arabic-Indic six
  };
  for (const auto& [c, value] : cases) EXPECT_EQ(HexDigitValue(c), value) << static_cast<int>(c);
}

}  // namespace
}  // namespace nimbra::cipher
