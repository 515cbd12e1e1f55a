#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "abi_helpers.h"
#include "support/key_fixtures.h"

namespace nimbra::test {
namespace {

// Each thread signs its own strings and converts its own key; the texts a
// thread was handed stay its own while the others run.
TEST(Threads, EachThreadKeepsItsOwnResultSlots) {
  const KeyFixtures& keys = KeyFixtures::get();
  const std::string pem = keys.file_text(keys.rsa1024_pem);
  const std::string expected_pem = convert(keys.aes256_der, keys.password).pem;
  std::vector<std::string> expected_seal;
  for (int t = 0; t < 4; ++t) expected_seal.push_back(sign(pem, "|thread|" + std::to_string(t) + "|").signature);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::string original = "|thread|" + std::to_string(t) + "|";
      for (int i = 0; i < 20; ++i) {
        std::string copy = original;
        char* text = copy.data();
        char* signature = nullptr;
        int32_t length = 0;
        if (DigitalSignature(pem.c_str(), &text, &signature, &length) != 0) ++failures;
        char* converted = nullptr;
        int32_t converted_length = 0;
        if (i % 5 == 0 &&
            DecodePrimaryKeyFromDERToPEM(keys.aes256_der.c_str(), keys.password.c_str(), &converted,
                                         &converted_length) != 0)
          ++failures;
        std::this_thread::yield();
        if (std::string(signature, static_cast<std::size_t>(length)) != expected_seal[static_cast<std::size_t>(t)] ||
            std::string(text) != original)
          ++failures;
        if (converted != nullptr && std::string(converted) != expected_pem) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Each thread seals with its own key, every third call with a key all of them
// use, and now and then with no key: each thread's parsed key is its own, so
// every seal is the one that key makes.
TEST(Threads, EachThreadSealsWithItsOwnKey) {
  const KeyFixtures& keys = KeyFixtures::get();
  const std::string common = keys.file_text(keys.rsa2048_pem);
  constexpr std::size_t kThreads = 6, kStrings = 4;
  std::vector<std::string> own = {keys.file_text(keys.rsa1024_pem)};
  while (own.size() < kThreads) own.push_back(new_rsa_pem(1024));
  auto original = [](std::size_t t, std::size_t i) {
    return "|thread|" + std::to_string(t) + "|" + std::to_string(i % kStrings) + "|";
  };
  // expected[t][s] and expected_common[t][s]: the seals of thread t's string s.
  std::vector<std::vector<std::string>> expected(kThreads), expected_common(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t)
    for (std::size_t i = 0; i < kStrings; ++i) {
      expected[t].push_back(sign(own[t], original(t, i)).signature);
      expected_common[t].push_back(sign(common, original(t, i)).signature);
    }

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < 24; ++i) {
        if (i % 7 == 6 && sign("not a key", original(t, i)).code != 3) ++failures;
        const bool with_common = i % 3 == 2;
        const Signing s = sign(with_common ? common : own[t], original(t, i));
        if (s.code != 0 || s.signature != (with_common ? expected_common : expected)[t][i % kStrings]) ++failures;
        std::this_thread::yield();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  ERR_clear_error();
}

}  // namespace
}  // namespace nimbra::test
