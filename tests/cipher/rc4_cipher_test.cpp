#include "cipher/rc4_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/openssl_tool.h"

namespace nimbra::cipher {
namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string message_of(void (*call)()) {
  try {
    call();
  } catch (const ECipherError& e) {
    return e.what();
  }
  return "no exception";
}

void init_with_bits(int bits) {
  std::vector<std::uint8_t> key(512, 0x42);
  Rc4Cipher cipher;
  cipher.Init(key.data(), bits);
}

TEST(Rc4Cipher, ClassFactsAndSelfTest) {
  EXPECT_EQ(Rc4Cipher::GetId(), 19);
  EXPECT_EQ(Rc4Cipher::GetAlgorithm(), "RC4");
  EXPECT_EQ(Rc4Cipher::GetMaxKeySize(), 2048);
  EXPECT_TRUE(Rc4Cipher::SelfTest());
  Rc4Cipher cipher;
  const CipherAlgorithm& base = cipher;
  EXPECT_EQ(base.Id(), 19);
  EXPECT_EQ(base.Algorithm(), "RC4");
  EXPECT_EQ(base.MaxKeySize(), 2048);
  EXPECT_FALSE(base.Initialized());
}

TEST(Rc4Cipher, ReproducesRfc6229KeystreamsInOneCall) {
  struct Vector {
    const char* key;
    std::size_t offset;
    const char* keystream;
  };
  const Vector vectors[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 16, "cfa45c9f7e714b54bdfa80027cb14380"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096,
       "f3e4c0a2e02d1d01f7f0a74618af2b48"},
  };
  for (const auto& v : vectors) {
    const auto key = from_hex(v.key);
    Rc4Cipher cipher;
    cipher.Init(key.data(), static_cast<int>(key.size() * 8));
    std::vector<std::uint8_t> data(v.offset + 16, 0);
    cipher.Encrypt(data.data(), data.data(), data.size());
    EXPECT_EQ(to_hex(std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(v.offset), data.end())),
              v.keystream)
        << v.key << " at " << v.offset;
  }
}

TEST(Rc4Cipher, MatchesOpensslOnRandomMessages) {
  if (!test::have_tool("openssl")) GTEST_SKIP() << "openssl not available";
  std::mt19937 random(6229);
  for (std::size_t length : {1u, 17u, 255u, 256u, 1000u}) {
    std::vector<std::uint8_t> key(16), plain(length), out(length);
    for (auto& b : key) b = static_cast<std::uint8_t>(random());
    for (auto& b : plain) b = static_cast<std::uint8_t>(random());
    const auto reference = test::run_command({"openssl", "enc", "-rc4", "-K", to_hex(key), "-nosalt", "-provider",
                                              "legacy", "-provider", "default"},
                                             std::string(plain.begin(), plain.end()));
    if (reference.exit_status != 0) GTEST_SKIP() << "openssl has no RC4 (legacy provider): " << reference.err;
    Rc4Cipher cipher;
    cipher.Init(key.data(), 128);
    cipher.Encrypt(plain.data(), out.data(), plain.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), reference.out) << "length " << length;
  }
}

TEST(Rc4Cipher, EachCallRestartsIndexesButKeepsThePermutation) {
  const std::uint8_t key[] = {'K', 'e', 'y'};
  const std::string plain = "Plaintext and then some more plaintext";
  std::string whole(plain.size(), '\0'), split(plain.size(), '\0');

  Rc4Cipher cipher;
  cipher.Init(key, 24);
  cipher.Encrypt(plain.data(), whole.data(), plain.size());
  EXPECT_EQ(to_hex(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 9)), "bbf316e8d940af0ad3");

  cipher.Reset();
  const std::size_t half = plain.size() / 2;
  cipher.Encrypt(plain.data(), split.data(), half);
  cipher.Encrypt(plain.data() + half, split.data() + half, plain.size() - half);
  EXPECT_EQ(split.substr(0, half), whole.substr(0, half));
  EXPECT_NE(split.substr(half), whole.substr(half));

  // Without Reset the second call runs on the permutation the first one left.
  cipher.Reset();
  std::string first(plain.size(), '\0'), second(plain.size(), '\0');
  cipher.Encrypt(plain.data(), first.data(), plain.size());
  cipher.Encrypt(plain.data(), second.data(), plain.size());
  EXPECT_EQ(first, whole);
  EXPECT_NE(second, whole);
  cipher.Reset();
  cipher.Encrypt(plain.data(), second.data(), plain.size());
  EXPECT_EQ(second, whole);

  // Decrypt is the same operation, in place; a zero-length call changes nothing.
  cipher.Reset();
  cipher.Decrypt(whole.data(), whole.data(), 0);
  cipher.Decrypt(whole.data(), whole.data(), whole.size());
  EXPECT_EQ(whole, plain);
}

TEST(Rc4Cipher, KeySizes) {
  // 2048 bits is the largest key; sizes that are not whole bytes are refused.
  EXPECT_EQ(message_of([] { init_with_bits(2048); }), "no exception");
  EXPECT_EQ(message_of([] { init_with_bits(8); }), "no exception");
  for (auto call : {+[] { init_with_bits(0); }, +[] { init_with_bits(2052); }, +[] { init_with_bits(-8); },
                    +[] { init_with_bits(4); }, +[] { init_with_bits(12); }, +[] { init_with_bits(7); }})
    EXPECT_EQ(message_of(call), "Invalid key size");
}

TEST(Rc4Cipher, BurnAndFailedInitLeaveNoKey) {
  const std::uint8_t key[32] = {1, 2, 3};
  std::uint8_t data[4] = {};
  Rc4Cipher cipher;
  EXPECT_THROW(cipher.Encrypt(data, data, 4), ECipherError);
  cipher.Init(key, 256);
  EXPECT_TRUE(cipher.Initialized());
  cipher.Burn();
  EXPECT_FALSE(cipher.Initialized());
  try {
    cipher.Encrypt(data, data, 4);
    FAIL() << "Encrypt after Burn must raise";
  } catch (const ECipherError& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
  // A failed re-key burns the old key first.
  cipher.Init(key, 256);
  EXPECT_THROW(cipher.Init(key, 2052), ECipherError);
  EXPECT_FALSE(cipher.Initialized());
  EXPECT_THROW(cipher.Decrypt(data, data, 4), ECipherError);
}

TEST(Rc4Cipher, RekeyingReplacesTheKey) {
  const std::uint8_t a[16] = {1}, b[16] = {2};
  std::uint8_t with_a[8] = {}, with_b[8] = {}, again_a[8] = {};
  Rc4Cipher cipher;
  cipher.Init(a, 128);
  cipher.Encrypt(with_a, with_a, 8);
  cipher.Init(b, 128);
  cipher.Encrypt(with_b, with_b, 8);
  cipher.Init(a, 128);
  cipher.Encrypt(again_a, again_a, 8);
  EXPECT_NE(std::memcmp(with_a, with_b, 8), 0);
  EXPECT_EQ(std::memcmp(with_a, again_a, 8), 0);
}

}  // namespace
}  // namespace nimbra::cipher
