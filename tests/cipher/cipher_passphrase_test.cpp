#include "cipher/cipher_passphrase.h"

#include <gtest/gtest.h>

#include <string>

#include "cipher/string_cipher.h"

namespace nimbra::cipher {
namespace {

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
