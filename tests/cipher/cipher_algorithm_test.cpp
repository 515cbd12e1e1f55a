/*
 * Checks how CipherAlgorithm derives keys from passphrases, reports errors and converts strings,
 * using the bare base class and Rc4Cipher. Expected results come from fixed SHA-256 digests, from
 * direct Init calls and from Base64 applied to raw Encrypt output. A cipher's keystream moves on
 * with each use, so ciphers that are compared or paired are separate objects, each newly keyed.
 */
#include "cipher/cipher_algorithm.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "cipher/rc4_cipher.h"
#include "cipher/sha256_hash.h"

namespace nimbra::cipher {

using codec::EncodeBase64Text;
namespace {

// A 4096-bit "digest": byte i of it is i & 0xFF, whatever the message.
class WideHash final : public HashAlgorithm {
 public:
  static int GetHashSize() noexcept { return 4096; }
  int HashSize() const noexcept override { return GetHashSize(); }
  // Writes 512 bytes, the 4096 bits that GetHashSize announces, so the buffer must hold the full
  // size even where less becomes the key. Values repeat after 256 bytes: byte 256 is 0 again.
  void Final(void* digest) override {
    auto* out = static_cast<std::uint8_t*>(digest);
    for (int i = 0; i < 512; ++i) out[i] = static_cast<std::uint8_t>(i);
  }
};

// The size query works and only the creation throws, so the failure arises when InitStr makes the
// hash object.
const HashClass kFailingHash{&Sha256Hash::GetHashSize,
                             []() -> std::unique_ptr<HashAlgorithm> { throw std::bad_alloc(); }};

// RC4 XORs its keystream into the data, so enciphering zero bytes in place leaves the keystream
// itself. Equal results from two newly keyed ciphers thus mean equal keys took effect. The call
// advances the cipher.
std::string keystream(CipherAlgorithm& cipher, std::size_t n) {
  std::string data(n, '\0');
  cipher.Encrypt(data.data(), data.data(), n);
  return data;
}

// Catches ECipherError alone: any other exception, such as std::bad_alloc, passes through to the
// test. The fallback text makes a call that wrongly succeeds show up as a mismatch.
template <class Call>
std::string cipher_error(Call call) {
  try {
    call();
  } catch (const ECipherError& e) {
    return e.what();
  }
  return "no exception";
}

TEST(CipherAlgorithm, BaseClassFactsAndDefaults) {
  EXPECT_EQ(CipherAlgorithm::GetId(), -1);
  EXPECT_EQ(CipherAlgorithm::GetAlgorithm(), "");
  EXPECT_EQ(CipherAlgorithm::GetMaxKeySize(), -1);
  EXPECT_FALSE(CipherAlgorithm::SelfTest());
  CipherAlgorithm base;
  EXPECT_FALSE(base.Initialized());
  // No size passes the base's check, since its largest key is -1 bits.
  const std::uint8_t key[4] = {};
  // Init takes its size in bits: 32 for the 4 bytes of key.
  EXPECT_EQ(cipher_error([&] { base.Init(key, 32); }), "Invalid key size");
  // InitStr replaces the size error with the digest message, so the text differs from that of the
  // direct Init call above.
  EXPECT_EQ(cipher_error([&] { base.InitStr("passphrase", hash_class<Sha256Hash>); }),
            "Unable to allocate sufficient memory for hash digest");
  // Encrypt does nothing in the base class.
  std::uint8_t data[2] = {7, 8};
  base.Encrypt(data, data, 2);
  EXPECT_EQ(data[0], 7);
}

TEST(CipherAlgorithm, InitStrKeysWithTheWholeDigestOfThePassphrase) {
  // SHA-256 of the empty message, and of "0123456789abcdef" (16 bytes).
  struct Case {
    std::string passphrase;
    std::vector<std::uint8_t> digest;
  };
  const Case cases[] = {
      {"",
       {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
        0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55}},
      {"0123456789abcdef",
       {0x9f, 0x9f, 0x51, 0x11, 0xf7, 0xb2, 0x7a, 0x78, 0x1f, 0x1f, 0x1d, 0xdd, 0xe5, 0xeb, 0xc2, 0xdd,
        0x2b, 0x79, 0x6b, 0xfc, 0x73, 0x65, 0xc9, 0xc2, 0x8b, 0x54, 0x8e, 0x56, 0x41, 0x76, 0x92, 0x9f}},
  };
  for (const auto& c : cases) {
    Rc4Cipher derived, direct;
    derived.InitStr(c.passphrase, hash_class<Sha256Hash>);
    EXPECT_TRUE(derived.Initialized());
    // The digest's 32 bytes are 256 bits. Comparing 300 bytes runs past RC4's 256-entry state, so
    // the wrap of its index is covered too.
    direct.Init(c.digest.data(), 256);
    EXPECT_EQ(keystream(derived, 300), keystream(direct, 300)) << '"' << c.passphrase << '"';
  }
  // A digest longer than the cipher's largest key is cut to that size.
  Rc4Cipher derived, direct;
  derived.InitStr("x", hash_class<WideHash>);
  std::vector<std::uint8_t> first_256(256);
  for (int i = 0; i < 256; ++i) first_256[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // The largest key is 2048 bits, so of the 512 digest bytes the first 256 remain, with values 0
  // to 255.
  direct.Init(first_256.data(), 2048);
  EXPECT_EQ(keystream(derived, 64), keystream(direct, 64));
}

TEST(CipherAlgorithm, InitStrReportsFailuresAsTheDigestMessageAndOutOfMemoryAsItIs) {
  Rc4Cipher cipher;
  // A working key comes first, so that the Initialized check below proves the failed call dropped
  // it.
  cipher.InitStr("old key", hash_class<Sha256Hash>);
  // Out of memory while the hash is created stays what it is (the exports
  // report it as such); the old key is gone.
  EXPECT_THROW(cipher.InitStr("k", kFailingHash), std::bad_alloc);
  EXPECT_FALSE(cipher.Initialized());
  // A hash class of size -1 gives a key size that Init refuses.
  EXPECT_EQ(cipher_error([&] { cipher.InitStr("k", hash_class<HashAlgorithm>); }),
            "Unable to allocate sufficient memory for hash digest");
  EXPECT_EQ(cipher_error([&] { keystream(cipher, 1); }), "Cipher not initialized");
}

TEST(CipherAlgorithm, EncryptStringLengthsAndPadding) {
  struct Case {
    std::size_t bytes, characters, padding;
  };
  // Base64 writes 4 characters per started group of 3 bytes: 100 bytes make 34 groups, so 136
  // characters, and the single byte in the last group leaves 2 pads.
  const Case cases[] = {{0, 0, 0}, {1, 4, 2}, {2, 4, 1}, {3, 4, 0}, {4, 8, 2}, {5, 8, 1}, {6, 8, 0}, {100, 136, 2}};
  for (const auto& c : cases) {
    Rc4Cipher cipher;
    cipher.InitStr("sixteen bytes!!!", hash_class<Sha256Hash>);
    const std::string text = cipher.EncryptString(std::string(c.bytes, 'a'));
    EXPECT_EQ(text.size(), c.characters) << c.bytes;
    // On empty text find_last_not_of returns npos, and adding 1 wraps to 0, giving 0 pads. For 4
    // characters ending in two pads, the last other character is at index 1, so 4 - 2 = 2.
    const std::size_t pads = text.size() - std::min(text.size(), text.find_last_not_of('=') + 1);
    EXPECT_EQ(pads, c.padding) << text;
  }
}

TEST(CipherAlgorithm, StringsRoundTripUnderTheSamePassphrase) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  // The one-NUL string needs the count constructor, since a "\0" literal would convert to an empty
  // string. The doubled sample is 512 bytes long.
  const std::string samples[] = {"", std::string(1, '\0'), "\x80", "\xFF\xFE", every_byte, every_byte + every_byte};
  for (const auto& plain : samples) {
    Rc4Cipher encryptor, decryptor;
    encryptor.InitStr("passphrase", hash_class<Sha256Hash>);
    decryptor.InitStr("passphrase", hash_class<Sha256Hash>);
    const std::string text = encryptor.EncryptString(plain);
    // What EncryptString writes is RC4 in one call, then Base64.
    Rc4Cipher reference;
    reference.InitStr("passphrase", hash_class<Sha256Hash>);
    std::string enciphered(plain.size(), '\0');
    reference.Encrypt(plain.data(), enciphered.data(), plain.size());
    EXPECT_EQ(text, EncodeBase64Text(enciphered));
    EXPECT_EQ(decryptor.DecryptString(text), plain) << plain.size();
  }
}

TEST(CipherAlgorithm, DecryptStringOfShortOrEmptyTextIsEmpty) {
  // Base64 decodes groups of 4 characters, so none of these texts holds a whole group; the result
  // is empty rather than an error.
  for (const char* text : {"", "Q", "QU", "QUI"}) {
    Rc4Cipher cipher;
    cipher.InitStr("passphrase", hash_class<Sha256Hash>);
    EXPECT_EQ(cipher.DecryptString(text), "") << text;
  }
}

TEST(CipherAlgorithm, StringOperationsNeedAKey) {
  Rc4Cipher cipher;
  EXPECT_EQ(cipher_error([&] { cipher.EncryptString("abc"); }), "Cipher not initialized");
  // "QUJD" is valid Base64 for "ABC", so the missing key is the only reason to fail.
  EXPECT_EQ(cipher_error([&] { cipher.DecryptString("QUJD"); }), "Cipher not initialized");
}

}  // namespace
}  // namespace nimbra::cipher
