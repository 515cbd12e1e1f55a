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

}  // namespace
}  // namespace nimbra::test
