/*
 * Checks the Base64 encoder and two decoders with different manners. The lenient decoder accepts
 * anything and is compared with fixed cases and with a plain model of its rules on random
 * malformed text. The strict one returns no value for text that is not well formed. The encoder is
 * checked against known vectors and against openssl.
 */
#include "codec/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "support/openssl_tool.h"

namespace nimbra::codec {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(EncodeBase64Text(plain), encoded) << plain;
    EXPECT_EQ(DecodeBase64Text(encoded), plain) << encoded;
  }
}

// The return value includes padding: one to three bytes give 4 characters, and a fourth byte
// starts a second group and gives 8.
TEST(Base64, EncoderReturnsFullGroupCount) {
  char out[16];
  const unsigned char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(EncodeBase64(bytes, out, 0), 0u);
  EXPECT_EQ(EncodeBase64(bytes, out, 1), 4u);
  EXPECT_EQ(EncodeBase64(bytes, out, 2), 4u);
  EXPECT_EQ(EncodeBase64(bytes, out, 3), 4u);
  EXPECT_EQ(EncodeBase64(bytes, out, 4), 8u);
}

TEST(Base64, DecoderFollowsItsLenientRules) {
  // In the line break case the second group is "\r\nQU". The two break characters leave 16 and 20
  // from "QU" in the first two slots, and "QU" puts 16 and 20 in the others, which gives 0x41 0x44
  // 0x14. The "JD" left over is no full group.
  const std::pair<std::string, std::string> cases[] = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"", ""},
      {"QQ", ""},                        // fewer than 4 characters
      {"QUJDRA", "ABC"},                 // trailing partial group ignored
      {"QQ==QUI=", "AAB"},               // decoding goes on after padding
      {"QQ=A", "A"},                     // padded third position ends the group
      {"QUJD\r\nQUJD", std::string("ABCAD\x14", 6)},  // line break keeps earlier slots
      {"Zm9vYmFy", "foobar"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(DecodeBase64Text(text), bytes) << text;
  // One space moves every later character to another slot, so it is not skipped as white space
  // would be.
  EXPECT_NE(DecodeBase64Text("Zm9v YmFy"), "foobar");
}

TEST(Base64, FirstGroupWithoutValuesStartsFromZero) {
  // No earlier group has set the slots: they start at zero.
  EXPECT_EQ(DecodeBase64Text("----"), std::string(3, '\0'));
  // 255 shifted left by 2 and cut to eight bits is 0xFC; padding is special only in the third and
  // fourth positions.
  EXPECT_EQ(DecodeBase64Text("=AAA"), std::string("\xFC\0\0", 3));  // "=" takes part as 255
}

TEST(Base64, AgreesWithIndependentEncoderOnRandomData) {
  std::mt19937 random(20261222);
  std::string all;
  std::vector<std::string> samples;
  // The lengths cover each remainder modulo 3, so no padding, one "=" and two "=" all occur.
  for (int length : {1, 2, 3, 57, 58, 59, 1000, 4097}) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    samples.push_back(bytes);
  }
  for (const auto& bytes : samples) {
    std::string expected = test::openssl({"base64", "-A"}, bytes);
    ASSERT_EQ(EncodeBase64Text(bytes), expected);
    ASSERT_EQ(DecodeBase64Text(expected), bytes);
  }
}

}  // namespace
}  // namespace nimbra::codec

namespace nimbra::codec {
namespace {

// The decoding rules written out plainly, one character at a time.
std::string reference_decode(const std::string& text) {
  // -1 means the character leaves its slot as it was. 255 lies outside the 0 to 63 of real digits,
  // so it can mark padding.
  auto value = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 255;
    return -1;
  };
  // The slots live outside the loop because values carry over between groups. A 255 carries over
  // too: if the next group has an unknown character in third place, that group also ends after one
  // byte.
  unsigned slot[4] = {0, 0, 0, 0};
  std::string out;
  for (std::size_t g = 0; g + 4 <= text.size(); g += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = value(static_cast<unsigned char>(text[g + k]));
      if (v >= 0) slot[k] = static_cast<unsigned>(v);
    }
    out.push_back(static_cast<char>(((slot[0] << 2) | (slot[1] >> 4)) & 0xFF));
    // Padding ends this group, not the text; the next four characters are still decoded.
    if (slot[2] == 255) continue;
    out.push_back(static_cast<char>(((slot[1] << 4) | (slot[2] >> 2)) & 0xFF));
    if (slot[3] == 255) continue;
    out.push_back(static_cast<char>(((slot[2] << 6) | slot[3]) & 0xFF));
  }
  return out;
}

TEST(Base64, MalformedTextDecodesByTheRules) {
  std::mt19937 random(4648);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 63, so many texts end in a partial group.
    std::string text(random() % 64, 'A');
    for (auto& c : text) {
      const auto pick = static_cast<unsigned>(random() % 100);
      // About 85 in 100 characters are digits of the alphabet, 7 are "=" and 8 are any byte, so
      // most groups mix good and bad characters without losing all structure.
      c = pick < 85 ? alphabet[random() % 64] : pick < 92 ? '=' : static_cast<char>(random() & 0xFF);
    }
    ASSERT_EQ(DecodeBase64Text(text), reference_decode(text)) << text;
  }
}

TEST(Base64, StrictDecoderTakesOnlyWellFormedText) {
  // White space is dropped before groups are counted, and "=" may stand only at the very end, at
  // most twice. A refusal is nullopt, which differs from an empty result. The last text is given
  // its length of 8 so that the zero byte does not cut it short.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9v\r\nYmFy\n", "foobar"},   // wrapped lines
      {" Zm9v\tYg== ", "foob"},
      {"", ""},
      {"Zm9vYg", std::nullopt},         // not whole groups
      {"Zm9vY", std::nullopt},
      {"Zm9v!mFy", std::nullopt},       // outside the alphabet
      {"Zm9v-mFy", std::nullopt},
      {"Zm=vYmFy", std::nullopt},       // "=" inside the text
      {"Zm9=Ym8=", std::nullopt},
      {"Zm9vY===", std::nullopt},       // three of them
      {"Zm9vYm=y", std::nullopt},       // "=" before a letter
      {std::string("Zm9v\0mFy", 8), std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode_strict_base64(text), bytes) << text;
}

}  // namespace
}  // namespace nimbra::codec
