#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "abi_helpers.h"
#include "support/key_fixtures.h"
#include "support/openssl_tool.h"
#include "support/unwritten_fifo.h"

namespace nimbra::test {
namespace {

const KeyFixtures& keys() { return KeyFixtures::get(); }

// The key that openssl itself gets from the same file, as unencrypted PKCS #8 PEM.
// (The Windows program writes its text with CR LF line ends.)
std::string openssl_pem(const std::string& der_file) {
  std::string pem = openssl({"pkcs8", "-inform", "DER", "-in", der_file, "-passin", "pass:" + keys().password});
  std::erase(pem, '\r');
  return pem;
}

TEST(DecodePrimaryKeyFromDERToPEM, ConvertsEveryPasswordScheme) {
  for (const std::string* file : {&keys().des3_der, &keys().aes256_der, &keys().sha1_3des_der, &keys().ec_der}) {
    const Conversion c = convert(*file, keys().password);
    ASSERT_EQ(c.code, 0) << *file;
    EXPECT_EQ(c.pem, openssl_pem(*file)) << *file;
    EXPECT_EQ(c.pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(c.pem.back(), '\n');
  }
}

TEST(DecodePrimaryKeyFromDERToPEM, LengthExcludesTerminator) {
  char* pem = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DecodePrimaryKeyFromDERToPEM(keys().des3_der.c_str(), keys().password.c_str(), &pem, &length), 0);
  ASSERT_NE(pem, nullptr);
  EXPECT_EQ(std::char_traits<char>::length(pem), static_cast<std::size_t>(length));
}

TEST(DecodePrimaryKeyFromDERToPEM, FailuresGiveTheirCodesAndWriteNothing) {
  const std::string missing = keys().dir.file("does-not-exist.key");
  const struct {
    const std::string* file;
    const char* password;
    int32_t code;
  } cases[] = {
      {&missing, "x", 1},
      {&keys().pem_as_key, "x", 3},
      {&keys().unencrypted_der, "x", 3},
      {&keys().certificate_pem, "x", 3},
      {&keys().des3_der, "wrong", 4},
      {&keys().des3_der, "", 4},
      {&keys().garbage_plaintext_der, keys().password.c_str(), 4},
      {&keys().unknown_algorithm_der, keys().password.c_str(), 5},
      {&keys().broken_no_octet, keys().password.c_str(), 6},
      {&keys().broken_dsa_params, keys().password.c_str(), 7},
      {&keys().broken_dsa_public, keys().password.c_str(), 8},
  };
  for (const auto& c : cases) {
    char sentinel = 'S';
    char* pem = &sentinel;
    int32_t length = -77;
    EXPECT_EQ(DecodePrimaryKeyFromDERToPEM(c.file->c_str(), c.password, &pem, &length), c.code) << *c.file;
    EXPECT_EQ(pem, &sentinel);
    EXPECT_EQ(length, -77);
    ERR_clear_error();  // the tests' own hygiene: the library never clears the queue
  }
}

TEST(DecodePrimaryKeyFromDERToPEM, NullArgumentsReadAsEmpty) {
  char* pem = nullptr;
  int32_t length = 0;
  EXPECT_EQ(DecodePrimaryKeyFromDERToPEM(nullptr, nullptr, &pem, &length), 1);
  EXPECT_EQ(DecodePrimaryKeyFromDERToPEM(keys().des3_der.c_str(), nullptr, &pem, &length), 4);
  ERR_clear_error();
}

TEST(DecodePrimaryKeyFromDERToPEM, MissingFileMessageCarriesTheCryptoLibrarysDescription) {
  ERR_clear_error();
  const std::string missing = keys().dir.file("nope.key");
  ASSERT_EQ(convert(missing, "x").code, 1);
#if defined(_WIN32)
  // The DLL's crypto library is its own: only the message shows its queue.
  const std::string message = get_error(1);
  EXPECT_EQ(message.rfind("Can't open input file.\r\nerror:", 0), 0u) << message;
  EXPECT_NE(message, "Can't open input file.\r\n" + crypto_error_text(0));
  return;
#endif
  const unsigned long queued = ERR_peek_error();
  ASSERT_NE(queued, 0u);
  EXPECT_EQ(get_error(1), "Can't open input file.\r\n" + crypto_error_text(queued));
  ERR_clear_error();
}

TEST(DecodePrimaryKeyFromDERToPEM, AnythingButARegularFileCannotBeOpened) {
  TempDir dir;
#if defined(_WIN32)
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  for (const std::string& file : {dir.path().string(), device}) {
    EXPECT_EQ(convert(file, keys().password).code, 1) << file;
    EXPECT_EQ(get_error(1).rfind("Can't open input file.\r\nerror:", 0), 0u) << file;
    ERR_clear_error();
  }
#if !defined(_WIN32)
  // Opening a FIFO that has no writer waits for one, forever.
  const UnwrittenFifo fifo(dir.file("key.fifo"));
  EXPECT_EQ(convert(fifo.path(), keys().password).code, 1);
  EXPECT_FALSE(fifo.opened());
  ERR_clear_error();
#endif
}

TEST(DecodePrimaryKeyFromDERToPEM, KeyFilesAbove64KiBAreRefusedUnread) {
  // The key's DER is followed by padding, which the crypto library ignores:
  // only the size tells these files apart.
  TempDir dir;
  const std::string der = read_file(keys().des3_der);
  const struct {
    std::uintmax_t size;
    int32_t code;
  } cases[] = {
      {64 * 1024, 0},
      {64 * 1024 + 1, 3},
      {(std::uintmax_t{4} << 30) + 16, 3},  // sparse; 16 bytes when the size is cut to 32 bits
  };
  for (const auto& c : cases) {
    const std::string file = dir.write("padded.key", der);
    std::filesystem::resize_file(file, c.size);
    const Conversion conversion = convert(file, keys().password);
    EXPECT_EQ(conversion.code, c.code) << c.size;
    if (c.code == 0) {
      EXPECT_EQ(conversion.pem, openssl_pem(keys().des3_der));
    }
    ERR_clear_error();
  }
}

TEST(DecodePrimaryKeyFromDERToPEM, ResultFeedsDigitalSignatureUnchanged) {
  const Conversion c = convert(keys().des3_der, keys().password);
  ASSERT_EQ(c.code, 0);
  const Signing s = sign(c.pem, "||1.0|A|1|");
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(s.signature.size(), 344u);
}

TEST(DecodePrimaryKeyFromDERToPEM, SecondCallReplacesTheSlot) {
  const Conversion first = convert(keys().aes256_der, keys().password);
  const Conversion second = convert(keys().des3_der, keys().password);
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(second.code, 0);
  EXPECT_NE(first.pem, second.pem);
  // A failed call leaves the previous text in place.
  char* pem = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DecodePrimaryKeyFromDERToPEM(keys().des3_der.c_str(), keys().password.c_str(), &pem, &length), 0);
  const std::string before(pem, static_cast<std::size_t>(length));
  char* other = nullptr;
  EXPECT_EQ(DecodePrimaryKeyFromDERToPEM(keys().des3_der.c_str(), "wrong", &other, &length), 4);
  EXPECT_EQ(std::string(pem), before);
  ERR_clear_error();
}

}  // namespace
}  // namespace nimbra::test
