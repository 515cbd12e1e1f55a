// NIMBRA_ANSI_CODEPAGE=12345 names no code page: every export that converts
// text fails as an exceptional failure and says why, instead of reading the
// host's text in some other code page.
#include <gtest/gtest.h>

#include <string>

#include "abi_helpers.h"
#include "nimbra.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

const std::string kMessage =
    "NIMBRA_ANSI_CODEPAGE is \"12345\", which is not a Windows code page this library can convert";

TEST(UnknownCodePage, EveryExportThatConvertsTextFails) {
  ASSERT_EQ(SetCipherPassphrase("0123456789abcdef", 16), NIMBRA_OK);  // converts nothing
  EXPECT_EQ(exception_message(), "");

  for (const char* text : {"P\xE9rez", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(Encrypt(text), nullptr);
    EXPECT_EQ(exception_message(), kMessage);
    EXPECT_EQ(Decrypt(text), nullptr);
    EXPECT_EQ(exception_message(), kMessage);
  }

  TempDir dir;
  const std::string key = dir.file("key.pem");
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key});
  for (const char* original : {"||A|Jos\xE9||", ""}) {
    const Signing s = sign(read_file(key), original);
    EXPECT_EQ(s.code, NIMBRA_EXCEPTION) << original;
    EXPECT_TRUE(s.original_null);
    EXPECT_EQ(exception_message(), kMessage);
  }

  char* pdf = nullptr;
  int64_t length = -7;
  EXPECT_EQ(GenerarFacturaPDF("", "", "CIEN PESOS", "||A||", nullptr, 0, &pdf, &length), nullptr);
  EXPECT_EQ(exception_message(), kMessage);
  EXPECT_EQ(pdf, nullptr);
  EXPECT_EQ(length, -7);

  // A result code's message with the crypto library's error appended.
  char* message = nullptr;
  GetError(NIMBRA_ERR_READ_KEY, &message);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "");
  EXPECT_EQ(exception_message(), kMessage);
}

}  // namespace
}  // namespace nimbra::test
