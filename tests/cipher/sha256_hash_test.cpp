#include "cipher/sha256_hash.h"

#include "cipher/sha256_compress.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/openssl_tool.h"

namespace nimbra::cipher {
namespace {

std::string to_hex(const std::uint8_t* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

// Feeds the message in pieces of the given sizes (cycled), then finalises.
std::string digest_in_pieces(const std::string& message, const std::vector<std::size_t>& pieces) {
  Sha256Hash hash;
  hash.Init();
  std::size_t done = 0, next = 0;
  while (done < message.size()) {
    const std::size_t n = std::min(pieces[next++ % pieces.size()], message.size() - done);
    hash.Update(message.data() + done, n);
    done += n;
  }
  std::uint8_t digest[32];
  hash.Final(digest);
  return to_hex(digest, sizeof digest);
}

// SHA-256 of each message by Python's hashlib, in one run.
std::vector<std::string> hashlib_digests(const std::vector<std::string>& messages) {
  std::string input;
  for (const auto& m : messages) input += to_hex(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()) + "\n";
  const auto result = test::run_command(
      {"python3", "-c",
       "import sys, hashlib\n"
       "for line in sys.stdin:\n"
       "    print(hashlib.sha256(bytes.fromhex(line.strip())).hexdigest())\n"},
      input);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> digests;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) digests.push_back(line);
  return digests;
}

TEST(Sha256Hash, ClassFactsAndSelfTest) {
  EXPECT_EQ(Sha256Hash::GetId(), 28);
  EXPECT_EQ(Sha256Hash::GetAlgorithm(), "SHA256");
  EXPECT_EQ(Sha256Hash::GetHashSize(), 256);
  EXPECT_TRUE(Sha256Hash::SelfTest());

  // The properties report the object's own class through a base reference.
  Sha256Hash hash;
  const HashAlgorithm& base = hash;
  EXPECT_EQ(base.Id(), 28);
  EXPECT_EQ(base.Algorithm(), "SHA256");
  EXPECT_EQ(base.HashSize(), 256);
  EXPECT_FALSE(base.Initialized());

  EXPECT_EQ(HashAlgorithm::GetId(), -1);
  EXPECT_EQ(HashAlgorithm::GetAlgorithm(), "");
  EXPECT_EQ(HashAlgorithm::GetHashSize(), -1);
  EXPECT_FALSE(HashAlgorithm::SelfTest());

  const HashClass& cls = hash_class<Sha256Hash>;
  EXPECT_EQ(cls.GetHashSize(), 256);
  EXPECT_EQ(cls.Create()->Algorithm(), "SHA256");
}

TEST(Sha256Hash, MatchesHashlibForEveryLengthUpTo300AndInPieces) {
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 not available";
  std::mt19937 random(0x5eed256);
  std::vector<std::string> messages;
  for (std::size_t length = 0; length <= 300; ++length) {
    std::string m(length, '\0');
    for (auto& c : m) c = static_cast<char>(random() & 0xFF);
    messages.push_back(m);
  }
  // Many whole blocks, most of them compressed straight from the input.
  messages.push_back(std::string(100000, '\xA5'));
  const auto expected = hashlib_digests(messages);
  ASSERT_EQ(expected.size(), messages.size());

  // One call, bytes one at a time, pieces straddling the 55/56/64 boundaries,
  // and a piece that fills the buffer to exactly one block.
  const std::vector<std::vector<std::size_t>> splits = {
      {1000000}, {1}, {55, 1, 8}, {56, 9}, {63, 1, 64}, {7, 13, 64, 3}};
  for (std::size_t i = 0; i < messages.size(); ++i)
    for (const auto& split : splits)
      ASSERT_EQ(digest_in_pieces(messages[i], split), expected[i])
          << "length " << messages[i].size() << ", first piece " << split[0];
}

TEST(Sha256Hash, StateFollowsInitUpdateFinalBurn) {
  Sha256Hash hash;
  std::uint8_t digest[32];
  EXPECT_THROW(
      {
        try {
          hash.Update("x", 1);
        } catch (const EHashError& e) {
          EXPECT_STREQ(e.what(), "Hash not initialized");
          throw;
        }
      },
      EHashError);

  hash.Init();
  EXPECT_TRUE(hash.Initialized());
  hash.UpdateStr("abc");
  hash.Final(digest);
  EXPECT_FALSE(hash.Initialized());
  EXPECT_EQ(to_hex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  try {
    hash.Final(digest);
    FAIL() << "second Final must raise";
  } catch (const EHashError& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }

  // Init restarts from scratch, whatever was fed before; Burn drops the digest.
  hash.Init();
  hash.UpdateStr("something else");
  hash.Init();
  hash.UpdateStr("abc");
  hash.Final(digest);
  EXPECT_EQ(to_hex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  hash.Init();
  hash.Burn();
  EXPECT_FALSE(hash.Initialized());
  EXPECT_THROW(hash.Update("", 0), EHashError);
}

TEST(Sha256Compress, ProcessorExtensionsAgreeWithThePortableCode) {
  if (!sha256::have_sha_extensions()) GTEST_SKIP() << "no SHA extensions on this processor";
  std::mt19937 random(180);
  for (std::size_t blocks : {1u, 2u, 7u}) {
    std::vector<std::uint8_t> data(64 * blocks);
    for (int round = 0; round < 50; ++round) {
      for (auto& b : data) b = static_cast<std::uint8_t>(random());
      std::uint32_t portable[8], extensions[8];
      for (std::size_t i = 0; i < 8; ++i) portable[i] = extensions[i] = static_cast<std::uint32_t>(random());
      sha256::compress_portable(portable, data.data(), blocks);
      sha256::compress_sha_extensions(extensions, data.data(), blocks);
      ASSERT_EQ(std::vector<std::uint32_t>(portable, portable + 8), std::vector<std::uint32_t>(extensions, extensions + 8));
    }
  }
}

}  // namespace
}  // namespace nimbra::cipher
