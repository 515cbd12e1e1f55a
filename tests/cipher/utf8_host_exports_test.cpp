// A host whose ANSI code page is 65001 (UTF-8): its bytes are enciphered as
// they are, and bytes that are not valid UTF-8 read as U+FFFD in every export.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cipher_reference.h"
#include "interface/abi_helpers.h"
#include "nimbra.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

const std::string kPassphrase("utf-8 host key\xC3\xA9", 16);
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

std::string text_or_null(const char* text) { return text == nullptr ? "<null: " + exception_message() + ">" : text; }

// UTF-8 of a code point.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// Texts mixing ASCII with characters of every UTF-8 length.
std::vector<std::string> random_texts(std::size_t count) {
  std::mt19937 random(20100503);
  const std::vector<std::pair<char32_t, char32_t>> ranges = {
      {0x20, 0x7E}, {0xA0, 0x17F}, {0x391, 0x3C9}, {0x410, 0x44F}, {0x20AC, 0x20AC},
      {0x3041, 0x3096}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0x1F600, 0x1F64F}};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = "x";
    const auto length = std::uniform_int_distribution<int>(1, 20)(random);
    for (int k = 0; k < length; ++k) {
      const auto& [low, high] = ranges[std::uniform_int_distribution<std::size_t>(0, ranges.size() - 1)(random)];
      text += utf8(std::uniform_int_distribution<char32_t>(low, high)(random));
    }
    text += utf8(0xE9);  // at least one non-ASCII character
    texts.push_back(std::move(text));
  }
  return texts;
}

class Utf8Host : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SetCipherPassphrase(kPassphrase.data(), 16), NIMBRA_OK); }
};

TEST_F(Utf8Host, EncryptEnciphersTheHostsOwnBytes) {
  std::vector<std::string> texts = {"\xC3\xA9", "Pago en una sola exhibici\xC3\xB3n \xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (auto& text : random_texts(600)) texts.push_back(std::move(text));
  std::vector<std::string> expected;
  if (have_tool("python3")) expected = reference_armour(kPassphrase, texts);
  int wrong = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string armour = text_or_null(Encrypt(texts[i].c_str()));
    const std::string back = text_or_null(Decrypt(armour.c_str()));
    const bool right = back == texts[i] && (expected.empty() || armour == expected[i]);
    if (!right && ++wrong <= 5) {
      ADD_FAILURE() << "text " << i << " " << texts[i] << ": " << armour << " -> " << back;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << texts.size() << " texts";
}

// Windows' conversion reads every maximal invalid sequence as U+FFFD.
TEST_F(Utf8Host, InvalidBytesReadAsTheReplacementCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xE9", kReplacement},
      {"Jos\xE9 P\xE9rez", "Jos" + kReplacement + " P" + kReplacement + "rez"},
      {"a\xC3", "a" + kReplacement},                          // truncated at the end
      {"\xE2\x82x", kReplacement + "x"},                      // truncated before ASCII
      {"\x80\xBF", kReplacement + kReplacement},              // lone continuation bytes
      {"\xC0\xAF", kReplacement + kReplacement},              // overlong
  };
  std::vector<std::string> valid;
  for (const auto& c : cases) valid.push_back(c.second);
  const bool python = have_tool("python3");
  const std::vector<std::string> expected = python ? reference_armour(kPassphrase, valid) : valid;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string armour = text_or_null(Encrypt(cases[i].first.c_str()));
    if (python) {
      EXPECT_EQ(armour, expected[i]) << cases[i].first;
    }
    EXPECT_EQ(text_or_null(Decrypt(armour.c_str())), cases[i].second) << cases[i].first;
  }

  // The seal's original string reads the same way.
  TempDir dir;
  const std::string key = dir.file("key.pem");
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key});
  const Signing s = sign(read_file(key), "||Jos\xE9|\xC3\xA9||");
  ASSERT_EQ(s.code, 0) << exception_message();
  EXPECT_EQ(s.normalized, "||Jos" + kReplacement + "|\xC3\xA9||");
}

}  // namespace
}  // namespace nimbra::test
