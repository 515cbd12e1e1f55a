#include <gtest/gtest.h>

#include "abi_helpers.h"
#include "support/key_fixtures.h"
#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

const KeyFixtures& keys() { return KeyFixtures::get(); }

// Verifies a Base64 seal over `utf8` with the openssl command line.
bool openssl_verifies(const std::string& public_key, const std::string& utf8, const std::string& seal,
                      const std::string& digest = "md5") {
  TempDir dir;
  const std::string data = dir.write("data", utf8);
  const std::string signature = dir.write("sig.b64", seal);
  const std::string raw = dir.file("sig.bin");
  openssl({"base64", "-d", "-A", "-in", signature, "-out", raw});
  return run_command({"openssl", "dgst", "-" + digest, "-verify", public_key, "-signature", raw, data}).exit_status == 0;
}

TEST(DigitalSignature, SealVerifiesOverTheUtf8OfTheNormalisedString) {
  const std::string pem = keys().file_text(keys().rsa2048_pem);
  const Signing s = sign(pem, "||2.0|A|123|2010-05-03T14:11:36|  Juan   P\xE9rez |\t1500.00||");
  ASSERT_EQ(s.code, 0);
  EXPECT_EQ(s.normalized, "||2.0|A|123|2010-05-03T14:11:36|Juan P\xE9rez|1500.00||");
  EXPECT_EQ(s.signature.size(), 344u);
  EXPECT_TRUE(openssl_verifies(keys().rsa2048_public, "||2.0|A|123|2010-05-03T14:11:36|Juan P\xC3\xA9rez|1500.00||",
                               s.signature));
}

TEST(DigitalSignature, SealLengthFollowsTheKeySize) {
  EXPECT_EQ(sign(keys().file_text(keys().rsa1024_pem), "|a|").signature.size(), 172u);
  EXPECT_EQ(sign(keys().file_text(keys().rsa2048_pem), "|a|").signature.size(), 344u);
}

TEST(DigitalSignature, EmptyStringIsSignedAsZeroBytes) {
  const Signing s = sign(keys().file_text(keys().rsa1024_pem), "");
  ASSERT_EQ(s.code, 0);
  EXPECT_EQ(s.normalized, "");
  EXPECT_TRUE(openssl_verifies(keys().rsa1024_public, "", s.signature));
}

TEST(DigitalSignature, LongTextIsDigestedWhole) {
  std::string original = "||";
  while (original.size() < 5000) original += "campo largo de la cadena|";
  const Signing s = sign(keys().file_text(keys().rsa1024_pem), original);
  ASSERT_EQ(s.code, 0);
  EXPECT_EQ(s.normalized, original);
  EXPECT_TRUE(openssl_verifies(keys().rsa1024_public, original, s.signature));
  // A change past byte 2047 changes the seal.
  std::string changed = original;
  changed[4000] = 'X';
  EXPECT_NE(sign(keys().file_text(keys().rsa1024_pem), changed).signature, s.signature);
}

TEST(DigitalSignature, IsDeterministic) {
  const std::string pem = keys().file_text(keys().rsa1024_pem);
  EXPECT_EQ(sign(pem, "|x|y|").signature, sign(pem, "|x|y|").signature);
}

TEST(DigitalSignature, UnusableKeysGiveCode3AndLeaveOnlyTheNull) {
  const std::string cases[] = {
      "",
      "not a key",
      keys().file_text(keys().encrypted_pem),    // no password is ever asked for
      keys().file_text(keys().certificate_pem),
      keys().file_text(keys().ec_pem),           // cannot make an RSA PKCS #1 seal
  };
  for (const auto& pem : cases) {
    std::string original = "|a|";
    char* text = original.data();
    char sentinel = 'S';
    char* signature = &sentinel;
    int32_t length = -5;
    EXPECT_EQ(DigitalSignature(pem.c_str(), &text, &signature, &length), 3) << pem.substr(0, 40);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(signature, &sentinel);
    EXPECT_EQ(length, -5);
  }
  ERR_clear_error();
}

