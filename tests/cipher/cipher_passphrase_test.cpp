#include "cipher/cipher_passphrase.h"

#include <gtest/gtest.h>

#include <string>

#include "cipher/string_cipher.h"

namespace nimbra::cipher {
namespace {

std::string bytes_of(const PassphraseSetting& s) { return s.bytes ? std::string(s.bytes->begin(), s.bytes->end()) : ""; }

TEST(CipherPassphrase, ParsesTheEnvironmentSettings) {
  using std::nullopt;
  struct Case {
    std::optional<std::string> text, hex;
    std::string bytes;    // when accepted
    std::string problem;  // part of the message when refused
  };
  const std::string with_zero("abc\0def\x80\xFFghijklm", 16);
  const Case cases[] = {
      {nullopt, nullopt, "", "Cipher passphrase not configured: set NIMBRA_CIPHER_PASSPHRASE"},
      {"0123456789abcdef", nullopt, "0123456789abcdef", ""},
      {with_zero, nullopt, with_zero, ""},
      {"secret", nullopt, "", "NIMBRA_CIPHER_PASSPHRASE is 6 bytes long, not 16"},
      {"0123456789abcdef\n", nullopt, "", "is 17 bytes long, not 16"},
      {nullopt, "30313233343536373839616263646566", "0123456789abcdef", ""},
      {nullopt, "00FFfe7F80000000000000000000000A", std::string("\x00\xFF\xFE\x7F\x80\0\0\0\0\0\0\0\0\0\0\x0A", 16),
       ""},
      {nullopt, "3031", "", "NIMBRA_CIPHER_PASSPHRASE_HEX is not 32 hexadecimal digits"},
      {nullopt, "3031323334353637383961626364656g", "", "is not 32 hexadecimal digits"},
      {nullopt, " 30313233343536373839616263646566", "", "is not 32 hexadecimal digits"},
      {"0123456789abcdef", "30313233343536373839616263646566", "", "configured twice"},
  };
  for (const auto& c : cases) {
    const PassphraseSetting setting = ParsePassphraseSetting(c.text, c.hex);
    EXPECT_EQ(bytes_of(setting), c.bytes);
    if (c.problem.empty()) {
      EXPECT_EQ(setting.problem, "");
    } else {
      EXPECT_EQ(setting.bytes, nullptr);
      EXPECT_NE(setting.problem.find(c.problem), std::string::npos) << setting.problem;
      // The message never repeats a value it refused.
      if (c.text) {
        EXPECT_EQ(setting.problem.find(*c.text), std::string::npos) << setting.problem;
      }
      if (c.hex) {
        EXPECT_EQ(setting.problem.find(*c.hex), std::string::npos) << setting.problem;
      }
    }
  }
}

// The only test in this binary that touches the process-wide setting; the
// environment of the test run sets no passphrase.
TEST(CipherPassphrase, SetReplacesTheSettingAndRefusesOtherLengths) {
  EXPECT_THROW(SetCipherPassphrase("fifteen bytes!!"), std::invalid_argument);
  EXPECT_THROW(SetCipherPassphrase(""), std::invalid_argument);
  try {
    CipherPassphrase();
    FAIL() << "no passphrase is configured yet";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not configured"), std::string::npos) << e.what();
  }
  EXPECT_THROW(EncryptText(u"x"), std::runtime_error);

  SetCipherPassphrase("first passphrase");
  const auto first = CipherPassphrase();
  EXPECT_EQ(std::string(first->begin(), first->end()), "first passphrase");
  EXPECT_EQ(EncryptText(u"hola"), EncryptText(u"hola", "first passphrase"));

  // A refused value leaves the setting alone.
  EXPECT_THROW(SetCipherPassphrase("seventeen bytes!!"), std::invalid_argument);
  EXPECT_EQ(EncryptText(u"hola"), EncryptText(u"hola", "first passphrase"));

  SetCipherPassphrase(std::string_view("second\0passphras", 16));
  EXPECT_EQ(DecryptText(EncryptText(u"hola")), u"hola");
  EXPECT_EQ(EncryptText(u"hola"), EncryptText(u"hola", std::string_view("second\0passphras", 16)));
  // A holder of the earlier value still sees it whole.
  EXPECT_EQ(std::string(first->begin(), first->end()), "first passphrase");
}

}  // namespace
}  // namespace nimbra::cipher
