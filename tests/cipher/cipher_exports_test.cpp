// Encrypt, Decrypt and SetCipherPassphrase through the shared library only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cipher_reference.h"
#include "nimbra.h"
#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

const std::string kPassphrase("host passphrase\xE9", 16);

std::string exception_message() {
  char* message = nullptr;
  GetExceptionMessage(&message);
  return message == nullptr ? "<null>" : message;
}

std::string text_or_null(const char* text) { return text == nullptr ? "<null: " + exception_message() + ">" : text; }

class CipherExports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SetCipherPassphrase(kPassphrase.data(), 16), NIMBRA_OK); }
};

TEST_F(CipherExports, EncryptMatchesTheIndependentModel) {
  if (!have_tool("python3")) GTEST_SKIP() << "python3 not available";
  // Host text in code page 1252: the bytes themselves are enciphered.
  const std::vector<std::string> texts = {"", "A", "Pago en una sola exhibici\xF3n", "\x80 100.00 \xC1\xE9\xFF"};
  const auto expected = reference_armour(kPassphrase, texts);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(text_or_null(Encrypt(texts[i].c_str())), expected[i]) << texts[i];
    EXPECT_EQ(text_or_null(Decrypt(expected[i].c_str())), texts[i]);
  }
}

TEST_F(CipherExports, NullTextReadsAsEmpty) {
  const char* encrypted = Encrypt(nullptr);
  ASSERT_NE(encrypted, nullptr);
  EXPECT_STREQ(encrypted, "");
  const char* decrypted = Decrypt(nullptr);
  ASSERT_NE(decrypted, nullptr);
  EXPECT_STREQ(decrypted, "");
  EXPECT_EQ(exception_message(), "");
}

TEST_F(CipherExports, EveryByteOfTheCodePageRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const char* encrypted = Encrypt(one.c_str());
    ASSERT_NE(encrypted, nullptr) << exception_message();
    EXPECT_EQ(text_or_null(Decrypt(encrypted)), one) << "byte " << b;
    all += one;
  }
  EXPECT_EQ(text_or_null(Decrypt(Encrypt(all.c_str()))), all);
}

TEST_F(CipherExports, EachExportHasItsOwnSlot) {
  const char* first = Encrypt("first text");
  ASSERT_NE(first, nullptr);
  const std::string first_copy = first;
  // A Decrypt in between leaves Encrypt's text as it was.
  EXPECT_EQ(text_or_null(Decrypt(first)), "first text");
  EXPECT_STREQ(first, first_copy.c_str());
  const char* decrypted = Decrypt(first);
  const char* second = Encrypt("second, longer text than the first one");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(std::string(second), first_copy);
  EXPECT_STREQ(decrypted, "first text");
  EXPECT_EQ(text_or_null(Decrypt(second)), "second, longer text than the first one");
}

TEST_F(CipherExports, DecryptAcceptsAnyTextAndStopsAtAZeroByte) {
  if (!have_tool("python3")) GTEST_SKIP() << "python3 not available";
  const std::string with_zero("ab\0cd", 5);
  const std::string armour = reference_armour(kPassphrase, {with_zero})[0];
  EXPECT_EQ(text_or_null(Decrypt(armour.c_str())), "ab");
  for (const char* text : {"", "Z", "not hex at all", "\xFF\xFE\x80\x81\x82\x83\x84\x85", "3D3D3D3D3D3D3D3D3"})
    EXPECT_NE(Decrypt(text), nullptr) << text;
}

TEST_F(CipherExports, SetCipherPassphraseRefusesOtherLengthsAndKeepsTheOldOne) {
  const std::string before = text_or_null(Encrypt("kept"));
  const std::string sixteen(16, 'k');
  struct Case {
    const char* bytes;
    int32_t length;
  };
  const Case refused[] = {{sixteen.data(), 15}, {sixteen.data(), 17}, {sixteen.data(), 0}, {sixteen.data(), -16},
                          {nullptr, 16},        {nullptr, 0}};
  for (const auto& c : refused) {
    EXPECT_EQ(SetCipherPassphrase(c.bytes, c.length), NIMBRA_EXCEPTION) << c.length;
    EXPECT_NE(exception_message().find("16 bytes"), std::string::npos) << exception_message();
  }
  EXPECT_EQ(text_or_null(Encrypt("kept")), before);

  // Zero bytes are part of a passphrase like any other.
  const std::string zeros(16, '\0');
  ASSERT_EQ(SetCipherPassphrase(zeros.data(), 16), NIMBRA_OK);
  EXPECT_EQ(exception_message(), "");
  const std::string other = text_or_null(Encrypt("kept"));
  EXPECT_NE(other, before);
  EXPECT_EQ(text_or_null(Decrypt(other.c_str())), "kept");
  if (have_tool("python3")) {
    EXPECT_EQ(other, reference_armour(zeros, {"kept"})[0]);
  }
}

// Eight threads encipher and decipher their own texts at once, while a ninth
// keeps setting the (same) passphrase again.
TEST_F(CipherExports, ThreadsGetCorrectResultsInTheirOwnSlots) {
  constexpr int kThreads = 8, kTexts = 16, kRounds = 400;
  std::vector<std::vector<std::string>> texts(kThreads), armours(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kTexts; ++i) {
      std::string text = "hilo " + std::to_string(t) + " texto " + std::to_string(i) + " \xE1\xE9\xED\xF3\xFA\x80";
      text += std::string(static_cast<std::size_t>(i * 7), static_cast<char>('a' + t));
      armours[static_cast<std::size_t>(t)].push_back(text_or_null(Encrypt(text.c_str())));
      texts[static_cast<std::size_t>(t)].push_back(std::move(text));
    }

  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::thread setter([&] {
    while (!done.load())
      if (SetCipherPassphrase(kPassphrase.data(), 16) != NIMBRA_OK) ++failures;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const auto& mine = texts[static_cast<std::size_t>(t)];
      const auto& expected = armours[static_cast<std::size_t>(t)];
      for (int round = 0; round < kRounds; ++round) {
        const auto i = static_cast<std::size_t>(round % kTexts);
        const char* armour = Encrypt(mine[i].c_str());
        if (armour == nullptr || expected[i] != armour) {
          ++failures;
          continue;
        }
        const char* plain = Decrypt(armour);
        if (plain == nullptr || mine[i] != plain || expected[i] != armour) ++failures;
      }
    });
  for (auto& thread : threads) thread.join();
  done = true;
  setter.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace nimbra::test