TEST(DigitalSignature, NullInputsReadAsEmpty) {
  char* text = nullptr;
  char* signature = nullptr;
  int32_t length = 0;
  EXPECT_EQ(DigitalSignature(nullptr, &text, &signature, &length), 3);
  const std::string pem = keys().file_text(keys().rsa1024_pem);
  text = nullptr;
  ASSERT_EQ(DigitalSignature(pem.c_str(), &text, &signature, &length), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(length, 172);
  ERR_clear_error();
}

TEST(DigitalSignature, ReproducesAKnownSeal) {
  // Signing is deterministic, so openssl's own seal over the same bytes must match.
  const std::string pem = keys().file_text(keys().rsa1024_pem);
  const std::string original = "||2.0|A|1|2010-05-03T14:11:36|49|2008|ingreso|UNA SOLA EXHIBICION|1000.00|";
  TempDir dir;
  const std::string data = dir.write("data", original);
  const std::string raw = dir.file("sig.bin");
  openssl({"dgst", "-md5", "-sign", keys().rsa1024_pem, "-out", raw, data});
  const std::string expected = openssl({"base64", "-A", "-in", raw});
  EXPECT_EQ(sign(pem, original).signature, expected);
}

// openssl's option for a digest name of the export ("SHA256" -> "sha256").
std::string openssl_digest_option(const char* name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

struct DigestSigning {
  int32_t code;
  std::string signature;
  std::string normalized;
  char* text;
};

DigestSigning sign_with_digest(const std::string& pem, const char* digest, const std::string& original) {
  std::string copy = original;
  DigestSigning s{-2, {}, {}, copy.data()};
  char* signature = nullptr;
  int32_t length = -1;
  s.code = DigitalSignatureWithDigest(pem.c_str(), digest, &s.text, &signature, &length);
  if (s.code == 0) {
    s.signature.assign(signature, static_cast<std::size_t>(length));
    s.normalized = s.text;
  }
  return s;
}

TEST(DigitalSignatureWithDigest, SealsOverEachNamedDigestAsDigitalSignatureDoes) {
  const std::string pem = keys().file_text(keys().rsa2048_pem);
  const std::string original = "||3.3|A|  Juan   P\xE9rez |\t1500.00||";
  const std::string utf8 = "||3.3|A|Juan P\xC3\xA9rez|1500.00||";
  for (const char* digest : {"md5", "sha1", "sha256", "SHA256"}) {
    const DigestSigning s = sign_with_digest(pem, digest, original);
    ASSERT_EQ(s.code, 0) << digest;
    EXPECT_EQ(s.normalized, "||3.3|A|Juan P\xE9rez|1500.00||") << digest;
    EXPECT_EQ(s.signature.size(), 344u) << digest;
    EXPECT_TRUE(openssl_verifies(keys().rsa2048_public, utf8, s.signature, openssl_digest_option(digest))) << digest;
  }
  EXPECT_EQ(sign_with_digest(pem, "md5", original).signature, sign(pem, original).signature);
  EXPECT_NE(sign_with_digest(pem, "sha1", original).signature, sign(pem, original).signature);
  // The key failures of DigitalSignature, with their codes.
  EXPECT_EQ(sign_with_digest("not a key", "sha256", original).code, 3);
  EXPECT_EQ(sign_with_digest(keys().file_text(keys().ec_pem), "sha1", original).code, 3);
  ERR_clear_error();
}

TEST(DigitalSignatureWithDigest, AnUnknownDigestFailsWithMinusOneAndSaysWhy) {
  const std::string pem = keys().file_text(keys().rsa1024_pem);
  const struct {
    const char* digest;
    std::string message;
  } cases[] = {
      {"sha512", "unknown digest 'sha512': use md5, sha1 or sha256"},
      {"md4", "unknown digest 'md4': use md5, sha1 or sha256"},
      {"sha-256", "unknown digest 'sha-256': use md5, sha1 or sha256"},
      {"", "unknown digest '': use md5, sha1 or sha256"},
      {nullptr, "unknown digest '': use md5, sha1 or sha256"},
  };
  for (const auto& c : cases) {
    std::string original = "|a|";
    char* text = original.data();
    char sentinel = 'S';
    char* signature = &sentinel;
    int32_t length = -5;
    EXPECT_EQ(DigitalSignatureWithDigest(pem.c_str(), c.digest, &text, &signature, &length), NIMBRA_EXCEPTION)
        << c.message;
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(signature, &sentinel);
    EXPECT_EQ(length, -5);
    EXPECT_EQ(exception_message(), c.message);
  }
  // The next call that ends normally clears the message.
  EXPECT_EQ(sign_with_digest(pem, "sha1", "|a|").code, 0);
  EXPECT_EQ(exception_message(), "");
}

}  // namespace
}  // namespace nimbra::test
